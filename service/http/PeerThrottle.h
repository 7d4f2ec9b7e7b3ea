// Slows one kind of costly request per key (a peer address, or an address and an account): a
// key may spend an allowance at once, which then comes back one unit per interval; past it,
// each further request is held back until its turn, one per interval. Only the answer's time
// changes, never the answer. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quendrix::service {

struct ThrottleLimits {
    double allowance = 10;
    std::chrono::milliseconds interval{2000};
};

class PeerThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit PeerThrottle(ThrottleLimits limits);

    // When the key's next request may be answered: now, unless it is past its allowance.
    TimePoint turn(std::string_view key, TimePoint now);
    // A request is held for the turn at that time: the next one waits an interval longer.
    void book(std::string_view key, TimePoint at);
    // Counts one unit against the key (a refused password, a sign-up).
    void charge(std::string_view key, TimePoint now);

private:
    struct Peer {
        double spent = 0;
        TimePoint updated;
        TimePoint nextTurn;
    };

    void recover(Peer& peer, TimePoint now) const;
    void forgetRecovered(TimePoint now);

    ThrottleLimits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
    std::size_t m_sweepAt = 1024;
};

}  // namespace quendrix::service
