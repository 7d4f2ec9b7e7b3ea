// The raw loopback server's listening, connections and scripted replies.
#include "RawHttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quendrix::test {

namespace {

constexpr int pollStep = 50;  // ms between looks at the stop flag

}  // namespace

// Sends every byte, resuming after partial sends and retrying on EINTR; MSG_NOSIGNAL makes a
// closed peer yield an error return instead of SIGPIPE, and any error or zero-byte send returns
// false.
bool RawHttpServer::Connection::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Waits on the server's condition variable until the destructor sets m_stopping or the limit
// passes; the predicate rules out spurious wake-ups, and the result is true only when stopping was
// seen.
bool RawHttpServer::Connection::waitForStop(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_server.m_mutex);
    return m_server.m_stopped.wait_for(lock, limit, [&] { return m_server.m_stopping.load(); });
}

// Reads and discards what the client sends until it closes or fails (true), or until the limit
// passes or the server starts stopping (false); polling in pollStep slices lets it notice
// m_stopping.
bool RawHttpServer::Connection::waitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_server.m_stopping && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{m_fd, POLLIN, 0};
        if (::poll(&watch, 1, pollStep) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            return true;
    }
    return false;
}

RawHttpServer::RawHttpServer(Script script, Loopback loopback) : m_script(std::move(script))
{
    // Zero-initialised, so the port is 0 and the kernel picks a free one, read back below with
    // getsockname.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (loopback == Loopback::ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
        // The IPv6 address is kept in brackets, the form it takes in front of a port in a URL.
        m_host = "[::1]";
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
        m_host = "127.0.0.1";
    }
    m_listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test server: cannot listen on loopback");
    // getsockname fills in the chosen port in network byte order; ntohs turns it into a host
    // number.
    m_port = ntohs(loopback == Loopback::ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(address).sin_port);
    // The thread starts last, once the listener, host and port it relies on are set.
    m_thread = std::thread([this] { run(); });
}

// m_stopping is set under the mutex before notify_all, so a waitForStop between checking its
// predicate and sleeping cannot miss the wake-up; the thread is joined before the listener it
// polls is closed.
RawHttpServer::~RawHttpServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_thread.join();
    ::close(m_listener);
}

// Returns a copy taken under the lock, because the server thread appends to m_heads.
std::vector<std::string> RawHttpServer::heads() const
{
    std::lock_guard lock(m_mutex);
    return m_heads;
}

void RawHttpServer::run()
{
    // The poll timeout of pollStep brings the loop back to check m_stopping at least every 50 ms.
    while (!m_stopping) {
        pollfd watch{m_listener, POLLIN, 0};
        if (::poll(&watch, 1, pollStep) <= 0)
            continue;
        // A failed accept is skipped; while serve runs, further clients wait in the listen backlog
        // of 16.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

// One connection at a time: a client call uses one connection at a time as well.
void RawHttpServer::serve(int fd)
{
    std::string pending;
    while (!m_stopping) {
        // A head ends at the first blank line; bytes after it stay in pending and are searched for
        // the next head on the same connection.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string head = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            {
                std::lock_guard lock(m_mutex);
                m_heads.push_back(head);
            }
            Connection connection(fd, *this);
            // The script answers each head through the connection; false closes it, true keeps it
            // open for another request.
            if (!m_script(head, connection))
                return;
            continue;
        }
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, pollStep) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The peer closing, or a receive error, ends this connection.
        if (n <= 0)
            return;
        pending.append(buffer, std::size_t(n));
    }
}

// Returns the text between the first and second spaces, e.g. "/a?b" from "GET /a?b HTTP/1.1"; with
// fewer than two spaces it returns an empty string.
std::string targetOf(const std::string& head)
{
    const std::size_t start = head.find(' ');
    const std::size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return head.substr(start + 1, end - start - 1);
}

// Starts after the request line and compares names without regard to case; requiring the colon at
// exactly name.size() keeps "Hostname:" from matching "Host". The value loses its leading spaces
// ("Host:  x" gives "x"), and a missing field gives an empty string.
std::string fieldOf(const std::string& head, const std::string& name)
{
    std::size_t line = head.find("\r\n");
    // The blank line that ends a head has no colon, so it matches nothing, and the scan stops once
    // no line follows it.
    while (line != std::string::npos && line + 2 < head.size()) {
        const std::size_t next = head.find("\r\n", line + 2);
        const std::string text = head.substr(line + 2, next - line - 2);
        const std::size_t colon = text.find(':');
        if (colon == name.size() && ::strncasecmp(text.c_str(), name.c_str(), colon) == 0)
            return text.substr(text.find_first_not_of(' ', colon + 1) == std::string::npos
                                   ? text.size()
                                   : text.find_first_not_of(' ', colon + 1));
        line = next;
    }
    return {};
}

}  // namespace quendrix::test
