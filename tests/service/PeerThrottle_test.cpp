// The throttle's arithmetic on a clock the test sets: the allowance at once, then one turn
// per interval; reservations in flight together all counted; refunds; recovery with time;
// keys apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "service/LoginThrottle.h"
#include "service/http/PeerThrottle.h"

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;
using TimePoint = PeerThrottle::TimePoint;

const TimePoint t0 = TimePoint() + 1000h;

TEST(PeerThrottle, TheAllowanceGoesAtOnceThenOneTurnPerInterval)
{
    PeerThrottle throttle({3, 2s});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(throttle.reserve("a", t0), t0) << i;
    // Reserved together, before any of them is answered: each waits one interval more.
    EXPECT_EQ(throttle.reserve("a", t0), t0 + 2s);
    EXPECT_EQ(throttle.reserve("a", t0), t0 + 4s);
    EXPECT_EQ(throttle.reserve("a", t0), t0 + 6s);
}

TEST(PeerThrottle, TheFirstPastTheAllowanceWaitsOnlyForTheRestOfAnInterval)
{
    PeerThrottle throttle({2, 2s});
    throttle.reserve("a", t0);
    throttle.reserve("a", t0);
    EXPECT_EQ(throttle.reserve("a", t0 + 500ms), t0 + 2s);
}

TEST(PeerThrottle, SpentUnitsComeBackOnePerInterval)
{
    PeerThrottle throttle({2, 2s});
    throttle.reserve("a", t0);
    throttle.reserve("a", t0);
    EXPECT_DOUBLE_EQ(throttle.spent("a", t0 + 1s), 1.5);
    EXPECT_DOUBLE_EQ(throttle.spent("a", t0 + 2s), 1.0);
    EXPECT_DOUBLE_EQ(throttle.spent("a", t0 + 10s), 0.0);
    // With all of it back, the allowance goes at once again.
    EXPECT_EQ(throttle.reserve("a", t0 + 10s), t0 + 10s);
    EXPECT_EQ(throttle.reserve("a", t0 + 10s), t0 + 10s);
}

TEST(PeerThrottle, ARefundGivesTheUnitBackAndNeverBelowNothing)
{
    PeerThrottle throttle({1, 10s});
    throttle.reserve("a", t0);
    throttle.refund("a", t0);
    EXPECT_EQ(throttle.reserve("a", t0), t0);
    throttle.refund("a", t0);
    throttle.refund("a", t0);
    throttle.refund("unknown", t0);
    EXPECT_DOUBLE_EQ(throttle.spent("a", t0), 0.0);
    EXPECT_DOUBLE_EQ(throttle.spent("unknown", t0), 0.0);
}

TEST(PeerThrottle, KeysAreApart)
{
    PeerThrottle throttle({1, 10s});
    throttle.reserve("a", t0);
    EXPECT_GT(throttle.reserve("a", t0), t0);
    EXPECT_EQ(throttle.reserve("b", t0), t0);
}

TEST(PeerThrottle, AClockThatGoesBackDoesNotRecover)
{
    PeerThrottle throttle({1, 1s});
    throttle.reserve("a", t0);
    EXPECT_DOUBLE_EQ(throttle.spent("a", t0 - 5s), 1.0);
}

LoginAttempt attempt(std::string key, std::string account)
{
    LoginAttempt a;
    a.key = std::move(key);
    a.account = std::move(account);
    return a;
}

LoginThrottleLimits tight()
{
    LoginThrottleLimits limits;
    limits.perKeyAndAccount = {2, 2s};
    limits.perKey = {4, 1s};
    limits.perAccount = {3, 2s};
    limits.signUps = {1, 10s};
    return limits;
}

TEST(LoginThrottle, OneKeysFailuresNeverHoldAnotherKeysFirstLogin)
{
    LoginThrottle throttle(tight());
    for (int i = 0; i < 20; ++i) {
        auto guess = attempt("uid 1001", "demo");
        throttle.admitLogin(guess, t0);
    }
    for (int i = 0; i < 20; ++i) {
        auto guess = attempt("uid 1001", "name" + std::to_string(i));
        throttle.admitLogin(guess, t0);
    }
    auto owner = attempt("uid 1000", "demo");
    EXPECT_EQ(throttle.admitLogin(owner, t0), t0);
    EXPECT_FALSE(owner.accountWide);
}

TEST(LoginThrottle, GuessesSpreadOverKeysAreSlowedPerAccount)
{
    LoginThrottle throttle(tight());
    // Each key's first guess goes at once; from its second on the account's own allowance
    // is spent, whatever the key.
    std::vector<TimePoint> turns;
    for (int key = 0; key < 10; ++key) {
        for (int i = 0; i < 2; ++i) {
            auto guess = attempt("10.0.0." + std::to_string(key), "demo");
            turns.push_back(throttle.admitLogin(guess, t0));
        }
    }
    int atOnce = 0;
    for (auto turn : turns)
        atOnce += turn == t0;
    // Ten first guesses and the account's allowance of three.
    EXPECT_EQ(atOnce, 13);
    EXPECT_EQ(*std::max_element(turns.begin(), turns.end()), t0 + 14s);
}

TEST(LoginThrottle, ASuccessGivesEverythingBack)
{
    LoginThrottle throttle(tight());
    for (int i = 0; i < 10; ++i) {
        auto login = attempt("uid 1000", "demo");
        EXPECT_EQ(throttle.admitLogin(login, t0), t0) << i;
        throttle.giveBack(login, t0);
    }
}

TEST(LoginThrottle, AKeyGuessingManyAccountsIsSlowedAsAWhole)
{
    LoginThrottle throttle(tight());
    TimePoint last = t0;
    for (int i = 0; i < 6; ++i) {
        auto guess = attempt("10.0.0.9", "name" + std::to_string(i));
        last = throttle.admitLogin(guess, t0);
    }
    EXPECT_EQ(last, t0 + 2s);
}

// Where local users cannot be told apart they share one key; guesses at made-up names from
// it must not hold a login to another account.
TEST(LoginThrottle, TheSharedLoopbackKeyIsNotSlowedAsAWhole)
{
    LoginThrottle throttle(tight());
    for (int i = 0; i < 50; ++i) {
        auto guess = attempt("loopback", "name" + std::to_string(i));
        EXPECT_EQ(throttle.admitLogin(guess, t0), t0) << i;
    }
    auto owner = attempt("loopback", "demo");
    EXPECT_EQ(throttle.admitLogin(owner, t0), t0);
}

TEST(LoginThrottle, SignUpsPerKeyAndTheirRefund)
{
    LoginThrottle throttle(tight());
    EXPECT_EQ(throttle.admitSignUp("uid 1001", t0), t0);
    EXPECT_EQ(throttle.admitSignUp("uid 1001", t0), t0 + 10s);
    throttle.giveBackSignUp("uid 1001", t0);
    throttle.giveBackSignUp("uid 1001", t0);
    EXPECT_EQ(throttle.admitSignUp("uid 1001", t0), t0);
    EXPECT_EQ(throttle.admitSignUp("uid 1000", t0), t0);
}

}  // namespace
}  // namespace quendrix::service
