#include "service/LoginThrottle.h"

#include <algorithm>

namespace quendrix::service {

namespace {

// Names are at most 10 GBK bytes; a longer one names no account, and its cut keeps the
// throttle's memory small.
constexpr std::size_t maxAccountBytes = 64;

}  // namespace

LoginThrottle::LoginThrottle(ThrottleLimits perAccount, ThrottleLimits perPeer)
    : m_perAccount(perAccount), m_perPeer(perPeer)
{
}

std::string LoginThrottle::key(std::string_view peer, std::string_view account)
{
    std::string key(peer);
    key += '\n';
    key.append(account.substr(0, maxAccountBytes));
    return key;
}

LoginThrottle::TimePoint LoginThrottle::turn(std::string_view peer, std::string_view account,
                                             TimePoint now)
{
    return std::max(m_perAccount.turn(key(peer, account), now), m_perPeer.turn(peer, now));
}

void LoginThrottle::book(std::string_view peer, std::string_view account, TimePoint at)
{
    m_perAccount.book(key(peer, account), at);
    m_perPeer.book(peer, at);
}

void LoginThrottle::charge(std::string_view peer, std::string_view account, TimePoint now)
{
    m_perAccount.charge(key(peer, account), now);
    m_perPeer.charge(peer, now);
}

}  // namespace quendrix::service
