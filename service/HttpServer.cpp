#include "service/HttpServer.h"

#include <sys/socket.h>

namespace quendrix::service {

void HttpServer::widenBacklog(int backlog)
{
    // On Linux, listen() on a listening socket sets its backlog anew.
    ::listen(svr_sock_, backlog);
}

}  // namespace quendrix::service
