// Accepting, reading, routing, holding, dispatching to the workers and writing back.
#include "service/http/HttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>
#include <stdexcept>

#include "service/http/RequestHead.h"
#include "service/http/WorkerPool.h"

namespace quendrix::service {

namespace {

using namespace std::chrono_literals;

// Bursts of clients that each open a connection per request.
constexpr int kListenBacklog = 128;
// Out of descriptors or buffers: give the system a moment rather than spin.
constexpr auto kAcceptPause = 100ms;
constexpr std::size_t kAcceptsPerRound = 64;
// After a refusal, or an answer to a client that sent more than its head, what the client
// still sends is read and dropped for a moment, so that the answer is not lost to a reset.
constexpr auto kLingerTime = 1s;
constexpr std::size_t kLingerBytes = 64 * 1024;

// Sent only if the socket takes it at once: for a connection that gets nothing more.
void sendAtOnce(int fd, int status)
{
    auto text = HttpResponse::bare(status).wire(false);
    [[maybe_unused]] auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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

enum class Stage {
    reading,    // its head, under the head deadline
    held,       // complete, waiting for its turn; not in the total
    waiting,    // complete, waiting for a place among the hashing workers
    answering,  // with a worker
    writing,    // its answer, under the write deadline
    closing,    // answered or refused: dropping what still comes, until the client closes
};

struct HttpServer::Connection {
    std::string peer;
    std::string key;
    Stage stage = Stage::reading;
    // Accepted as the n-th: the lowest has waited longest.
    std::uint64_t accepted = 0;
    // When its last bytes came, or when it was accepted.
    TimePoint heard;
    // reading: the head deadline; held: its turn; writing: the write deadline; closing: the
    // end of lingering.
    TimePoint deadline;
    // reading: the head so far; writing: the answer.
    std::string bytes;
    // writing: bytes sent; held and closing: bytes dropped.
    std::size_t done = 0;
    HttpRequest request;
    const Route* route = nullptr;
    // Its route admitted it: a reservation to give back if it is dropped before it runs.
    bool admitted = false;
};

struct HttpServer::Answered {
    int fd;
    std::string bytes;
    bool hashing;
    std::string key;
};

HttpServer::HttpServer(HttpLimits limits, const Router& router, Notice notice,
                       bool splitLocalUsers)
    : m_limits(limits),
      m_router(router),
      m_notice(std::move(notice)),
      m_identity(splitLocalUsers),
      m_refusals(limits.refusalSummary)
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

HttpLimits HttpServer::fitted(HttpLimits limits, std::size_t descriptorLimit)
{
    std::size_t budget =
        descriptorLimit > kReservedDescriptors + 8 ? descriptorLimit - kReservedDescriptors : 8;
    if (limits.maxConnections + limits.maxHeld > budget) {
        // Held requests keep their share of what there is.
        std::size_t wanted = limits.maxConnections + limits.maxHeld;
        limits.maxHeld = std::max<std::size_t>(1, limits.maxHeld * budget / wanted);
        limits.maxConnections = std::max<std::size_t>(4, budget - limits.maxHeld);
    }
    limits.maxConnectionsPerPeer = std::min(limits.maxConnectionsPerPeer, limits.maxConnections);
    return limits;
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
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0) {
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

void HttpServer::tell(const std::string& key, std::string_view what, TimePoint now)
{
    m_refusals.count(key, what, now);
}

void HttpServer::tellDue(TimePoint now)
{
    for (auto& [key, text] : m_refusals.due(now)) {
        if (m_notice)
            m_notice(key, text);
    }
}

void HttpServer::close(Connections& open, int fd, TimePoint now)
{
    auto found = open.find(fd);
    if (found == open.end())
        return;
    auto& connection = found->second;
    if (connection.stage == Stage::held) {
        if (auto held = m_heldPerKey.find(connection.key); --held->second == 0)
            m_heldPerKey.erase(held);
        --m_held;
    } else {
        --m_counted;
    }
    if (connection.stage == Stage::waiting)
        --m_waiting;
    // A request whose client went away before it ran was never tried.
    if (connection.admitted && connection.route &&
        (connection.stage == Stage::held || connection.stage == Stage::waiting))
        connection.route->release(connection.request, now);
    if (auto peer = m_perKey.find(connection.key); --peer->second == 0)
        m_perKey.erase(peer);
    ::close(fd);
    open.erase(found);
}

void HttpServer::refuse(int fd, Connection& connection, int status, TimePoint now)
{
    tell(connection.key, std::to_string(status), now);
    sendAtOnce(fd, status);
    ::shutdown(fd, SHUT_WR);
    connection.stage = Stage::closing;
    connection.bytes.clear();
    connection.bytes.shrink_to_fit();
    connection.done = 0;
    connection.deadline = now + kLingerTime;
}

// Room for a newcomer, made from connections without a complete request: those already
// answered first, then the one heard from longest ago. With a key, among that key's own;
// without, among those of the key that has the most of them, so that silent connections
// opened by one peer never push out another's.
bool HttpServer::makeRoom(Connections& open, const std::string* key, TimePoint now)
{
    auto evictable = [](const Connection& c) {
        return c.stage == Stage::reading || c.stage == Stage::closing;
    };
    std::string busiest;
    if (!key) {
        std::unordered_map<std::string_view, std::size_t> counts;
        std::size_t most = 0;
        for (const auto& [fd, connection] : open) {
            if (!evictable(connection))
                continue;
            if (auto n = ++counts[connection.key]; n > most) {
                most = n;
                busiest = connection.key;
            }
        }
        if (most == 0)
            return false;
        key = &busiest;
    }
    int chosen = -1;
    auto rank = [](const Connection& c) {
        return std::make_tuple(c.stage == Stage::closing ? 0 : 1, c.heard, c.accepted);
    };
    const Connection* best = nullptr;
    for (const auto& [fd, connection] : open) {
        if (!evictable(connection) || connection.key != *key)
            continue;
        if (!best || rank(connection) < rank(*best)) {
            best = &connection;
            chosen = fd;
        }
    }
    if (chosen < 0)
        return false;
    if (best->stage == Stage::reading)
        tell(best->key, "evicted", now);
    close(open, chosen, now);
    return true;
}

void HttpServer::accept(Connections& open, TimePoint now, std::string& failure,
                        TimePoint& acceptAgain)
{
    for (std::size_t i = 0; i < kAcceptsPerRound; ++i) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (!transient(error)) {
                failure = std::string("accept: ") + std::strerror(error);
                return;
            }
            // Out of descriptors: a connection without a complete request gives its own up,
            // rather than everyone waiting for one to end by itself.
            if ((error == EMFILE || error == ENFILE) && makeRoom(open, nullptr, now))
                continue;
            if (shortage(error)) {
                acceptAgain = now + kAcceptPause;
                return;
            }
            continue;
        }
        int port = 0;
        std::string peer = numericHost(address, length, port);
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        std::string key = m_identity.key(address, local, peer);
        auto known = m_perKey.find(key);
        if ((known != m_perKey.end() && known->second >= m_limits.maxConnectionsPerPeer &&
             !makeRoom(open, &key, now)) ||
            (m_counted >= m_limits.maxConnections && !makeRoom(open, nullptr, now))) {
            tell(key, "503 at the connection cap", now);
            sendAtOnce(fd, 503);
            ::close(fd);
            continue;
        }
        ++m_perKey[key];
        ++m_counted;
        Connection connection;
        connection.peer = std::move(peer);
        connection.key = std::move(key);
        connection.accepted = ++m_accepted;
        connection.heard = now;
        connection.deadline = now + m_limits.headDeadline;
        open.emplace(fd, std::move(connection));
    }
}

void HttpServer::receive(Connections& open, int fd, TimePoint now)
{
    auto& connection = open.at(fd);
    bool reading = connection.stage == Stage::reading;
    char buffer[4096];
    auto room = reading
                    ? std::min(sizeof buffer, m_limits.maxHeadBytes + 1 - connection.bytes.size())
                    : sizeof buffer;
    auto n = ::recv(fd, buffer, room, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // A held request whose client went away frees its place at once.
    if (n <= 0 || (!reading && (connection.done += static_cast<std::size_t>(n)) > kLingerBytes)) {
        close(open, fd, now);
        return;
    }
    if (!reading)
        return;
    connection.heard = now;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    connection.bytes.append(chunk);
    // Only a new line or a size past a limit can change the verdict.
    if (chunk.find('\n') == std::string_view::npos &&
        connection.bytes.size() <= m_limits.maxRequestLine &&
        connection.bytes.size() <= m_limits.maxHeadBytes)
        return;
    auto head = RequestHead::check(connection.bytes, m_limits);
    if (head.state == RequestHead::State::incomplete)
        return;
    if (head.state == RequestHead::State::refused) {
        refuse(fd, connection, head.status, now);
        return;
    }
    connection.request = std::move(head.request);
    connection.request.peer = connection.peer;
    connection.request.key = connection.key;
    route(fd, connection, now);
}

void HttpServer::route(int fd, Connection& connection, TimePoint now)
{
    auto& request = connection.request;
    if (request.method != "GET" && request.method != "HEAD") {
        refuse(fd, connection, 405, now);
        return;
    }
    const Route& route = m_router.find(request.path);
    connection.route = &route;
    if (route.admit) {
        auto turn = route.admit(request, now);
        connection.admitted = true;
        if (turn > now) {
            auto held = m_heldPerKey.find(connection.key);
            if ((held != m_heldPerKey.end() && held->second >= m_limits.maxHeldPerPeer) ||
                m_held >= m_limits.maxHeld) {
                route.release(request, now);
                connection.admitted = false;
                tell(connection.key, "turned away with too many waiting", now);
                dispatch(fd, connection, route.busy, false, now);
                return;
            }
            ++m_heldPerKey[connection.key];
            ++m_held;
            --m_counted;
            connection.stage = Stage::held;
            connection.deadline = turn;
            connection.bytes.clear();
            connection.bytes.shrink_to_fit();
            connection.done = 0;
            return;
        }
    }
    dispatch(fd, connection, route.answer, route.costly, now);
}

void HttpServer::dispatch(int fd, Connection& connection, const Route::Answer& answer,
                          bool costly, TimePoint now)
{
    if (connection.stage == Stage::held) {
        if (auto held = m_heldPerKey.find(connection.key); --held->second == 0)
            m_heldPerKey.erase(held);
        --m_held;
        ++m_counted;
        connection.stage = Stage::reading;
    }
    if (costly) {
        auto hashing = m_hashingPerKey.find(connection.key);
        if (m_hashing >= m_limits.hashingWorkers ||
            (hashing != m_hashingPerKey.end() && hashing->second >= m_limits.hashingPerPeer)) {
            if (connection.stage != Stage::waiting) {
                connection.stage = Stage::waiting;
                ++m_waiting;
                connection.bytes.clear();
                connection.bytes.shrink_to_fit();
                connection.done = 0;
            }
            return;
        }
    }
    if (connection.stage == Stage::waiting)
        --m_waiting;
    WorkerPool::Job job = [this, fd, &answer, costly, key = connection.key,
                           request = connection.request](bool run) {
        if (!run)
            return;
        std::string bytes;
        try {
            bytes = answer(request).wire(request.headOnly());
            if (bytes.size() > kMaxAnswerBytes)
                bytes = HttpResponse::bare(500).wire(false);
        } catch (...) {
            bytes = HttpResponse::bare(500).wire(false);
        }
        {
            std::lock_guard guard(m_answersMutex);
            m_answers.push_back({fd, std::move(bytes), costly, key});
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    };
    if (!(costly ? m_hashingWorkers : m_workers)->submit(job)) {
        if (connection.admitted && connection.route)
            connection.route->release(connection.request, now);
        refuse(fd, connection, 503, now);
        return;
    }
    if (costly) {
        ++m_hashing;
        ++m_hashingPerKey[connection.key];
    }
    connection.stage = Stage::answering;
    connection.bytes.clear();
    connection.bytes.shrink_to_fit();
    connection.request = {};
}

// Places among the hashing workers go to the waiting request that came first among the
// keys still under their share.
void HttpServer::grantHashing(Connections& open, TimePoint now)
{
    while (m_waiting > 0 && m_hashing < m_limits.hashingWorkers) {
        int chosen = -1;
        std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [fd, connection] : open) {
            if (connection.stage != Stage::waiting || connection.accepted >= first)
                continue;
            auto hashing = m_hashingPerKey.find(connection.key);
            if (hashing != m_hashingPerKey.end() && hashing->second >= m_limits.hashingPerPeer)
                continue;
            chosen = fd;
            first = connection.accepted;
        }
        if (chosen < 0)
            return;
        auto& connection = open.at(chosen);
        dispatch(chosen, connection, connection.route->answer, true, now);
    }
}

void HttpServer::collectAnswers(Connections& open, TimePoint now)
{
    std::vector<Answered> answers;
    {
        std::lock_guard guard(m_answersMutex);
        answers.swap(m_answers);
    }
    bool freed = false;
    for (auto& answered : answers) {
        if (answered.hashing) {
            --m_hashing;
            if (auto hashing = m_hashingPerKey.find(answered.key); --hashing->second == 0)
                m_hashingPerKey.erase(hashing);
            freed = true;
        }
        auto found = open.find(answered.fd);
        if (found == open.end() || found->second.stage != Stage::answering)
            continue;
        auto& connection = found->second;
        connection.stage = Stage::writing;
        connection.bytes = std::move(answered.bytes);
        connection.done = 0;
        connection.deadline = now + m_limits.writeTimeout;
        writeSome(open, answered.fd, now);
    }
    if (freed)
        grantHashing(open, now);
}

void HttpServer::writeSome(Connections& open, int fd, TimePoint now)
{
    auto& connection = open.at(fd);
    while (connection.done < connection.bytes.size()) {
        auto n = ::send(fd, connection.bytes.data() + connection.done,
                        connection.bytes.size() - connection.done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            connection.done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        close(open, fd, now);
        return;
    }
    // All sent. With nothing unread the connection closes cleanly at once; otherwise closing
    // would reset it and could cut the answer short, so the client closes first.
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0) {
        close(open, fd, now);
        return;
    }
    ::shutdown(fd, SHUT_WR);
    connection.stage = Stage::closing;
    connection.bytes.clear();
    connection.bytes.shrink_to_fit();
    connection.done = 0;
    connection.deadline = now + kLingerTime;
}

void HttpServer::serve()
{
    if (m_listen < 0)
        throw std::logic_error("serve() before bindTo()");
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        m_limits = fitted(m_limits, descriptors.rlim_cur);
    WorkerPool workers(m_limits.workers, m_limits.queueLength);
    // The front hands out only as many as there are threads: the queue never grows.
    WorkerPool hashingWorkers(m_limits.hashingWorkers, m_limits.hashingWorkers);
    m_workers = &workers;
    m_hashingWorkers = &hashingWorkers;
    Connections open;
    std::vector<pollfd> polled;
    std::vector<int> due;
    TimePoint acceptAgain{};
    std::string failure;

    while (!m_stopRequested) {
        auto now = std::chrono::steady_clock::now();
        tellDue(now);
        auto wake = std::min(now + 1h, m_refusals.next());
        due.clear();
        for (auto& [fd, connection] : open) {
            if (connection.stage == Stage::answering || connection.stage == Stage::waiting)
                continue;
            if (connection.deadline <= now)
                due.push_back(fd);
            else
                wake = std::min(wake, connection.deadline);
        }
        for (int fd : due) {
            auto& connection = open.at(fd);
            switch (connection.stage) {
                case Stage::reading:
                    // A connection that never sent a byte is one a browser opened ahead of
                    // need: it is closed without an answer, which it could take for that of
                    // its next request.
                    if (connection.bytes.empty()) {
                        close(open, fd, now);
                    } else {
                        refuse(fd, connection, 408, now);
                        wake = std::min(wake, connection.deadline);
                    }
                    break;
                case Stage::held:
                    dispatch(fd, connection, connection.route->answer, connection.route->costly,
                             now);
                    if (connection.stage == Stage::closing)
                        wake = std::min(wake, connection.deadline);
                    break;
                default:
                    close(open, fd, now);
            }
        }
        bool accepting = acceptAgain <= now;
        if (!accepting)
            wake = std::min(wake, acceptAgain);

        polled.clear();
        polled.push_back({m_wake, POLLIN, 0});
        polled.push_back({m_listen, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (auto& [fd, connection] : open) {
            if (connection.stage == Stage::writing)
                polled.push_back({fd, POLLOUT, 0});
            else if (connection.stage != Stage::answering)
                polled.push_back({fd, POLLIN, 0});
        }
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(waitMs, 0))) < 0) {
            if (errno == EINTR)
                continue;
            failure = std::string("poll: ") + std::strerror(errno);
            break;
        }
        now = std::chrono::steady_clock::now();
        if (polled[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(m_wake, &count, sizeof count);
            collectAnswers(open, now);
        }
        if (polled[1].revents & (POLLERR | POLLNVAL)) {
            failure = "the listening socket failed";
            break;
        }
        // Connections first: a newcomer at the total may close one of them.
        for (std::size_t i = 2; i < polled.size(); ++i) {
            if (!polled[i].revents)
                continue;
            auto found = open.find(polled[i].fd);
            if (found == open.end())
                continue;
            if (found->second.stage == Stage::writing)
                writeSome(open, polled[i].fd, now);
            else if (found->second.stage != Stage::answering)
                receive(open, polled[i].fd, now);
        }
        if (polled[1].revents & POLLIN) {
            accept(open, now, failure, acceptAgain);
            if (!failure.empty())
                break;
        }
    }

    ::close(m_listen);
    m_listen = -1;
    // The handlers running now end soon; their answers are not written.
    workers.stop();
    hashingWorkers.stop();
    m_workers = nullptr;
    m_hashingWorkers = nullptr;
    for (auto& [fd, connection] : open)
        ::close(fd);
    open.clear();
    m_perKey.clear();
    m_heldPerKey.clear();
    m_hashingPerKey.clear();
    m_counted = 0;
    m_held = 0;
    m_hashing = 0;
    m_waiting = 0;
    if (m_notice) {
        for (auto& [key, text] : m_refusals.flush(std::chrono::steady_clock::now()))
            m_notice(key, text);
    }
    {
        std::lock_guard guard(m_answersMutex);
        m_answers.clear();
    }
    if (!m_stopRequested)
        throw std::runtime_error(failure);
}

}  // namespace quendrix::service
