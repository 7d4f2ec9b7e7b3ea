// The service's HTTP front. One thread accepts connections, reads each request head under a
// deadline and within size limits (RequestHead, the only reading of a request), routes it,
// holds throttled requests until their turn, and writes every answer without blocking; a
// fixed pool of workers only runs the handlers. A client that trickles, idles, floods or
// reads slowly thus holds a bounded buffer for a bounded time, never a worker. One request
// per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/http/HttpLimits.h"
#include "service/http/Router.h"

namespace quendrix::service {

class WorkerPool;

class HttpServer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The router must outlive the server.
    HttpServer(HttpLimits limits, const Router& router);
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

private:
    struct Connection;
    using Connections = std::unordered_map<int, Connection>;

    void accept(Connections& open, TimePoint now, std::string& failure, TimePoint& acceptAgain);
    bool makeRoom(Connections& open);
    void receive(Connections& open, int fd, TimePoint now);
    void route(int fd, Connection& connection, TimePoint now);
    void dispatch(int fd, Connection& connection, const Route::Answer& answer, TimePoint now);
    void writeSome(Connections& open, int fd, TimePoint now);
    void refuse(int fd, Connection& connection, int status, TimePoint now);
    void close(Connections& open, int fd);
    void collectAnswers(Connections& open, TimePoint now);

    HttpLimits m_limits;
    const Router& m_router;
    WorkerPool* m_workers = nullptr;
    int m_listen = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopRequested{false};
    // The front's alone: connections per peer address, those of them held, and all open but
    // the held ones.
    std::unordered_map<std::string, std::size_t> m_perPeer;
    std::unordered_map<std::string, std::size_t> m_heldPerPeer;
    std::size_t m_counted = 0;
    std::uint64_t m_accepted = 0;
    // Answers the workers have made, for the front to write.
    std::mutex m_answersMutex;
    std::vector<std::pair<int, std::string>> m_answers;
};

}  // namespace quendrix::service
