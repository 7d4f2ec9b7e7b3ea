// Slows one kind of costly request per key: a key may spend an allowance at once, which then
// comes back one unit per interval; past it, each further request waits its turn, one per
// interval. A request reserves its unit when it arrives, so that requests in flight together
// are all counted, and a success gives it back. Only the answer's time changes, never the
// answer. Thread-safe; the time is always the caller's, so that it can be tested with any.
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

    // Reserves a unit for a request of the key; returns when it may be answered: now while
    // the key is within its allowance, otherwise when the unit has come back.
    TimePoint reserve(std::string_view key, TimePoint now);
    // The reserved unit goes back: the request succeeded, or was never tried.
    void refund(std::string_view key, TimePoint now);
    // Units the key has spent and not yet got back.
    double spent(std::string_view key, TimePoint now);

private:
    struct Peer {
        double spent = 0;
        TimePoint updated;
    };

    void recover(Peer& peer, TimePoint now) const;
    void forgetRecovered(TimePoint now);

    ThrottleLimits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, Peer> m_peers;
    std::size_t m_sweepAt = 1024;
};

}  // namespace quendrix::service
