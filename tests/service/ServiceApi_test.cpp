// The four API requests, sent as the client sends them, and the sessions behind them.
#include <gtest/gtest.h>

#include <thread>

#include "RunningService.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

namespace quendrix::service {
namespace {

// Default login token: it goes first in every login and retrieval cipher, and the replies echo it
// in field 1, which the tests compare against this constant.
constexpr char loginToken[] = "Tok0123456";

// Each test gets its own folder and service, so no account or session carries over between tests.
// folder is declared before service, so it is built first and its path exists when the service
// starts, and the service is torn down before the folder.
class ServiceApiTest : public ::testing::Test {
protected:
    std::vector<std::string> signUp(const std::string& name, const std::string& password,
                                    const std::string& telephone = "")
    {
        // Sign-up sends name, password, telephone and machine joined by '|'. The reply has two
        // fields: "1" or "0", then a message.
        return replyFields(
            get("api/reg.asp?str=" + requestCipher({name, password, telephone, machineA}, '|')));
    }

    std::string loginCipher(const std::string& user, const std::string& password,
                            const std::string& machine, const std::string& token = loginToken)
    {
        // The token comes first in a login cipher, then user, password and machine. The start-page
        // tests reuse this same cipher as their parameter.
        return requestCipher({token, user, password, machine}, '|');
    }

    std::vector<std::string> login(const std::string& user, const std::string& password,
                                   const std::string& machine = machineA,
                                   const std::string& token = loginToken)
    {
        return replyFields(get("api/login.asp?str=" + loginCipher(user, password, machine, token)));
    }

    std::vector<std::string> retrieve(const std::string& telephone,
                                      const std::string& token = loginToken)
    {
        // Retrieval sends token, telephone and machine. Its reply has four fields, with the echoed
        // token in field 1 and the message in field 3.
        return replyFields(
            get("api/getp.asp?str=" + requestCipher({token, telephone, machineA}, '|')));
    }

    // What the reply to an online (flag "1") or offline ("0") report decrypts to.
    std::string report(const std::string& flag, const std::string& user,
                       const std::string& machine = machineA)
    {
        // Reports use their own eight-character token and join fields with ',' rather than '|'.
        // reportWord reads the reply with this same token, so the two must match.
        const std::string token = "Ab12Cd34";
        return reportWord(
            get("api/online.asp?str=" + requestCipher({token, flag, user, machine}, ',')), token);
    }

    // Every API call expects status 200, even for refusals: success or refusal is carried in the
    // decrypted fields, not in the status.
    std::string get(const std::string& pathAndQuery)
    {
        auto response = service.get(pathAndQuery);
        EXPECT_EQ(response.status, 200) << pathAndQuery;
        return response.body;
    }

    TempFolder folder;
    RunningService service{folder.path()};
};

TEST_F(ServiceApiTest, SignUpThenLoginRepliesWithTheTokenAndTheLoginProof)
{
    // A new account does not log itself in; the message asks the user to log in with it.
    auto reg = signUp("alice", "secret12");
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[0], "1");
    EXPECT_EQ(reg[1], "注册成功,请使用新账号登录");

    auto reply = login("alice", "secret12");
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply[1], loginToken);
    // A successful login is shown by field 2: loginProof encrypted under the client's own token,
    // so it differs for every token.
    EXPECT_EQ(reply[2], encryptText(loginProof, loginToken));
}

TEST_F(ServiceApiTest, TheDemoAccountExistsFromTheStart)
{
    auto reply = login(Service::kDemoName, Service::kDemoPassword);
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(reply[2], encryptText(loginProof, loginToken));
}

// A refusal has four fields, with the message in field 3. Case matters for both name ("Alice") and
// password ("SECRET12"), and an empty password is refused like any other wrong one.
TEST_F(ServiceApiTest, WrongPasswordAndUnknownNameGetTheSameRefusal)
{
    signUp("alice", "secret12");
    struct Case {
        std::string user, password;
    };
    for (const auto& c : {Case{"alice", "secret13"}, Case{"alice", "SECRET12"}, Case{"alice", ""},
                          Case{"Alice", "secret12"}, Case{"nobody", "x"}}) {
        auto reply = login(c.user, c.password);
        ASSERT_EQ(reply.size(), 4u) << c.user << " / " << c.password;
        EXPECT_EQ(reply[1], loginToken);
        EXPECT_NE(reply[2], encryptText(loginProof, loginToken));
        EXPECT_EQ(reply[3], "用户名或密码错误");
    }
}

TEST_F(ServiceApiTest, SignUpDeclinesWithAMessageTheUserCanActOn)
{
    signUp("alice", "secret12");
    struct Case {
        std::string name, password, telephone, message;
    };
    // Going by the accepted limits at 206 (five such characters count as 10, one as 2), a name
    // must be 2 to 10 units: "a" is 1, "abcdefghijk" is 11 and six characters are 12. A password
    // must be 6 to 16 characters, and a telephone 7 to 11 digits with no letters.
    const std::vector<Case> cases = {
        {"alice", "another1", "", "该用户名已被注册,请换一个用户名"},
        {"a", "secret12", "", "请正确填写姓名,长度为2-5个汉字"},
        {"abcdefghijk", "secret12", "", "请正确填写姓名,长度为2-5个汉字"},
        {"张王李赵刘陈", "secret12", "", "请正确填写姓名,长度为2-5个汉字"},
        {"bob,jr", "secret12", "", "姓名不能包含竖线、逗号或控制字符"},
        {"bob\tx", "secret12", "", "姓名不能包含竖线、逗号或控制字符"},
        {"bobby", "12345", "", "请正确填写密码,长度为6-16个字符"},
        {"bobby", "12345678901234567", "", "请正确填写密码,长度为6-16个字符"},
        {"bobby", "secret12", "12345", "请正确填写电话号码,长度为7-11个数字"},
        {"bobby", "secret12", "1380013800a", "请正确填写电话号码,长度为7-11个数字"},
    };
    // The bobby rows fail only on password or telephone. The login after the loop therefore shows
    // that a refusal at any check stores nothing.
    for (const auto& c : cases) {
        auto reply = signUp(c.name, c.password, c.telephone);
        ASSERT_EQ(reply.size(), 2u) << c.name;
        EXPECT_EQ(reply[0], "0") << c.name;
        EXPECT_EQ(reply[1], c.message) << c.name;
    }
    // None of them made an account.
    EXPECT_EQ(login("bobby", "secret12")[3], "用户名或密码错误");
}

TEST_F(ServiceApiTest, SignUpAcceptsTheLimitsOfTheClientsChecks)
{
    // Both ends of each range are accepted. alice signed up with an empty telephone, so the
    // telephone is optional.
    EXPECT_EQ(signUp("张王李赵刘", "123456")[0], "1");    // 10 bytes, 6 bytes
    EXPECT_EQ(signUp("张", "1234567890123456")[0], "1");  // 2 bytes, 16 bytes
    EXPECT_EQ(signUp("carol", "secret12", "13912345678")[0], "1");
    // Logging in with the shortest accepted name shows the name was stored as sent, not only let
    // through.
    EXPECT_EQ(login("张王李赵刘", "123456")[2], encryptText(loginProof, loginToken));
}

TEST_F(ServiceApiTest, RetrievalAnswersAlikeForKnownAndUnknownNumbersAndNeverWithAPassword)
{
    // Both numbers end in 8000; only the demo account has the first.
    auto known = retrieve(Service::kDemoTelephone);
    // Known and unknown numbers get the same message, and it contains 8000, a tail both share. The
    // reply therefore cannot tell which number has an account.
    auto unknown = retrieve("13900138000");
    ASSERT_EQ(known.size(), 4u);
    ASSERT_EQ(unknown.size(), 4u);
    EXPECT_EQ(known[1], loginToken);
    EXPECT_EQ(known[3], unknown[3]);
    EXPECT_NE(known[3].find("8000"), std::string::npos);
    for (const auto& field : known)
        EXPECT_EQ(field.find(Service::kDemoPassword), std::string::npos);

    // A number that is not 7 to 11 digits gets the sign-up telephone message, still under the
    // echoed token.
    auto malformed = retrieve("abcdefg");
    ASSERT_EQ(malformed.size(), 4u);
    EXPECT_EQ(malformed[1], loginToken);
    EXPECT_EQ(malformed[3], "请正确填写电话号码,长度为7-11个数字");
}

// An acknowledgement needs a session that login made for this user on this machine. An offline
// report closes it and is itself acknowledged. A second offline report has nothing left to close.
TEST_F(ServiceApiTest, OnlineReportsAreAcknowledgedOnlyWhileTheSessionLives)
{
    EXPECT_NE(report("1", Service::kDemoName), onlineAck);  // not logged in yet
    login(Service::kDemoName, Service::kDemoPassword);
    EXPECT_EQ(report("1", Service::kDemoName), onlineAck);
    EXPECT_EQ(report("1", Service::kDemoName), onlineAck);
    EXPECT_NE(report("1", Service::kDemoName, machineB), onlineAck);  // other machine
    EXPECT_NE(report("1", "alice"), onlineAck);                      // other user

    EXPECT_EQ(report("0", Service::kDemoName), onlineAck);  // offline closes it
    EXPECT_NE(report("1", Service::kDemoName), onlineAck);
    EXPECT_NE(report("0", Service::kDemoName), onlineAck);
}

// There is one session per user: a login from machineB under another token replaces the session
// from machineA.
TEST_F(ServiceApiTest, ANewerLoginFromAnotherMachineEndsTheOlderSession)
{
    login(Service::kDemoName, Service::kDemoPassword, machineA);
    ASSERT_EQ(report("1", Service::kDemoName, machineA), onlineAck);
    login(Service::kDemoName, Service::kDemoPassword, machineB, "Tok6543210");
    EXPECT_NE(report("1", Service::kDemoName, machineA), onlineAck);
    EXPECT_EQ(report("1", Service::kDemoName, machineB), onlineAck);
}

// Only an accepted login replaces a session; a wrong password from another machine changes
// nothing.
TEST_F(ServiceApiTest, ARefusedLoginLeavesTheLiveSessionAlone)
{
    login(Service::kDemoName, Service::kDemoPassword, machineA);
    login(Service::kDemoName, "wrong-password", machineB);
    EXPECT_EQ(report("1", Service::kDemoName, machineA), onlineAck);
}

// The idle limit lies between 119 and 121 advanced seconds. Each acknowledged report resets it, so
// two gaps of 119 seconds (238 in all) keep the session alive. After a gap of 121 seconds it ends,
// and later reports do not revive it.
TEST_F(ServiceApiTest, ASessionWithoutReportsForLongerThanTheIdleLimitEnds)
{
    login(Service::kDemoName, Service::kDemoPassword);
    service.advance(119);
    ASSERT_EQ(report("1", Service::kDemoName), onlineAck);  // refreshed
    service.advance(119);
    ASSERT_EQ(report("1", Service::kDemoName), onlineAck);
    service.advance(121);
    EXPECT_NE(report("1", Service::kDemoName), onlineAck);
    EXPECT_NE(report("1", Service::kDemoName), onlineAck);  // stays ended
}

// The start page finds the session from the login cipher itself. Each of < > ' & " is replaced by
// its entity, and the raw name must appear nowhere on the page.
TEST_F(ServiceApiTest, TheStartPageShowsTheUserOfItsLoginEscaped)
{
    const std::string name = "<b>'&\"x";
    ASSERT_EQ(signUp(name, "secret12")[0], "1");
    std::string cipher = loginCipher(name, "secret12", machineA);
    ASSERT_EQ(replyFields(get("api/login.asp?str=" + cipher))[1], loginToken);

    std::string page = get("form/index.asp?str=" + cipher);
    EXPECT_NE(page.find("欢迎您，<strong>&lt;b&gt;&#39;&amp;&quot;x</strong>"), std::string::npos);
    EXPECT_EQ(page.find(name), std::string::npos);

    // Another token, or the session ended: the page says the user is not logged in.
    std::string other =
        get("form/index.asp?str=" + loginCipher(name, "secret12", machineA, "Zz98765432"));
    // The credentials are right, but the token differs from the session's, so the page treats the
    // user as logged out.
    EXPECT_NE(other.find("您尚未登录"), std::string::npos);
    // The offline report ends the session, so even the original cipher now shows the logged-out
    // page.
    report("0", name);
    EXPECT_NE(get("form/index.asp?str=" + cipher).find("您尚未登录"), std::string::npos);
}

TEST_F(ServiceApiTest, ConcurrentClientsEachKeepTheirOwnSession)
{
    constexpr int clients = 8;
    std::vector<std::thread> threads;
    std::vector<int> acknowledged(clients, 0);
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([this, i, &acknowledged] {
            std::string name = "user" + std::to_string(i);
            // The machine id keeps at most the first 30 characters of machineA and appends 10 to
            // 17. The eight clients therefore differ in both machine and name.
            std::string machine = std::string(machineA).substr(0, 30) + std::to_string(10 + i);
            signUp(name, "secret12");
            login(name, "secret12", machine);
            for (int k = 0; k < 5; ++k)
                acknowledged[i] += report("1", name, machine) == onlineAck;
        });
    }
    // Each thread writes only acknowledged[i], so the counts need no lock. Joining every thread
    // before reading makes their writes visible.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < clients; ++i)
        EXPECT_EQ(acknowledged[i], 5) << "client " << i;
}

}  // namespace
}  // namespace quendrix::service
