// The guard's name: an abstract Unix socket bound while this process runs.
#include "net/InstanceGuard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace quendrix {

InstanceGuard::InstanceGuard(const std::string& name)
{
    // Abstract names are per network namespace, not per session: the user id keeps two
    // users of one machine apart, as a per-session name would on the original platform.
    const std::string id = name + "." + std::to_string(::getuid());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading zero byte makes the name abstract: no file, nothing left behind.
    const std::size_t length = std::min(id.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, id.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);

    // Close-on-exec, so that helper processes we start never keep the name alive.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;  // no guard: run as the first instance
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        m_alreadyExists = (errno == EADDRINUSE);
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceGuard::~InstanceGuard()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace quendrix
