// Every throttle of the costly API requests, in one place. A login reserves a unit against
// its key and account, against its key for all accounts, and, once that key has already
// spent at the account, against the account for all keys; a sign-up against its key. A
// login that succeeds, and a request refused or abandoned before it was tried, give their
// units back, so that only refused passwords and tried sign-ups slow anyone, and only the
// key that spent them (and, past its first guess, everyone's guesses at that account).
#pragma once

#include <string>
#include <string_view>

#include "service/LoginAttempt.h"
#include "service/http/PeerThrottle.h"

namespace quendrix::service {

struct LoginThrottleLimits {
    // Refused passwords per key and account.
    ThrottleLimits perKeyAndAccount{10, std::chrono::milliseconds(2000)};
    // Refused passwords per key, for all its accounts.
    ThrottleLimits perKey{60, std::chrono::milliseconds(1000)};
    // Refused passwords per account, from keys that have guessed it before.
    ThrottleLimits perAccount{20, std::chrono::milliseconds(2000)};
    // Sign-ups per key.
    ThrottleLimits signUps{10, std::chrono::milliseconds(10000)};
};

class LoginThrottle {
public:
    using TimePoint = PeerThrottle::TimePoint;

    explicit LoginThrottle(const LoginThrottleLimits& limits);

    // Reserves the attempt's units; returns when it may be answered. Sets accountWide.
    TimePoint admitLogin(LoginAttempt& attempt, TimePoint now);
    // The login succeeded, or was not tried: its units go back.
    void giveBack(const LoginAttempt& attempt, TimePoint now);

    TimePoint admitSignUp(std::string_view key, TimePoint now);
    // The sign-up was not tried (refused before its password was hashed).
    void giveBackSignUp(std::string_view key, TimePoint now);

private:
    static std::string pairKey(std::string_view key, std::string_view account);
    static bool countsForAllAccounts(std::string_view key);

    PeerThrottle m_perKeyAndAccount;
    PeerThrottle m_perKey;
    PeerThrottle m_perAccount;
    PeerThrottle m_signUps;
};

}  // namespace quendrix::service
