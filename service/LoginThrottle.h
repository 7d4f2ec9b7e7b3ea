// Slows password guesses by address and account together, with a looser limit per address:
// a neighbour behind the same address who guesses one account's password is slowed, while
// the others there still log in at once.
#pragma once

#include <string>
#include <string_view>

#include "service/http/PeerThrottle.h"

namespace quendrix::service {

class LoginThrottle {
public:
    using TimePoint = PeerThrottle::TimePoint;

    LoginThrottle(ThrottleLimits perAccount, ThrottleLimits perPeer);

    // When a login of the account from the peer may be answered.
    TimePoint turn(std::string_view peer, std::string_view account, TimePoint now);
    void book(std::string_view peer, std::string_view account, TimePoint at);
    // One refused password.
    void charge(std::string_view peer, std::string_view account, TimePoint now);

private:
    static std::string key(std::string_view peer, std::string_view account);

    PeerThrottle m_perAccount;
    PeerThrottle m_perPeer;
};

}  // namespace quendrix::service
