#include "service/http/HttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "service/http/HeadStream.h"
#include "service/http/RequestHead.h"
#include "service/http/WorkerPool.h"

namespace quendrix::service {

namespace {

using namespace std::chrono_literals;

// Bursts of clients that each open a connection per request.
constexpr int listenBacklog = 128;
// Out of descriptors or buffers: give the system a moment rather than spin.
constexpr auto acceptPause = 100ms;
constexpr std::size_t acceptsPerRound = 64;
constexpr auto lingerTime = 1s;
constexpr std::size_t lingerBytes = 64 * 1024;

const char* reason(int status)
{
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// A short refusal, sent only if the socket takes it at once; then the connection is closed.
void refuse(int fd, int status)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + ' ' + reason(status) +
                       "\r\nServer: quendrix-service\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n";
    [[maybe_unused]] auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

// Errors that concern one connection or a passing shortage; anything else means the
// listening socket itself is gone.
bool transient(int error)
{
    switch (error) {
        case EAGAIN:
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return true;
        default:
            return false;
    }
}

bool shortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

std::string numericHost(const sockaddr_storage& address, socklen_t length, int& port)
{
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host,
                      service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    port = std::atoi(service);
    return host;
}

}  // namespace

struct HttpServer::Pending {
    std::string peer;
    int port = 0;
    std::string head;
    TimePoint deadline;
    bool held = false;
    TimePoint release;
    // Refused: what the client still sends is read and dropped for a moment, so that the
    // refusal reaches it rather than being lost to a reset.
    bool closing = false;
    std::size_t drained = 0;
};

HttpServer::HttpServer(HttpLimits limits) : m_limits(limits)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

HttpServer::~HttpServer()
{
    if (m_listen >= 0)
        ::close(m_listen);
    ::close(m_wake);
}

int HttpServer::bindTo(const std::string& host, int port)
{
    auto failure = [&] {
        return std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        throw failure();
    int fd = -1;
    for (auto* at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      at->ai_protocol);
        if (fd < 0)
            continue;
        // No SO_REUSEPORT: with it a second service on the same port would silently share
        // the connections (and split the sessions) with the first.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, listenBacklog) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw failure();
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int bound = 0;
    numericHost(address, length, bound);
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = fd;
    return bound;
}

void HttpServer::requestStop()
{
    m_stopRequested = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

bool HttpServer::admitPeer(const std::string& peer)
{
    std::lock_guard guard(m_mutex);
    auto& count = m_perPeer[peer];
    if (m_open >= m_limits.maxConnections || count >= m_limits.maxConnectionsPerPeer) {
        if (count == 0)
            m_perPeer.erase(peer);
        return false;
    }
    ++count;
    ++m_open;
    return true;
}

void HttpServer::forget(int fd, const std::string& peer)
{
    std::lock_guard guard(m_mutex);
    m_answering.erase(fd);
    ::close(fd);
    if (auto found = m_perPeer.find(peer); found != m_perPeer.end() && --found->second == 0)
        m_perPeer.erase(found);
    --m_open;
}

void HttpServer::serve()
{
    if (m_listen < 0)
        throw std::logic_error("serve() before bindTo()");
    WorkerPool workers(m_limits.workers, m_limits.queueLength);
    std::unordered_map<int, Pending> pending;
    std::vector<pollfd> polled;
    TimePoint acceptAgain{};
    std::string failure;

    auto linger = [&](int fd, Pending& request, int status, TimePoint now) {
        refuse(fd, status);
        request.closing = true;
        request.head.clear();
        request.head.shrink_to_fit();
        request.deadline = now + lingerTime;
    };

    auto dispatch = [&](int fd, Pending& request) {
        {
            std::lock_guard guard(m_mutex);
            m_answering.insert(fd);
        }
        WorkerPool::Job job = [this, fd, peer = request.peer, port = request.port,
                               head = std::move(request.head)](bool run) mutable {
            if (run) {
                HeadStream stream(fd, std::move(head), peer, port, m_limits.writeTimeout);
                bool closed = true;
                process_request(stream, true, closed, nullptr);
            }
            forget(fd, peer);
        };
        if (!workers.submit(job)) {
            refuse(fd, 503);
            forget(fd, request.peer);
        }
    };

    while (!m_stopRequested) {
        auto now = std::chrono::steady_clock::now();
        auto wake = now + 1h;
        for (auto it = pending.begin(); it != pending.end();) {
            auto& request = it->second;
            if (request.held && request.release <= now) {
                dispatch(it->first, request);
                it = pending.erase(it);
                continue;
            }
            if (request.closing && request.deadline <= now) {
                forget(it->first, request.peer);
                it = pending.erase(it);
                continue;
            }
            if (!request.held && request.deadline <= now) {
                // A connection that never sent a byte is one a browser opened ahead of need:
                // it is closed without an answer, which it could take for that of its
                // next request.
                if (request.head.empty()) {
                    forget(it->first, request.peer);
                    it = pending.erase(it);
                    continue;
                }
                linger(it->first, request, 408, now);
            }
            wake = std::min(wake, request.held ? request.release : request.deadline);
            ++it;
        }
        bool accepting = acceptAgain <= now;
        if (!accepting)
            wake = std::min(wake, acceptAgain);

        polled.clear();
        polled.push_back({m_wake, POLLIN, 0});
        polled.push_back({m_listen, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (auto& [fd, request] : pending) {
            if (!request.held)
                polled.push_back({fd, POLLIN, 0});
        }
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        if (::poll(polled.data(), polled.size(), static_cast<int>(waitMs)) < 0) {
            if (errno == EINTR)
                continue;
            failure = std::string("poll: ") + std::strerror(errno);
            break;
        }
        if (polled[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(m_wake, &count, sizeof count);
        }
        now = std::chrono::steady_clock::now();

        if (polled[1].revents & (POLLERR | POLLNVAL)) {
            failure = "the listening socket failed";
            break;
        }
        for (std::size_t i = 0; (polled[1].revents & POLLIN) && i < acceptsPerRound; ++i) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    break;
                if (!transient(error)) {
                    failure = std::string("accept: ") + std::strerror(error);
                    break;
                }
                if (shortage(error)) {
                    acceptAgain = now + acceptPause;
                    break;
                }
                continue;
            }
            int port = 0;
            std::string peer = numericHost(address, length, port);
            if (!admitPeer(peer)) {
                refuse(fd, 503);
                ::close(fd);
                continue;
            }
            Pending request;
            request.peer = std::move(peer);
            request.port = port;
            request.deadline = now + m_limits.headDeadline;
            pending.emplace(fd, std::move(request));
        }
        if (!failure.empty())
            break;

        for (std::size_t i = 2; i < polled.size(); ++i) {
            if (!polled[i].revents)
                continue;
            int fd = polled[i].fd;
            auto it = pending.find(fd);
            if (it == pending.end())
                continue;
            auto& request = it->second;
            char buffer[4096];
            auto room = request.closing ? sizeof buffer
                                        : std::min(sizeof buffer,
                                                   m_limits.maxHeadBytes + 1 - request.head.size());
            auto n = ::recv(fd, buffer, room, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0 || (request.closing &&
                           (request.drained += static_cast<std::size_t>(n)) > lingerBytes)) {
                forget(fd, request.peer);
                pending.erase(it);
                continue;
            }
            if (request.closing)
                continue;
            std::string_view chunk(buffer, static_cast<std::size_t>(n));
            request.head.append(chunk);
            // Only a new line or a size past a limit can change the verdict.
            if (chunk.find('\n') == std::string_view::npos &&
                request.head.size() <= m_limits.maxRequestLine &&
                request.head.size() <= m_limits.maxHeadBytes)
                continue;
            auto head = RequestHead::check(request.head, m_limits);
            if (head.state == RequestHead::State::incomplete)
                continue;
            if (head.state == RequestHead::State::refused) {
                linger(fd, request, head.status, now);
                continue;
            }
            request.head.resize(head.length);
            request.release = m_admission ? m_admission(request.peer, head.path, now) : now;
            if (request.release > now) {
                request.held = true;
                continue;
            }
            dispatch(fd, request);
            pending.erase(it);
        }
    }

    for (auto& [fd, request] : pending)
        forget(fd, request.peer);
    ::close(m_listen);
    m_listen = -1;
    {
        std::lock_guard guard(m_mutex);
        for (int fd : m_answering)
            ::shutdown(fd, SHUT_RDWR);
    }
    workers.stop();
    if (!m_stopRequested)
        throw std::runtime_error(failure);
}

}  // namespace quendrix::service
