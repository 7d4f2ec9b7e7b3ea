// The HTTP layer's bounds, against a service in-process: heads past a limit are refused,
// slow and idle clients hold neither workers nor the login of anyone else, connections are
// capped per peer, and password guesses and sign-ups from one peer wait their turn while
// other peers are answered at once. Loopback peers are told apart by the user that owns
// their socket, so that "another peer" here is a socket of another uid.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "HeadCases.h"
#include "RawConnection.h"
#include "RunningService.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

constexpr char token10[] = "Tok0123456";

std::string demoLogin(const std::string& password = Service::kDemoPassword)
{
    return "api/login.asp?str=" +
           requestCipher({token10, Service::kDemoName, password, machineA}, '|');
}

bool loginRefused(const RawAnswer& answer)
{
    auto fields = replyFields(answer.body);
    return fields.size() == 4 && fields[0] == "0" && fields[3] == "用户名或密码错误";
}

bool loginAccepted(const RawAnswer& answer)
{
    auto fields = replyFields(answer.body);
    return fields.size() >= 3 && fields[2] == encryptText(loginProof, token10);
}

std::vector<HeadCase> refusedHeads()
{
    std::string manyHeaders = "GET /form/main.asp HTTP/1.1\r\n";
    for (int i = 0; i < 65; ++i)
        manyHeaders += "X-H" + std::to_string(i) + ": 1\r\n";
    std::string longHeaders = "GET /form/main.asp HTTP/1.1\r\n";
    for (int i = 0; i < 10; ++i)
        longHeaders += "X-H" + std::to_string(i) + ": " + std::string(2000, 'a') + "\r\n";
    std::vector<HeadCase> heads = {
        {"request line", "GET /form/main.asp?" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"header count", manyHeaders + "\r\n", 431},
        {"head size", longHeaders + "\r\n", 431},
        {"GET with a body", "GET /form/main.asp HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789",
         413},
        {"large POST",
         "POST /api/login.asp HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n" +
             std::string(4096, 'b'),
         413},
        {"chunked", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 413},
        {"no target", "HELLO\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nnonsense\r\n\r\n", 400},
        {"POST without a body", "POST /api/login.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (auto& head : desyncHeads())
        heads.push_back(std::move(head));
    return heads;
}

class ServiceLimitsTest : public ::testing::TestWithParam<HeadCase> {
protected:
    TempFolder folder;
    RunningService service{folder.path()};
};

TEST_P(ServiceLimitsTest, IsRefusedAndTheServiceGoesOn)
{
    RawConnection connection("127.0.0.1", service.port());
    connection.send(GetParam().bytes);
    auto reply = connection.readUntilClosed(10s);
    ASSERT_TRUE(reply) << "the service keeps the connection open";
    EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 " + std::to_string(GetParam().status));
    EXPECT_TRUE(loginAccepted(rawGet("127.0.0.1", service.port(), demoLogin())));
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceLimitsTest, ::testing::ValuesIn(refusedHeads()),
                         [](const auto& info) { return caseName(info.param.what); });

TEST(ServiceLimits, ALoginIsAnsweredInTimeWhileOthersTrickleAndIdle)
{
    TempFolder folder;
    // The caps would make room by closing some of them; here every one stays to its
    // deadline.
    RunningService service(folder.path(), false,
                           [](ServiceSettings& s) { s.limits.maxConnectionsPerPeer = 1000; });
    const HttpLimits limits;
    std::vector<std::unique_ptr<RawConnection>> idle, trickling;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i / 40),
                                                       service.port()));
    for (int i = 0; i < 32; ++i)
        trickling.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(7 + i / 16),
                                                            service.port()));
    auto opened = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const std::string head = "GET /form/main.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        for (std::size_t at = 0; !done; ++at) {
            for (auto& c : trickling)
                c->send(std::string(1, head[at % head.size()]));
            std::this_thread::sleep_for(500ms);
        }
    });

    // Past the head deadline, so that the service also has to cut them off meanwhile.
    auto until = opened + limits.headDeadline + 2s;
    int logins = 0, beforeTheCutOff = 0;
    while (std::chrono::steady_clock::now() < until) {
        auto answer = rawGet("127.0.0.1", service.port(), demoLogin());
        EXPECT_TRUE(loginAccepted(answer)) << answer.statusLine;
        ++logins;
        beforeTheCutOff += std::chrono::steady_clock::now() < opened + limits.headDeadline;
        std::this_thread::sleep_for(200ms);
    }
    done = true;
    trickle.join();
    EXPECT_GT(logins, 5);
    // A front that the others held up would answer none until their head deadline cut them
    // off; a busy machine still answers several in that time. The speed itself is the bench's.
    EXPECT_GE(beforeTheCutOff, 3);
    for (auto& c : trickling) {
        auto reply = c->readUntilClosed(limits.headDeadline);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 408");
    }
    for (auto& c : idle)
        ASSERT_TRUE(c->readUntilClosed(limits.headDeadline));
}

TEST(ServiceLimits, TheHeadDeadlineDoesNotComeSooner)
{
    TempFolder folder;
    RunningService service(folder.path(), false,
                           [](ServiceSettings& s) { s.limits.headDeadline = 2s; });
    auto start = std::chrono::steady_clock::now();
    RawConnection slow("127.0.0.1", service.port());
    slow.send("GET /form/main.asp HTTP/1.1\r\n");
    auto reply = slow.readUntilClosed(30s);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->substr(0, 12), "HTTP/1.1 408");
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 10s);
}

TEST(ServiceLimits, APeerAtItsCapGivesUpItsOwnSilentConnection)
{
    TempFolder folder;
    RunningService service(folder.path(), false,
                           [](ServiceSettings& s) { s.limits.maxConnectionsPerPeer = 4; });
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i),
                                                         service.port()));
    silent[1]->send("G");
    // Its fifth, from any loopback address, is answered; the one heard from longest ago
    // (the first, which sent nothing) made room, the rest are untouched.
    EXPECT_TRUE(loginAccepted(rawGet("127.0.0.9", service.port(), demoLogin())));
    EXPECT_TRUE(silent[0]->readUntilClosed(5s));
    for (std::size_t i = 1; i < silent.size(); ++i)
        EXPECT_FALSE(silent[i]->heardFrom()) << i;
}

TEST(ServiceLimits, APeerWhoseConnectionsAllWaitIsRefusedAndAnotherServed)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root to stand for another local user";
    TempFolder folder;
    RunningService service(folder.path(), false, [](ServiceSettings& s) {
        s.loginFailures = {1, std::chrono::seconds(60)};
        s.limits.maxConnectionsPerPeer = 3;
        s.limits.maxHeldPerPeer = 3;
    });
    // Past its allowance, three guesses wait their turn: complete requests, which nothing
    // makes room by closing.
    ASSERT_TRUE(loginRefused(rawGet("127.0.0.2", service.port(), demoLogin("wrong-pass"), kOtherUser)));
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>("127.0.0.2", service.port(), kOtherUser));
        held.back()->send("GET /" + demoLogin("wrong-pass") +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // The front reads what came before it accepts what comes after: once a later request of
    // the test's own user is answered, the three are read and held.
    ASSERT_EQ(rawGet("127.0.0.1", service.port(), "form/main.asp").statusLine.substr(0, 12),
              "HTTP/1.1 200");
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        refused = rawGet("127.0.0.3", service.port(), "form/main.asp", kOtherUser)
                      .statusLine.substr(0, 12) == "HTTP/1.1 503";
        if (!refused)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(loginAccepted(rawGet("127.0.0.2", service.port(), demoLogin())));
    for (auto& c : held)
        EXPECT_FALSE(c->heardFrom());
}

TEST(ServiceLimits, AtTheTotalTheConnectionWaitingLongestWithoutAHeadMakesRoom)
{
    TempFolder folder;
    RunningService service(folder.path(), false,
                           [](ServiceSettings& s) { s.limits.maxConnections = 6; });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 6; ++i) {
        held.push_back(
            std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i), service.port()));
        // Accepted in this order: the first is the one waiting longest.
        held.back()->send(i % 2 ? "G" : "");
    }
    EXPECT_TRUE(loginAccepted(rawGet("127.0.0.20", service.port(), demoLogin())));
    EXPECT_TRUE(held.front()->readUntilClosed(5s));
    for (std::size_t i = 1; i < held.size(); ++i)
        EXPECT_FALSE(held[i]->heardFrom()) << i;
}

TEST(ServiceLimits, AStopBeforeServingIsRemembered)
{
    TempFolder folder;
    ServiceSettings settings;
    settings.dataDir = folder.path();
    settings.log = [](const std::string&) {};
    Service service(settings);
    service.bind("127.0.0.1", 0);
    service.stop();
    auto serving = std::async(std::launch::async, [&] { service.serve(); });
    bool ended = serving.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(ended);
    if (!ended)
        service.stop();
}

struct Costly {
    const char* what;
    // The n-th request of its kind, and what its answer must say.
    std::function<std::string(int)> request;
    std::function<bool(const std::string& body)> answered;
};

void PrintTo(const Costly& costly, std::ostream* out)
{
    *out << costly.what;
}

std::vector<Costly> costlyRequests()
{
    return {
        {"wrong password", [](int) { return demoLogin("wrong-pass"); },
         [](const std::string& body) {
             auto fields = replyFields(body);
             return fields.size() == 4 && fields[1] == token10 && fields[3] == "用户名或密码错误";
         }},
        // Routing and the throttle read the same decoded path: each of these is the login.
        {"wrong password by an encoded path",
         [](int n) {
             const char* paths[] = {"api/%6Cogin.asp", "api/%6cogin%2Easp", "api/login%2easp"};
             return paths[n % 3] + demoLogin("wrong-pass").substr(13);
         },
         [](const std::string& body) {
             auto fields = replyFields(body);
             return fields.size() == 4 && fields[1] == token10 && fields[3] == "用户名或密码错误";
         }},
        {"sign-up",
         [](int n) {
             return "api/reg.asp?str=" +
                    requestCipher({"user" + std::to_string(n), "secret12", "", machineA}, '|');
         },
         [](const std::string& body) {
             auto fields = replyFields(body);
             return fields.size() == 2 && fields[0] == "1";
         }},
    };
}

class ServiceThrottleTest : public ::testing::TestWithParam<Costly> {};

// The throttle's arithmetic is PeerThrottle's and LoginThrottle's own tests'; here, that each
// costly route is throttled per peer, and held in the front, not answered otherwise.
TEST_P(ServiceThrottleTest, OnePeerPastItsAllowanceWaitsItsTurnAndOthersDoNot)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root to stand for another local user";
    // Long beside a hash, also under a sanitizer on a busy machine.
    constexpr std::chrono::milliseconds interval{6000};
    TempFolder folder;
    RunningService service(folder.path(), false, [&](ServiceSettings& s) {
        s.loginFailures = {1, interval};
        s.signUps = {1, interval};
    });
    const auto& costly = GetParam();
    auto first = rawGet("127.0.0.2", service.port(), costly.request(0));
    EXPECT_TRUE(costly.answered(first.body));
    EXPECT_LT(first.took, interval / 2);
    std::atomic<bool> otherAnswered{false};
    std::chrono::steady_clock::time_point otherDone;
    std::thread other([&] {
        std::this_thread::sleep_for(100ms);
        auto answer = rawGet("127.0.0.3", service.port(), costly.request(100), kOtherUser);
        otherAnswered = costly.answered(answer.body);
        otherDone = std::chrono::steady_clock::now();
    });
    auto second = rawGet("127.0.0.4", service.port(), costly.request(1));
    auto secondDone = std::chrono::steady_clock::now();
    other.join();
    EXPECT_TRUE(costly.answered(second.body));
    EXPECT_GE(second.took, interval * 8 / 10 - first.took);
    EXPECT_LT(second.took, interval * 3);
    EXPECT_TRUE(otherAnswered);
    // The other user's request, sent after the held one, is not held behind it: held too, it
    // would wait for the turn after the held one's.
    EXPECT_LT(otherDone, secondDone);
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceThrottleTest, ::testing::ValuesIn(costlyRequests()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(ServiceThrottle, CorrectLoginsFromOneAddressAreNotHeld)
{
    TempFolder folder;
    constexpr auto interval = 10s;
    RunningService service(folder.path(), false, [&](ServiceSettings& s) {
        s.loginFailures = {2, interval};
    });
    // Were they counted, the third and every later one would wait an interval.
    for (int i = 0; i < 6; ++i) {
        auto answer = rawGet("127.0.0.2", service.port(), demoLogin());
        EXPECT_TRUE(loginAccepted(answer)) << i;
        EXPECT_LT(answer.took, interval / 2) << i;
    }
}

}  // namespace
}  // namespace quendrix::service
