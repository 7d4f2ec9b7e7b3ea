// cpp-httplib's server with a listen backlog fit for bursts of clients.
#pragma once

#include <httplib.h>

namespace quendrix::service {

class HttpServer : public httplib::Server {
public:
    // The library, as packaged, listens with a backlog of 5: a burst of clients that each
    // open a connection per request overflows it, and the dropped connections come back
    // only after TCP's retransmission delay of a second or more. Call after binding.
    void widenBacklog(int backlog);
};

}  // namespace quendrix::service
