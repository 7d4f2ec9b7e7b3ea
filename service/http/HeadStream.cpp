/*
 * Presents one connection to cpp-httplib as a stream whose reads are served from a request head
 * already held in memory and whose writes go straight to the non-blocking socket. A single write
 * deadline is shared by is_writable and write: whichever runs first sets it to the time-out from
 * that moment, and every later wait is bounded by what is left of it. write sends without blocking
 * and, when the socket is full, waits in is_writable's poll. The peer's address is fixed at
 * construction, while the local address is looked up on the socket each time it is asked for.
 */
#include "service/http/HeadStream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace quendrix::service {

HeadStream::HeadStream(int fd, std::string head, std::string peer, int peerPort,
                       std::chrono::milliseconds writeTimeout)
    : m_fd(fd),
      m_head(std::move(head)),
      m_peer(std::move(peer)),
      m_peerPort(peerPort),
      m_writeTimeout(writeTimeout)
{
}

bool HeadStream::is_readable() const
{
    // Once every byte of the head has been handed out this turns false, and nothing further is
    // ever readable.
    return m_read < m_head.size();
}

bool HeadStream::is_writable() const
{
    auto now = std::chrono::steady_clock::now();
    // This is mutable state in a const method, so a writability check made before any write also
    // starts the clock.
    if (m_writeDeadline == std::chrono::steady_clock::time_point{})
        m_writeDeadline = now + m_writeTimeout;
    // Rounding up makes a remainder under a millisecond, such as 0.4 ms, a 1 ms poll rather than a
    // zero-time one.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(m_writeDeadline - now);
    if (left.count() <= 0)
        return false;
    pollfd p{m_fd, POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0 &&
           (p.revents & (POLLERR | POLLHUP)) == 0;
}

ssize_t HeadStream::read(char* ptr, size_t size)
{
    // Nothing follows the head: the front refuses requests with a body.
    size = std::min(size, m_head.size() - m_read);
    // The copy is clamped to what is left of the head, so once m_read reaches its size this
    // returns 0.
    std::memcpy(ptr, m_head.data() + m_read, size);
    m_read += size;
    return static_cast<ssize_t>(size);
}

ssize_t HeadStream::write(const char* ptr, size_t size)
{
    if (m_writeDeadline == std::chrono::steady_clock::time_point{})
        m_writeDeadline = std::chrono::steady_clock::now() + m_writeTimeout;
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE, and MSG_DONTWAIT
        // keeps all waiting inside is_writable, under the deadline.
        auto n = ::send(m_fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && is_writable())
            continue;
        // This is reached on a zero return, any other error, or an expired deadline, and bytes
        // already sent are not reported.
        return -1;
    }
    return static_cast<ssize_t>(sent);
}

void HeadStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = m_peer;
    port = m_peerPort;
}

void HeadStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    // If either call fails, ip and port keep whatever the caller passed in.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

}  // namespace quendrix::service
