// The login and sign-up throttles: what a request reserves, and when it gets it back.
#include "service/LoginThrottle.h"

#include <algorithm>

#include "service/http/PeerIdentity.h"

namespace quendrix::service {

namespace {

// Names are at most 10 GBK bytes; a longer one names no account, and its cut keeps the
// throttle's memory small.
constexpr std::size_t kMaxAccountBytes = 64;

}  // namespace

LoginThrottle::LoginThrottle(const LoginThrottleLimits& limits)
    : m_perKeyAndAccount(limits.perKeyAndAccount),
      m_perKey(limits.perKey),
      m_perAccount(limits.perAccount),
      m_signUps(limits.signUps)
{
}

std::string LoginThrottle::pairKey(std::string_view key, std::string_view account)
{
    std::string pair(key);
    pair += '\n';
    pair.append(account.substr(0, kMaxAccountBytes));
    return pair;
}

// Where the owners of loopback connections cannot be told apart, every local user is that one
// key: a throttle of all its accounts together would let one user's guesses at made-up names
// hold everyone's logins. Its guesses are bounded by the hashing lanes instead.
bool LoginThrottle::countsForAllAccounts(std::string_view key)
{
    return key != PeerIdentity::kLoopbackKey;
}

LoginThrottle::TimePoint LoginThrottle::admitLogin(LoginAttempt& attempt, TimePoint now)
{
    auto pair = pairKey(attempt.key, attempt.account);
    // A key's first guess at an account is not held for the guesses of other keys, so that
    // the owner, from a key without failures, logs in at once while others guess; every
    // further one is, so that spreading guesses over many keys gains nothing.
    attempt.accountWide = m_perKeyAndAccount.spent(pair, now) > 0;
    auto turn = m_perKeyAndAccount.reserve(pair, now);
    if (countsForAllAccounts(attempt.key))
        turn = std::max(turn, m_perKey.reserve(attempt.key, now));
    if (attempt.accountWide)
        turn = std::max(turn, m_perAccount.reserve(attempt.account.substr(0, kMaxAccountBytes), now));
    return turn;
}

void LoginThrottle::giveBack(const LoginAttempt& attempt, TimePoint now)
{
    m_perKeyAndAccount.refund(pairKey(attempt.key, attempt.account), now);
    if (countsForAllAccounts(attempt.key))
        m_perKey.refund(attempt.key, now);
    if (attempt.accountWide)
        m_perAccount.refund(attempt.account.substr(0, kMaxAccountBytes), now);
}

LoginThrottle::TimePoint LoginThrottle::admitSignUp(std::string_view key, TimePoint now)
{
    return m_signUps.reserve(key, now);
}

void LoginThrottle::giveBackSignUp(std::string_view key, TimePoint now)
{
    m_signUps.refund(key, now);
}

}  // namespace quendrix::service
