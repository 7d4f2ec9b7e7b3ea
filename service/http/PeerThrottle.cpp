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

PeerThrottle::TimePoint PeerThrottle::turn(std::string_view key, TimePoint now)
{
    std::lock_guard guard(m_mutex);
    auto found = m_peers.find(std::string(key));
    if (found == m_peers.end())
        return now;
    Peer& state = found->second;
    recover(state, now);
    if (state.spent + 1 <= m_limits.allowance)
        return now;
    // Past the allowance: wait until one unit has come back, and after any request already
    // held, so that held requests go one per interval rather than all at once.
    auto untilRecovered = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(m_limits.interval) * (state.spent + 1 - m_limits.allowance));
    return std::max(now + untilRecovered, state.nextTurn);
}

void PeerThrottle::book(std::string_view key, TimePoint at)
{
    std::lock_guard guard(m_mutex);
    auto found = m_peers.find(std::string(key));
    if (found != m_peers.end())
        found->second.nextTurn = std::max(found->second.nextTurn, at + m_limits.interval);
}

void PeerThrottle::charge(std::string_view key, TimePoint now)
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
}

// Peers that have their whole allowance back are the same as peers never seen.
void PeerThrottle::forgetRecovered(TimePoint now)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        recover(it->second, now);
        if (it->second.spent == 0 && it->second.nextTurn <= now)
            it = m_peers.erase(it);
        else
            ++it;
    }
    m_sweepAt = std::max<std::size_t>(1024, 2 * m_peers.size());
}

}  // namespace quendrix::service
