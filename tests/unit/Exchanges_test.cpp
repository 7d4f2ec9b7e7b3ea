// The exchanges and page URLs against a loopback service: what is sent, what replies give.
#include "protocol/Exchanges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "OutcomeNames.h"

namespace quendrix {

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

std::string cipher(const std::string& text)
{
    return encryptText(text, appkey);
}

// Lowers ASCII letters; the cast to unsigned char keeps bytes above 127, such as those in UTF-8
// text, from reaching tolower as negative values.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One reply body and what handling it must give; message stays empty where the outcome carries
// none.
struct ReplyCase {
    const char* name;
    std::string body;
    Outcome outcome;
    std::string message;
};

// Ten letters and digits, the same shape the fixture tests expect of the tokens loginquery makes.
const std::string token = "Tk3n0Abc9Z";
// The proof that a granting login reply carries: loginProof enciphered under the request's token.
const std::string proof = encryptText(loginProof, token);

TEST(LoginReply, OutcomeOfEveryKindOfBody)
{
    // A login reply's fields are any first field, the echoed token, the proof, and an optional
    // message.
    const std::string granted = cipher("0|" + token + "|" + proof + "|欢迎");
    // As the table fixes it: the first field is never checked; a token other than the request's
    // gives unverified whatever the field count; with the right token, three fields grant only on
    // the exact proof, and a refusal needs a fourth field. The cipher text's hex digits may be
    // either case, but the decrypted token and proof may not.
    const ReplyCase cases[] = {
        {"granted", granted, Outcome::accepted, ""},
        {"granted without a message", cipher("0|" + token + "|" + proof), Outcome::accepted, ""},
        {"granted with extra fields", cipher("x|" + token + "|" + proof + "|m|5|6"),
         Outcome::accepted, ""},
        {"lower-case cipher text", lower(granted), Outcome::accepted, ""},
        {"surrounded by white space", " \r\n\t" + granted + "\r\n \x01", Outcome::accepted, ""},
        {"wrong proof", cipher("0|" + token + "|wrong|用户名或密码错误"), Outcome::refused,
         "用户名或密码错误"},
        {"proof in lower case", cipher("0|" + token + "|" + lower(proof) + "|小写"),
         Outcome::refused, "小写"},
        {"empty proof and message", cipher("0|" + token + "||"), Outcome::refused, ""},
        {"refused with extra fields", cipher("0|" + token + "|no|m|x"), Outcome::refused, "m"},
        {"another token", cipher("0|Tk3n0Abc9Y|" + proof + "|m"), Outcome::unverified, ""},
        {"token in another case", cipher("0|" + lower(token) + "|" + proof), Outcome::unverified,
         ""},
        {"another token, nothing after", cipher("0|x"), Outcome::unverified, ""},
        {"token but two fields", cipher("0|" + token), Outcome::failed, ""},
        {"wrong proof without message", cipher("0|" + token + "|wrong"), Outcome::failed, ""},
        {"one field", cipher(token), Outcome::failed, ""},
        {"empty text", cipher(""), Outcome::failed, ""},
        {"not cipher text", "<html>Server Error</html>", Outcome::failed, ""},
        {"space inside", granted.substr(0, 32) + " " + granted.substr(32), Outcome::failed, ""},
        {"empty body", "", Outcome::noreply, ""},
        {"white space only", " \r\n\t\v\x1f \x01", Outcome::noreply, ""},
    };
    for (const ReplyCase& c : cases) {
        const LoginReply reply = handleLoginReply(c.body, token);
        EXPECT_EQ(reply.outcome, c.outcome) << c.name;
        EXPECT_EQ(reply.message, c.message) << c.name;
        // Every case, refused and failed ones included, must hand back the request's token
        // unchanged.
        EXPECT_EQ(reply.token, token) << c.name;
    }
}

TEST(RegReply, OutcomeOfEveryKindOfBody)
{
    // A sign-up reply has no token, and only a first field of exactly "1" is accepted: " 1" and
    // "01" are declined, and a status with no second field fails.
    const ReplyCase cases[] = {
        {"status 1", cipher("1|注册成功"), Outcome::accepted, "注册成功"},
        {"status 1, empty message", cipher("1|"), Outcome::accepted, ""},
        {"extra fields", cipher("1|注册成功|x|y"), Outcome::accepted, "注册成功"},
        {"surrounded by white space", "\n  " + cipher("1|ok") + " \r\n", Outcome::accepted, "ok"},
        {"status 0", cipher("0|用户名已存在"), Outcome::declined, "用户名已存在"},
        {"status 2", cipher("2|later"), Outcome::declined, "later"},
        {"status with a space", cipher(" 1|x"), Outcome::declined, "x"},
        {"status 01", cipher("01|x"), Outcome::declined, "x"},
        {"status 1 alone", cipher("1"), Outcome::failed, ""},
        {"status 0 alone", cipher("0"), Outcome::failed, ""},
        {"empty text", cipher(""), Outcome::failed, ""},
        {"not cipher text", "not found", Outcome::failed, ""},
        {"empty body", "", Outcome::noreply, ""},
        {"white space only", "\r\n", Outcome::noreply, ""},
    };
    for (const ReplyCase& c : cases) {
        const Reply reply = handleRegReply(c.body);
        EXPECT_EQ(reply.outcome, c.outcome) << c.name;
        EXPECT_EQ(reply.message, c.message) << c.name;
    }
}

TEST(GetpReply, OutcomeOfEveryKindOfBody)
{
    // Retrieval checks the echoed token, ignores the first and third fields, and needs four fields
    // once the token matches, with the message taken from the fourth.
    const ReplyCase cases[] = {
        {"answered", cipher("0|" + token + "|x|密码已发送"), Outcome::answered, "密码已发送"},
        {"answered, extra fields", cipher("a|" + token + "|b|m|e"), Outcome::answered, "m"},
        {"answered, empty message", cipher("|" + token + "||"), Outcome::answered, ""},
        {"surrounded by white space", "\t" + cipher("0|" + token + "|x|m") + "\n",
         Outcome::answered, "m"},
        {"another token", cipher("0|other|x|m"), Outcome::unverified, ""},
        {"another token, nothing after", cipher("0|other"), Outcome::unverified, ""},
        {"token, three fields", cipher("0|" + token + "|x"), Outcome::failed, ""},
        {"token, two fields", cipher("0|" + token), Outcome::failed, ""},
        {"one field", cipher("0"), Outcome::failed, ""},
        {"not cipher text", "Gateway Timeout", Outcome::failed, ""},
        {"empty body", "", Outcome::noreply, ""},
        {"white space only", "   ", Outcome::noreply, ""},
    };
    for (const ReplyCase& c : cases) {
        const Reply reply = handleGetpReply(c.body, token);
        EXPECT_EQ(reply.outcome, c.outcome) << c.name;
        EXPECT_EQ(reply.message, c.message) << c.name;
    }
}

TEST(OnlineReply, DecryptsTheBodyExactlyAsReceivedUnderTheReportToken)
{
    const std::string reportToken = "aB3dE6gH";
    const std::string ack = encryptText(onlineAck, reportToken);
    // The empty body decrypts to a text that depends on the key alone; here it is not the word.
    ASSERT_NE(decryptText("", reportToken), onlineAck);
    // This body is not trimmed like the others: a trailing LF is tolerated, but CR LF or a leading
    // space fails. Any readable body that decrypts to something other than the exact word under
    // the report token is unacknowledged.
    const struct {
        const char* name;
        std::string body;
        Outcome outcome;
    } cases[] = {
        {"the word", ack, Outcome::acknowledged},
        {"the word, lower-case digits", lower(ack), Outcome::acknowledged},
        {"followed by LF", ack + "\n", Outcome::acknowledged},
        {"followed by CR LF", ack + "\r\n", Outcome::failed},
        {"preceded by a space", " " + ack, Outcome::failed},
        {"empty body", "", Outcome::unacknowledged},
        {"another word", encryptText("DEAD", reportToken), Outcome::unacknowledged},
        {"the word and a space", encryptText(std::string(onlineAck) + " ", reportToken),
         Outcome::unacknowledged},
        {"the word in lower case", encryptText(lower(onlineAck), reportToken),
         Outcome::unacknowledged},
        {"under the shared key", cipher(onlineAck), Outcome::unacknowledged},
        {"under another token", encryptText(onlineAck, "aB3dE6gX"), Outcome::unacknowledged},
        {"not cipher text", "<html></html>", Outcome::failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handleOnlineReply(c.body, reportToken), c.outcome) << c.name;
}

TEST(TrimReply, RemovesBytesUpTo32AtBothEndsOnly)
{
    // Bytes 0 through 32 are removed at both ends while the inner space stays; the length of 11
    // keeps the leading NUL in the string.
    EXPECT_EQ(trimReply(std::string("\0\x01 \t\r\nA B\x20\x1f", 11)), "A B");
    // 0x7F is above 32, so it stays at both ends.
    EXPECT_EQ(trimReply("\x7f"
                        "A\x7f"),
              "\x7f"
              "A\x7f");
    // A multi-byte sequence whose bytes are all above 32 is kept as it is.
    EXPECT_EQ(trimReply("\xe3\x80\x80"
                        "A"),
              "\xe3\x80\x80"
              "A");
    // A reply made only of such bytes trims to empty.
    EXPECT_EQ(trimReply(" \n "), "");
}

// A stand-in for the service: decrypts each request, keeps its fields and answers as the
// service does, unless a test sets another reply.
class StandIn {
public:
    struct Seen {
        std::string path;
        std::string str;  // the query parameter as it came over the wire
        std::vector<std::string> fields;
    };

    StandIn()
    {
        // The regex captures the word between /api/ and .asp, and that word picks both the
        // separator and the canned reply.
        m_server.Get(R"(/api/(\w+)\.asp)",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         // The parameter is cut from the raw target, so seen().str holds the
                         // cipher text exactly as the client sent it.
                         const std::string str = rawParameter(request.target);
                         const std::string kind = request.matches[1];
                         std::vector<std::string> fields;
                         // Online reports are split on ',' and all other requests on '|'; a
                         // request joined with the other separator would show up with the wrong
                         // field count.
                         if (kind == "online") {
                             fields = splitstr(decryptText(str, appkey), ",");
                         } else {
                             fields = splitstr(decryptText(str, appkey), "|");
                         }
                         // The test thread reads m_seen and sets m_reply, so one mutex guards
                         // both; the request is recorded even when an override answers it.
                         std::lock_guard lock(m_mutex);
                         m_seen.push_back({request.path, str, fields});
                         if (m_reply) {
                             response.set_content(m_reply(fields), "text/html");
                             return;
                         }
                         response.set_content(serviceReply(kind, fields), "text/html");
                     });
        // Binding to a free loopback port first makes base() known before the listening thread
        // starts.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits up to about 5 s (5000 × 1 ms) for the server to run, so a test's first request
        // does not race the start-up.
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(1ms);
    }
    ~StandIn()
    {
        // stop() must come before join(), because the thread stays in listen_after_bind until the
        // server stops.
        m_server.stop();
        m_thread.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    void replyWith(std::function<std::string(const std::vector<std::string>&)> reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }

    // The password that the canned login accepts; it equals the fixture's curpass.
    std::string password = "secret 1";

private:
    static std::string rawParameter(const std::string& target)
    {
        // Everything after the first "?str=" is taken, including any later '&'; a target without
        // it gives an empty parameter.
        const std::size_t at = target.find("?str=");
        return at == std::string::npos ? std::string() : target.substr(at + 5);
    }

    std::string serviceReply(const std::string& kind, const std::vector<std::string>& f) const
    {
        // Canned replies need the right field count, 4 for login, sign-up and online and 3 for
        // retrieval; anything else gets "0|bad request" under appkey.
        if (kind == "login" && f.size() == 4) {
            // f[0] is the client's token and f[2] the password: the reply always echoes the token,
            // but the proof is included only when the password matches.
            if (f[2] == password)
                return cipher("0|" + f[0] + "|" + encryptText(loginProof, f[0]) + "|欢迎");
            return cipher("0|" + f[0] + "|no|用户名或密码错误");
        }
        if (kind == "reg" && f.size() == 4)
            return cipher("1|注册成功");
        if (kind == "getp" && f.size() == 3)
            return cipher("0|" + f[0] + "|x|密码已发送到 " + f[1]);
        if (kind == "online" && f.size() == 4)
            return encryptText(onlineAck, f[0]);
        return cipher("0|bad request");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::function<std::string(const std::vector<std::string>&)> m_reply;
};

// The same value as machineA in Wire.h, set as machineid so that tests can check it travels as the
// last field.
const std::string testMachine = "0123456789ABCDEF0123456789ABCDEF";

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        weburl = service.base();
        machineid = testMachine;
        curuser = "张三";
        curpass = "secret 1";
    }
    void TearDown() override
    {
        weburl = kDefaultWeburl;
        machineid.clear();
        curuser.clear();
        curpass.clear();
    }

    StandIn service;
};

TEST_F(Exchange, LoginSendsTokenNamePasswordAndMachine)
{
    const LoginReply reply = loginquery("张三", "secret 1");
    EXPECT_EQ(reply.outcome, Outcome::accepted);
    EXPECT_THAT(reply.token, MatchesRegex("[A-Za-z0-9]{10}"));

    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/login.asp");
    // The request parameter travels as upper-case hexadecimal.
    EXPECT_THAT(seen[0].str, MatchesRegex("[0-9A-F]+"));
    EXPECT_THAT(seen[0].fields, ElementsAre(reply.token, "张三", "secret 1", testMachine));
}

TEST_F(Exchange, LoginRefusedCarriesTheServiceMessage)
{
    const LoginReply reply = loginquery("张三", "wrong");
    EXPECT_EQ(reply.outcome, Outcome::refused);
    EXPECT_EQ(reply.message, "用户名或密码错误");
}

TEST_F(Exchange, TwoLoginsWithTheSameInputSendDifferentCipherTexts)
{
    const LoginReply first = loginquery("张三", "secret 1");
    const LoginReply second = loginquery("张三", "secret 1");
    // Each login draws a new token, so the same name and password still give different plaintext
    // and different cipher text.
    EXPECT_NE(first.token, second.token);
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].str, seen[1].str);
}

TEST_F(Exchange, LoginSendsAVerticalBarInTheInputAsItIs)
{
    loginquery("a|b", "c");
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0].fields, ElementsAre(::testing::_, "a", "b", "c", testMachine));
}

TEST_F(Exchange, StartPageCarriesTheCipherTextOfTheLogin)
{
    const LoginReply reply = loginquery("张三", "secret 1");
    ASSERT_EQ(reply.outcome, Outcome::accepted);
    // The start page reuses the login request's cipher text verbatim as its str parameter.
    EXPECT_EQ(indexurl(reply.token),
              service.base() + "form/index.asp?str=" + service.seen()[0].str);
}

TEST_F(Exchange, SignUpSendsNamePasswordTelephoneAndMachineWithoutToken)
{
    const Reply reply = regquery("李四", "pw 1", "13800138000");
    EXPECT_EQ(reply.outcome, Outcome::accepted);
    EXPECT_EQ(reply.message, "注册成功");
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/reg.asp");
    EXPECT_THAT(seen[0].fields, ElementsAre("李四", "pw 1", "13800138000", testMachine));
}

TEST_F(Exchange, RetrievalSendsTokenTelephoneAndMachine)
{
    const Reply reply = getpquery("13800138000");
    EXPECT_EQ(reply.outcome, Outcome::answered);
    EXPECT_EQ(reply.message, "密码已发送到 13800138000");
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/getp.asp");
    ASSERT_EQ(seen[0].fields.size(), 3u);
    // The retrieval token is ten characters like the login token; ElementsAre then pins the field
    // order with it in first place.
    EXPECT_THAT(seen[0].fields[0], MatchesRegex("[A-Za-z0-9]{10}"));
    EXPECT_THAT(seen[0].fields, ElementsAre(seen[0].fields[0], "13800138000", testMachine));
}

TEST_F(Exchange, OnlineAndOfflineReportsSendTokenFlagUserAndMachine)
{
    EXPECT_EQ(onlinequery(true), Outcome::acknowledged);
    EXPECT_EQ(onlinequery(false), Outcome::acknowledged);
    const auto seen = service.seen();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.path, "/api/online.asp");
        ASSERT_EQ(request.fields.size(), 4u);
        // Report tokens are eight characters long, unlike the ten of login and retrieval.
        EXPECT_THAT(request.fields[0], MatchesRegex("[A-Za-z0-9]{8}"));
    }
    // The flag travels as "1" for online and "0" for offline.
    EXPECT_THAT(seen[0].fields, ElementsAre(seen[0].fields[0], "1", "张三", testMachine));
    EXPECT_THAT(seen[1].fields, ElementsAre(seen[1].fields[0], "0", "张三", testMachine));
}

TEST_F(Exchange, OnlineReplyUnderAnotherKeyIsUnacknowledged)
{
    service.replyWith([](const std::vector<std::string>&) { return cipher(onlineAck); });
    EXPECT_EQ(onlinequery(true), Outcome::unacknowledged);
}

TEST_F(Exchange, OnlineReplyWithCrLfFailsAndWithLfIsAcknowledged)
{
    // The two replies differ only in their line ending: CR LF fails and a lone LF is acknowledged,
    // as in the handleOnlineReply table.
    service.replyWith(
        [](const std::vector<std::string>& f) { return encryptText(onlineAck, f.at(0)) + "\r\n"; });
    EXPECT_EQ(onlinequery(true), Outcome::failed);
    service.replyWith(
        [](const std::vector<std::string>& f) { return encryptText(onlineAck, f.at(0)) + "\n"; });
    EXPECT_EQ(onlinequery(true), Outcome::acknowledged);
}

TEST_F(Exchange, ReplyThatDoesNotEchoTheTokenIsUnverified)
{
    service.replyWith([](const std::vector<std::string>&) {
        // A reply that is consistent for a different token: its proof matches that token, so only
        // the echo check can reject it.
        return cipher("0|SomeOther1|" + encryptText(loginProof, "SomeOther1") + "|m");
    });
    EXPECT_EQ(loginquery("张三", "secret 1").outcome, Outcome::unverified);
    EXPECT_EQ(getpquery("13800138000").outcome, Outcome::unverified);
}

TEST_F(Exchange, WhiteSpaceReplyIsNoReply)
{
    // Three bytes, each at or below 32, so trimming leaves nothing.
    service.replyWith([](const std::vector<std::string>&) { return " \r\n"; });
    EXPECT_EQ(loginquery("张三", "secret 1").outcome, Outcome::noreply);
    EXPECT_EQ(regquery("a", "b", "c").outcome, Outcome::noreply);
    EXPECT_EQ(getpquery("c").outcome, Outcome::noreply);
}

TEST_F(Exchange, ReplyOverOneMebibyteFails)
{
    // Trailing white space would be trimmed away: only the size makes this reply fail.
    service.replyWith([](const std::vector<std::string>& f) {
        // 2u << 20 adds 2 MiB of spaces after a body that would otherwise be answered.
        return cipher("0|" + f.at(0) + "|x|m") + std::string(2u << 20, ' ');
    });
    EXPECT_EQ(getpquery("13800138000").outcome, Outcome::failed);
}

TEST_F(Exchange, EveryExchangeFailsWhenTheServiceIsUnreachable)
{
    // A port nobody listens on: the stand-in's own, once it has stopped.
    {
        // The destructor stops and joins the server at the end of this block, leaving weburl
        // pointing at a closed port.
        StandIn gone;
        weburl = gone.base();
    }
    EXPECT_EQ(loginquery("张三", "secret 1").outcome, Outcome::failed);
    EXPECT_EQ(regquery("a", "b", "c").outcome, Outcome::failed);
    EXPECT_EQ(getpquery("c").outcome, Outcome::failed);
    EXPECT_EQ(onlinequery(true), Outcome::failed);
    EXPECT_EQ(onlinequery(false), Outcome::failed);
}

TEST_F(Exchange, EveryExchangeFailsOnAnErrorStatus)
{
    // No route matches under missing/, so httplib answers with an error status.
    weburl = service.base() + "missing/";
    EXPECT_EQ(loginquery("张三", "secret 1").outcome, Outcome::failed);
    EXPECT_EQ(regquery("a", "b", "c").outcome, Outcome::failed);
    EXPECT_EQ(getpquery("c").outcome, Outcome::failed);
    EXPECT_EQ(onlinequery(true), Outcome::failed);
}

TEST_F(Exchange, ChannelPagesCarryAFreshFiveCharacterToken)
{
    // Channel 0 has a page of its own; channels 1 to 9 add co=n; every URL ends in a
    // five-character sjs token.
    EXPECT_THAT(channelurl(0),
                MatchesRegex(service.base() + "form/main\\.asp\\?sjs=[A-Za-z0-9]{5}"));
    for (int n = 1; n <= 9; ++n)
        EXPECT_THAT(channelurl(n), MatchesRegex(service.base() + "form/main_1\\.asp\\?co=" +
                                                std::to_string(n) + "&sjs=[A-Za-z0-9]{5}"));
    // Twenty calls for one channel must give at least two different URLs, which shows that the
    // token is drawn afresh.
    std::set<std::string> urls;
    for (int i = 0; i < 20; ++i)
        urls.insert(channelurl(3));
    EXPECT_GT(urls.size(), 1u);
    // Numbers outside 0 to 9 throw std::out_of_range on either side.
    EXPECT_THROW(channelurl(10), std::out_of_range);
    EXPECT_THROW(channelurl(-1), std::out_of_range);
}

}  // namespace
}  // namespace quendrix
