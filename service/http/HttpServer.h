// The service's HTTP front. One thread accepts connections, reads each request head under a
// deadline and within size limits (RequestHead, the only reading of a request), routes it,
// holds throttled requests until their turn, and writes every answer without blocking; two
// fixed pools of workers only run the handlers, one for requests that hash a password and
// one for everything else, so that online reports and pages never wait behind hashing. A
// client that trickles, idles, floods or reads slowly thus holds a bounded buffer for a
// bounded time, never a worker, and what it holds counts against its own key. One request
// per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/http/HttpLimits.h"
#include "service/http/PeerIdentity.h"
#include "service/http/RefusalTally.h"
#include "service/http/Router.h"

namespace quendrix::service {

class WorkerPool;

class HttpServer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A line for the log about a peer's key.
    using Notice = std::function<void(const std::string& key, const std::string& text)>;

    // The router must outlive the server. splitLocalUsers: see PeerIdentity.
    HttpServer(HttpLimits limits, const Router& router, Notice notice = {},
               bool splitLocalUsers = true);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Port 0 picks a free one. Returns the port bound; throws when it cannot bind.
    int bindTo(const std::string& host, int port);

    // Serves until requestStop(), then returns; throws with the reason when serving ends
    // for any other cause.
    void serve();
    // From any thread, at any time, before serve() too: serve() then ends promptly, and
    // answers still being written are cut off.
    void requestStop();

    // The limits as serving uses them: the totals shrunk to fit the descriptor limit.
    static HttpLimits fitted(HttpLimits limits, std::size_t descriptorLimit);

    const PeerIdentity& identity() const { return m_identity; }

private:
    struct Connection;
    struct Answered;
    using Connections = std::unordered_map<int, Connection>;

    void accept(Connections& open, TimePoint now, std::string& failure, TimePoint& acceptAgain);
    bool makeRoom(Connections& open, const std::string* key, TimePoint now);
    void receive(Connections& open, int fd, TimePoint now);
    void route(int fd, Connection& connection, TimePoint now);
    void dispatch(int fd, Connection& connection, const Route::Answer& answer, bool costly,
                  TimePoint now);
    void grantHashing(Connections& open, TimePoint now);
    void writeSome(Connections& open, int fd, TimePoint now);
    void refuse(int fd, Connection& connection, int status, TimePoint now);
    void close(Connections& open, int fd, TimePoint now);
    void collectAnswers(Connections& open, TimePoint now);
    void tell(const std::string& key, std::string_view what, TimePoint now);
    void tellDue(TimePoint now);

    HttpLimits m_limits;
    const Router& m_router;
    Notice m_notice;
    PeerIdentity m_identity;
    RefusalTally m_refusals;
    WorkerPool* m_workers = nullptr;
    WorkerPool* m_hashingWorkers = nullptr;
    int m_listen = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopRequested{false};
    // The front's alone: connections per key, those of them held, those hashing; all open
    // but the held ones; all held; all hashing.
    std::unordered_map<std::string, std::size_t> m_perKey;
    std::unordered_map<std::string, std::size_t> m_heldPerKey;
    std::unordered_map<std::string, std::size_t> m_hashingPerKey;
    std::size_t m_counted = 0;
    std::size_t m_held = 0;
    std::size_t m_hashing = 0;
    std::size_t m_waiting = 0;
    std::uint64_t m_accepted = 0;
    // Answers the workers have made, for the front to write.
    std::mutex m_answersMutex;
    std::vector<Answered> m_answers;
};

}  // namespace quendrix::service
