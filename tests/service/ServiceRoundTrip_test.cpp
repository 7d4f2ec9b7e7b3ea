// The client's own exchanges against the service: what the login window and the keep-alive
// see end to end.
#include <gtest/gtest.h>

#include "RunningService.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/Exchanges.h"
#include "protocol/ck.h"
#include "service/site/Channels.h"

namespace quendrix::service {
namespace {

// Runs the client's own exchanges (regquery, loginquery, getpquery, onlinequery and the page URLs)
// against a service started in a fresh folder. SetUp points the client's global weburl at the
// service and sets machineid, clearing curuser and curpass; TearDown restores weburl and clears
// the rest, so tests do not leak state into each other. logIn sets the session values as the login
// window does, and page turns an absolute URL back into a request to the running service.
class ServiceRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved so the client's setting is restored for later tests.
        m_savedWeburl = weburl;
        weburl = service.baseUrl();
        machineid = machineA;
        curuser.clear();
        curpass.clear();
    }

    void TearDown() override
    {
        weburl = m_savedWeburl;
        machineid.clear();
        curuser.clear();
        curpass.clear();
    }

    // A login as the login window makes it: on acceptance the session values are set.
    LoginReply logIn(const std::string& user, const std::string& password)
    {
        auto reply = loginquery(user, password);
        // Only an accepted login sets the values, so a refused one leaves the previous state.
        if (reply.outcome == Outcome::accepted) {
            curuser = user;
            curpass = password;
        }
        return reply;
    }

    // A page the browser would open, by its absolute URL.
    httplib::Response page(const std::string& url)
    {
        // rfind at position 0 is a prefix test: the URL must begin with the service's base URL,
        // which is then cut off.
        EXPECT_EQ(url.rfind(service.baseUrl(), 0), 0u) << url;
        return service.get(url.substr(service.baseUrl().size()));
    }

    // Declared before service, so the folder exists when the service starts and is removed only
    // after it stops.
    TempFolder folder;
    RunningService service{folder.path()};

private:
    std::string m_savedWeburl;
};

TEST_F(ServiceRoundTripTest, SignUpThenLoginIsAccepted)
{
    auto reg = regquery("grace", "secret12", "");
    EXPECT_EQ(reg.outcome, Outcome::accepted);
    EXPECT_EQ(reg.message, "注册成功,请使用新账号登录");

    auto login = logIn("grace", "secret12");
    EXPECT_EQ(login.outcome, Outcome::accepted);
    // The session token is ten characters long.
    EXPECT_EQ(login.token.size(), 10u);
}

TEST_F(ServiceRoundTripTest, ATakenNameIsDeclinedWithTheServicesMessage)
{
    auto reg = regquery(Service::kDemoName, "secret12", "");
    EXPECT_EQ(reg.outcome, Outcome::declined);
    EXPECT_EQ(reg.message, "该用户名已被注册,请换一个用户名");
}

TEST_F(ServiceRoundTripTest, AWrongPasswordIsRefusedWithTheMessage)
{
    // A password close to the demo's but not it.
    auto login = logIn(Service::kDemoName, "demo12345");
    EXPECT_EQ(login.outcome, Outcome::refused);
    EXPECT_EQ(login.message, "用户名或密码错误");
}

TEST_F(ServiceRoundTripTest, RetrievalIsAnswered)
{
    auto reply = getpquery(Service::kDemoTelephone);
    EXPECT_EQ(reply.outcome, Outcome::answered);
    EXPECT_NE(reply.message.find("8000"), std::string::npos);
    // The answer must not give away the stored password.
    EXPECT_EQ(reply.message.find(Service::kDemoPassword), std::string::npos);
}

TEST_F(ServiceRoundTripTest, OnlineIsAcknowledgedUntilTheOfflineReportClosesTheSession)
{
    ASSERT_EQ(logIn(Service::kDemoName, Service::kDemoPassword).outcome, Outcome::accepted);
    EXPECT_EQ(onlinequery(true), Outcome::acknowledged);
    EXPECT_EQ(onlinequery(true), Outcome::acknowledged);
    EXPECT_EQ(onlinequery(false), Outcome::acknowledged);
    // After the offline report the same session is no longer acknowledged.
    EXPECT_EQ(onlinequery(true), Outcome::unacknowledged);
}

TEST_F(ServiceRoundTripTest, ASecondLoginFromAnotherMachineEndsTheFirstSession)
{
    ASSERT_EQ(logIn(Service::kDemoName, Service::kDemoPassword).outcome, Outcome::accepted);
    ASSERT_EQ(onlinequery(true), Outcome::acknowledged);

    // The same account logged in from another machine.
    machineid = machineB;
    ASSERT_EQ(logIn(Service::kDemoName, Service::kDemoPassword).outcome, Outcome::accepted);
    EXPECT_EQ(onlinequery(true), Outcome::acknowledged);

    machineid = machineA;
    // Machine A's earlier session was ended by the second login.
    EXPECT_EQ(onlinequery(true), Outcome::unacknowledged);
}

TEST_F(ServiceRoundTripTest, TheStartPageOfTheLoginShowsTheUser)
{
    auto login = logIn(Service::kDemoName, Service::kDemoPassword);
    ASSERT_EQ(login.outcome, Outcome::accepted);
    auto start = page(indexurl(login.token));
    EXPECT_EQ(start.status, 200);
    EXPECT_NE(start.body.find("欢迎您，<strong>demo</strong>"), std::string::npos);
}

TEST_F(ServiceRoundTripTest, EveryChannelUrlLeadsToItsPage)
{
    // Every channel index from 0 to kChannelCount - 1; the page title has to begin with that
    // channel's name.
    for (int n = 0; n < kChannelCount; ++n) {
        auto channel = page(channelurl(n));
        EXPECT_EQ(channel.status, 200) << n;
        EXPECT_NE(channel.body.find("<title>" + std::string(kChannelNames[n])), std::string::npos)
            << n;
    }
}

}  // namespace
}  // namespace quendrix::service
