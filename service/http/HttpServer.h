// cpp-httplib's request handling behind a front of our own. The front accepts connections,
// reads each request head under a deadline and within size limits, and hands only complete
// requests to a fixed pool of workers; the library only routes and answers. A client that
// trickles, idles or floods thus holds a bounded buffer for a bounded time, never a worker.
// One request per connection.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/http/HttpLimits.h"

namespace quendrix::service {

class HttpServer : public httplib::Server {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // When a complete request from the peer for the path may go to a worker.
    using Admission =
        std::function<TimePoint(const std::string& peer, std::string_view path, TimePoint now)>;

    explicit HttpServer(HttpLimits limits);
    ~HttpServer() override;

    // Port 0 picks a free one. Returns the port bound; throws when it cannot bind.
    int bindTo(const std::string& host, int port);
    void setAdmission(Admission admission) { m_admission = std::move(admission); }

    // Serves until requestStop(), then returns; throws with the reason when serving ends
    // for any other cause.
    void serve();
    // From any thread, at any time, before serve() too: serve() then ends promptly, and
    // answers still being written are cut off.
    void requestStop();

private:
    struct Pending;

    void forget(int fd, const std::string& peer);
    bool admitPeer(const std::string& peer);

    HttpLimits m_limits;
    Admission m_admission;
    int m_listen = -1;
    int m_wake = -1;
    std::atomic<bool> m_stopRequested{false};
    // Shared by the front and the workers: connections open per peer, and the sockets that
    // workers answer on.
    std::mutex m_mutex;
    std::unordered_map<std::string, std::size_t> m_perPeer;
    std::size_t m_open = 0;
    std::set<int> m_answering;
};

}  // namespace quendrix::service
