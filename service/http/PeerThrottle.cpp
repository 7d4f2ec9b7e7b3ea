// The allowance per key, spent by reservations and won back with time.
#include "service/http/PeerThrottle.h"

#include <algorithm>

namespace quendrix::service {

PeerThrottle::PeerThrottle(ThrottleLimits limits) : m_limits(limits) {}

void PeerThrottle::recover(Peer& peer, TimePoint now) const
{
    if (now <= peer.updated)
        return;
    double intervals = std::chrono::duration<double>(now - peer.updated) /
                       std::chrono::duration<double>(m_limits.interval);
    peer.spent = std::max(0.0, peer.spent - intervals);
    peer.updated = now;
}

PeerThrottle::TimePoint PeerThrottle::reserve(std::string_view key, TimePoint now)
{
    std::lock_guard guard(m_mutex);
    auto [found, added] = m_peers.try_emplace(std::string(key));
    Peer& state = found->second;
    if (added)
        state.updated = now;
    recover(state, now);
    state.spent += 1;
    if (added && m_peers.size() >= m_sweepAt)
        forgetRecovered(now);
    if (state.spent <= m_limits.allowance)
        return now;
    // Each reservation past the allowance waits one interval longer than the one before, so
    // that waiting requests go one per interval rather than all at once.
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(m_limits.interval) *
                     (state.spent - m_limits.allowance));
}

void PeerThrottle::refund(std::string_view key, TimePoint now)
{
    std::lock_guard guard(m_mutex);
    auto found = m_peers.find(std::string(key));
    if (found == m_peers.end())
        return;
    recover(found->second, now);
    found->second.spent = std::max(0.0, found->second.spent - 1);
}

double PeerThrottle::spent(std::string_view key, TimePoint now)
{
    std::lock_guard guard(m_mutex);
    auto found = m_peers.find(std::string(key));
    if (found == m_peers.end())
        return 0;
    recover(found->second, now);
    return found->second.spent;
}

// Keys that have their whole allowance back are the same as keys never seen.
void PeerThrottle::forgetRecovered(TimePoint now)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        recover(it->second, now);
        if (it->second.spent == 0)
            it = m_peers.erase(it);
        else
            ++it;
    }
    m_sweepAt = std::max<std::size_t>(1024, 2 * m_peers.size());
}

}  // namespace quendrix::service
