// The front against what a review tried from loopback addresses: request lines that two
// readers could read apart, to slip past the throttle; ranges and compression asked for by the
// client; held requests that pile up or are left behind; silent connections from many
// addresses of 127/8; guesses at one account from an address that others share.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

std::string loginQuery(const std::string& user, const std::string& password)
{
    return "str=" + requestCipher({token10, user, password, machineA}, '|');
}

bool loginAccepted(const std::string& body)
{
    auto fields = replyFields(body);
    return fields.size() >= 3 && fields[2] == encryptText(loginProof, token10);
}

bool loginRefused(const std::string& body)
{
    auto fields = replyFields(body);
    return fields.size() == 4 && fields[0] == "0" && fields[1] == token10 && !fields[3].empty();
}

struct Answer {
    std::string head;
    std::string body;
};

// Sends the bytes as they are and splits what comes back; empty when nothing came within
// the limit.
std::optional<Answer> exchange(const std::string& from, int port, const std::string& bytes,
                               std::chrono::milliseconds limit = 10s)
{
    RawConnection connection(from, port);
    connection.send(bytes);
    auto reply = connection.readUntilClosed(limit);
    if (!reply)
        return std::nullopt;
    auto end = reply->find("\r\n\r\n");
    if (end == std::string::npos)
        return Answer{*reply, {}};
    return Answer{reply->substr(0, end + 2), reply->substr(end + 4)};
}

std::string headerValue(const std::string& head, const std::string& name)
{
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

struct Spelling {
    const char* what;
    std::string requestLine;
};

void PrintTo(const Spelling& spelling, std::ostream* out)
{
    *out << spelling.what;
}

std::string safeName(const char* what)
{
    std::string name;
    for (char c : std::string(what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<Spelling> spellings()
{
    const std::string login = "/api/login.asp?" + loginQuery(Service::kDemoName, "wrong-pass");
    const std::string signUp =
        "/api/reg.asp?str=" + requestCipher({"spelt01", "secret12", "", machineA}, '|');
    return {
        {"tab before the target", "GET \t" + login + " HTTP/1.1"},
        {"tab after the path",
         "GET /api/login.asp\t?" + loginQuery(Service::kDemoName, "x1234567") + " HTTP/1.1"},
        {"leading space", " GET " + login + " HTTP/1.1"},
        {"u escape after the path",
         "GET /api/login.asp%uD800?" + loginQuery(Service::kDemoName, "wrong-pass") + " HTTP/1.1"},
        {"u escape in the path",
         "GET /api/%u006Cogin.asp?" + loginQuery(Service::kDemoName, "wrong-pass") + " HTTP/1.1"},
        {"two spaces", "GET  " + login + " HTTP/1.1"},
        {"space at the end", "GET " + login + " HTTP/1.1 "},
        {"tab before the version", "GET " + login + "\tHTTP/1.1"},
        {"control byte in the target", "GET " + login + "\x01 HTTP/1.1"},
        {"lower case version", "GET " + login + " http/1.1"},
        {"absolute form", "GET http://127.0.0.1" + login + " HTTP/1.1"},
        {"sign up after a tab", "GET \t" + signUp + " HTTP/1.1"},
    };
}

class ServiceRequestLineTest : public ::testing::TestWithParam<Spelling> {};

// Once an address is past its allowance, no other spelling of a guess is answered as one:
// each is refused whole.
TEST_P(ServiceRequestLineTest, AnyOtherSpellingIsRefusedAndAnsweredAsNoLogin)
{
    TempFolder folder;
    RunningService service(folder.path(), false, [](ServiceSettings& s) {
        s.loginFailures = {1, std::chrono::seconds(60)};
        s.signUps = {0, std::chrono::seconds(60)};
    });
    auto first = rawGet("127.0.0.2", service.port(),
                        "api/login.asp?" + loginQuery(Service::kDemoName, "wrong-pass"));
    ASSERT_TRUE(loginRefused(first.body));
    auto answer = exchange("127.0.0.2", service.port(),
                           GetParam().requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->head.substr(0, 12), "HTTP/1.1 400");
    EXPECT_TRUE(answer->body.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceRequestLineTest, ::testing::ValuesIn(spellings()),
                         [](const auto& info) { return safeName(info.param.what); });

struct Asked {
    const char* what;
    std::string header;
};

void PrintTo(const Asked& asked, std::ostream* out)
{
    *out << asked.what;
}

std::vector<Asked> askedForms()
{
    std::string manyRanges = "Range: bytes=";
    for (int i = 0; i < 4000; ++i)
        manyRanges += i ? ",-" : "-";
    return {
        {"four thousand empty ranges", manyRanges},
        {"one range", "Range: bytes=0-10"},
        {"two ranges", "Range: bytes=0-10,20-30"},
        {"a suffix range", "Range: bytes=-100"},
        {"brotli", "Accept-Encoding: br"},
        {"every encoding", "Accept-Encoding: gzip, deflate, br, zstd"},
    };
}

class ServiceAnswerFormTest : public ::testing::TestWithParam<Asked> {};

// The answer is the whole page as it is, whatever the client asks for.
TEST_P(ServiceAnswerFormTest, TheAnswerIsTheWholePageUncompressed)
{
    TempFolder folder;
    RunningService service(folder.path());
    const std::string request = " /form/main_1.asp?co=3 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    auto plain = exchange("127.0.0.1", service.port(), "GET" + request + "\r\n");
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->head.substr(0, 12), "HTTP/1.1 200");
    ASSERT_GT(plain->body.size(), 1000u);
    for (const char* method : {"GET", "HEAD"}) {
        auto asked = exchange("127.0.0.1", service.port(),
                              method + request + GetParam().header + "\r\n\r\n");
        ASSERT_TRUE(asked) << method;
        EXPECT_EQ(asked->head.substr(0, 12), "HTTP/1.1 200") << method;
        EXPECT_EQ(headerValue(asked->head, "Content-Length"), std::to_string(plain->body.size()))
            << method;
        EXPECT_EQ(headerValue(asked->head, "Content-Encoding"), "") << method;
        EXPECT_EQ(headerValue(asked->head, "Content-Range"), "") << method;
        EXPECT_EQ(headerValue(asked->head, "Content-Type"), "text/html; charset=utf-8") << method;
        EXPECT_EQ(asked->body, std::string(method) == "GET" ? plain->body : "") << method;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceAnswerFormTest, ::testing::ValuesIn(askedForms()),
                         [](const auto& info) { return safeName(info.param.what); });

// Waits, up to the limit, until the check holds.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 10s)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Opens the connections from the address, then sends each a page request: whether every one
// was answered with the page.
bool pagesAnsweredTogether(const std::string& from, int port, int count)
{
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < count; ++i)
        connections.push_back(std::make_unique<RawConnection>(from, port));
    for (auto& c : connections)
        c->send("GET /form/main.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool all = true;
    for (auto& c : connections) {
        auto reply = c->readUntilClosed(10s);
        all = all && reply && reply->substr(0, 12) == "HTTP/1.1 200";
    }
    return all;
}

// Sends three guesses at once from the address, which is past its allowance: two are held,
// the third gets the protocol's refusal at once. Returns the held two.
std::vector<std::unique_ptr<RawConnection>> holdTwo(const std::string& from, int port,
                                                    const std::string& login, int owner = -1)
{
    std::vector<std::unique_ptr<RawConnection>> guesses;
    for (int i = 0; i < 3; ++i) {
        guesses.push_back(std::make_unique<RawConnection>(from, port, owner));
        guesses.back()->send("GET /" + login + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // Far below the allowance's interval in the tests, after which a held one is answered.
    std::unique_ptr<RawConnection> refused;
    auto start = std::chrono::steady_clock::now();
    while (!refused && std::chrono::steady_clock::now() - start < 10s) {
        for (auto& guess : guesses) {
            if (guess && guess->heardFrom())
                refused = std::move(guess);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(refused) << "all three are held";
    if (!refused)
        return {};
    auto reply = refused->readUntilClosed(5s);
    EXPECT_TRUE(reply && reply->substr(0, 12) == "HTTP/1.1 200");
    auto body = reply ? reply->substr(reply->find("\r\n\r\n") + 4) : "";
    EXPECT_TRUE(loginRefused(body));
    // Refused because the hold is full, not a password tried after a turn.
    if (loginRefused(body)) {
        EXPECT_EQ(replyFields(body)[3], "登录尝试过于频繁,请稍后再试");
    }
    std::vector<std::unique_ptr<RawConnection>> held;
    for (auto& guess : guesses) {
        if (guess) {
            EXPECT_FALSE(guess->heardFrom());
            held.push_back(std::move(guess));
        }
    }
    return held;
}

TEST(ServiceHeldRequests, TwoWaitPerAddressAMoreIsRefusedAtOnceAndAClosedOneFreesItsPlace)
{
    TempFolder folder;
    RunningService service(folder.path(), false, [](ServiceSettings& s) {
        s.loginFailures = {1, std::chrono::seconds(30)};
        s.limits.maxConnectionsPerPeer = 4;
    });
    const std::string login = "api/login.asp?" + loginQuery(Service::kDemoName, "wrong-pass");
    ASSERT_TRUE(loginRefused(rawGet("127.0.0.2", service.port(), login).body));
    auto held = holdTwo("127.0.0.2", service.port(), login);
    ASSERT_EQ(held.size(), 2u);
    // Their clients go: the address has its four connections again.
    held.clear();
    EXPECT_TRUE(eventually([&] { return pagesAnsweredTogether("127.0.0.2", service.port(), 4); }));
}

TEST(ServiceHeldRequests, HeldRequestsDoNotCountInTheTotal)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root to stand for other local users";
    TempFolder folder;
    RunningService service(folder.path(), false, [](ServiceSettings& s) {
        s.loginFailures = {1, std::chrono::seconds(30)};
        s.limits.maxConnections = 4;
    });
    const std::string login = "api/login.asp?" + loginQuery(Service::kDemoName, "wrong-pass");
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int owner : {kOtherUser, kThirdUser}) {
        ASSERT_TRUE(loginRefused(rawGet("127.0.0.2", service.port(), login, owner).body));
        for (auto& c : holdTwo("127.0.0.2", service.port(), login, owner))
            held.push_back(std::move(c));
    }
    ASSERT_EQ(held.size(), 4u);
    // Four are held; four more connections of the test's own user are all answered.
    EXPECT_TRUE(pagesAnsweredTogether("127.0.0.4", service.port(), 4));
    for (auto& c : held)
        EXPECT_FALSE(c->heardFrom());
}

// An office behind one address: a neighbour's guesses at one account leave the others'
// logins as quick as ever.
TEST(ServiceHeldRequests, GuessesAtOneAccountDoNotHoldAnotherLoginFromTheSameAddress)
{
    TempFolder folder;
    RunningService service(folder.path());
    const std::string guess = "GET /api/login.asp?" + loginQuery("neighbour", "guess-123") +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    constexpr std::size_t guesses = 50;
    std::vector<std::unique_ptr<RawConnection>> guessing;
    for (std::size_t i = 0; i < guesses; ++i) {
        guessing.push_back(std::make_unique<RawConnection>("127.0.0.2", service.port()));
        guessing.back()->send(guess);
    }
    auto refusals = [&] {
        std::size_t count = 0;
        for (const auto& line : service.log())
            count += line.find("login: refused for user 'neighbour'") != std::string::npos;
        return count;
    };
    // Each guess checked and refused, whether at once or after waiting.
    ASSERT_TRUE(eventually([&] { return refusals() >= 10; }, 60s));
    ASSERT_TRUE(eventually(
        [&] {
            std::size_t answered = 0;
            for (auto& c : guessing)
                answered += c->heardFrom();
            return answered + 2 >= guesses;
        },
        60s));
    // The client gives up at 5 s; a login held behind the guesses would wait tens of seconds.
    std::vector<std::chrono::milliseconds> times;
    for (int round = 0; round < 7; ++round) {
        auto answer = rawGet("127.0.0.2", service.port(),
                             "api/login.asp?" + loginQuery(Service::kDemoName, Service::kDemoPassword));
        EXPECT_TRUE(loginAccepted(answer.body)) << round << " " << answer.statusLine;
        times.push_back(answer.took);
    }
    EXPECT_LT(median(times), 4s);
}

// Silent connections of eight other users, each reopened as soon as it is dropped, fill the
// total, and logins of the test's own user still come through.
TEST(ServiceConnectionCaps, SilentConnectionsOfManyOtherUsersLeaveRoomForALogin)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root to stand for other local users";
    TempFolder folder;
    constexpr int addresses = 8;
    constexpr int perAddress = 8;
    RunningService service(folder.path(), false, [](ServiceSettings& s) {
        s.limits.maxConnections = addresses * perAddress;
        s.limits.maxConnectionsPerPeer = perAddress;
    });
    std::vector<std::unique_ptr<RawConnection>> silent(addresses * perAddress);
    auto from = [](std::size_t i) { return "127.0.0." + std::to_string(2 + i / perAddress); };
    auto owner = [](std::size_t i) { return kOtherUser + 20 + static_cast<int>(i / perAddress); };
    for (std::size_t i = 0; i < silent.size(); ++i)
        silent[i] = std::make_unique<RawConnection>(from(i), service.port(), owner(i));
    std::atomic<bool> done{false};
    std::atomic<int> reopened{0};
    std::thread attacker([&] {
        while (!done) {
            for (std::size_t i = 0; i < silent.size() && !done; ++i) {
                if (!silent[i]->heardFrom())
                    continue;
                silent[i] = std::make_unique<RawConnection>(from(i), service.port(), owner(i));
                ++reopened;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    int accepted = 0;
    constexpr int logins = 20;
    for (int i = 0; i < logins; ++i) {
        auto answer =
            rawGet("127.0.0.1", service.port(),
                   "api/login.asp?" + loginQuery(Service::kDemoName, Service::kDemoPassword));
        accepted += loginAccepted(answer.body);
    }
    done = true;
    attacker.join();
    EXPECT_EQ(accepted, logins);
    // Each login took the place of a silent connection, which came back.
    EXPECT_GE(reopened, logins / 2);
}

}  // namespace
}  // namespace quendrix::service
