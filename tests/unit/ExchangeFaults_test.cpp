// Every exchange against a service that misbehaves on the wire: stalls, garbage, endless
// bodies and headers, broken connections, endless redirects. Each ends within the read
// time-out with the outcome the windows turn into their message, and the body cap keeps the
// memory small whatever the service sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "PeakMemory.h"
#include "RawHttpServer.h"
#include "ServiceConfig.h"
#include "net/HttpClient.h"
#include "protocol/Exchanges.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"
#include "OutcomeNames.h"

namespace quendrix {

namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;
using Conn = RawHttpServer::Connection;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = std::size_t(1) << 20;
constexpr std::size_t GiB = std::size_t(1) << 30;
// What the machine may add to a time-out: scheduling, a sanitizer's slowness.
constexpr auto slack = 10s;

// Bytes a script managed to hand to the kernel before the client hung up.
struct Sent {
    std::atomic<std::size_t> bytes{0};
};

// Sends head, then filler until the client goes away or limit bytes have gone.
RawHttpServer::Script endless(std::string head, std::string filler, std::shared_ptr<Sent> sent,
                              std::size_t limit = GiB)
{
    // Captures by copy, so the script owns head, filler and the shared counter after endless
    // returns.
    return [=](const std::string&, Conn& connection) {
        if (!connection.send(head))
            return false;
        // The block holds whole copies of the filler, 64 KiB or a little more: 4096 copies of a
        // 16-byte filler make exactly 65536 bytes, and 2979 copies of the 22-byte chunk filler
        // make 65538.
        std::string block;
        while (block.size() < 64 * 1024)
            block += filler;
        // Stops at limit or at the first failed send, and counts only blocks that went out; if the
        // head fails to send, no filler is sent at all.
        while (sent->bytes < limit && connection.send(block))
            sent->bytes += block.size();
        return false;
    };
}

RawHttpServer::Script stallAfter(std::string bytes)
{
    return [bytes](const std::string&, Conn& connection) {
        connection.send(bytes);
        // Keeps the connection open and silent, so the exchange can end only through the client's
        // own read time-out or through the server stopping.
        connection.waitForStop(60s);
        return false;
    };
}

RawHttpServer::Script reply(std::string bytes)
{
    return [bytes](const std::string&, Conn& connection) {
        connection.send(bytes);
        return false;
    };
}

// Content-Length counts bytes, so a UTF-8 body such as GarbageBody's is measured by its byte size.
std::string withLength(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

struct Outcomes {
    Outcome login, reg, getp, online, offline;
};

// service is handed the shared counter so that endless scripts can report what they sent; the
// other scripts ignore it.
struct Fault {
    const char* name;
    std::function<RawHttpServer::Script(std::shared_ptr<Sent>)> service;
};

// The faults end the exchange in different ways: silence partway through, a body that cannot be
// used, an early close, or an oversized body or header. Each must give failed.
const Fault faults[] = {
    {"StallBeforeReplying", [](auto) { return stallAfter(""); }},
    {"StallInTheStatusLine", [](auto) { return stallAfter("HTTP/1.1 2"); }},
    {"StallInTheHeaders", [](auto) { return stallAfter("HTTP/1.1 200 OK\r\nContent-Le"); }},
    {"StallInTheBody",
     [](auto) { return stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n0123"); }},
    {"StallInAChunk",
     [](auto) {
         // Chunk sizes are hexadecimal, so 40 promises 64 bytes and only 2 arrive.
         return stallAfter("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n01");
     }},
    {"NotHttp", [](auto) { return reply(std::string("\x00\xff\x13garbage\r\n\r\n\x7f", 16)); }},
    {"BinaryGarbageForever",
     [](auto sent) { return endless("", std::string("\x00\x9c\xff\r\n\x01", 6), sent, 64 * MiB); }},
    {"GarbageBody", [](auto) { return reply(withLength("200 OK", "<html>\x01\xfe 错误</html>")); }},
    {"CipherTextWithAnErrorStatus",
     [](auto) {
         // A correctly enciphered success body under a 500 status must still fail, so the status
         // decides on its own.
         return reply(withLength("500 Internal Server Error", encryptText("1|ok", appkey)));
     }},
    {"BrokenChunk",
     [](auto) {
         // zz is not a hexadecimal chunk size.
         return reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n");
     }},
    {"ClosedWithoutReply", [](auto) { return reply(""); }},
    {"ClosedInTheBody",
     [](auto) { return reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nAB"); }},
    {"OneGibibyteByLength",
     [](auto sent) {
         // Promises GiB bytes and keeps sending until the client hangs up or endless reaches its
         // default limit of GiB.
         return endless("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(GiB) + "\r\n\r\n",
                        "0123456789ABCDEF", sent);
     }},
    {"OneGibibyteUntilClose",
     [](auto sent) {
         return endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "0123456789ABCDEF", sent);
     }},
    {"OneGibibyteChunked",
     [](auto sent) {
         return endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                        "10\r\n0123456789ABCDEF\r\n", sent);
     }},
    {"EndlessHeaders",
     [](auto sent) {
         // Each header line is 112 bytes, 10 for "X-Filler: " plus 100 plus CR LF, so one 64 KiB
         // block holds 586 of them.
         return endless("HTTP/1.1 200 OK\r\n", "X-Filler: " + std::string(100, 'a') + "\r\n", sent);
     }},
    {"EndlessHeaderLine",
     [](auto sent) { return endless("HTTP/1.1 200 OK\r\nX-Filler: ", "a", sent); }},
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class ExchangeFault : public ::testing::TestWithParam<Fault> {
protected:
    // The exchanges read these globals, so each test puts them back for the tests that follow.
    void TearDown() override
    {
        weburl = kDefaultWeburl;
        machineid.clear();
        curuser.clear();
    }
};

TEST_P(ExchangeFault, EveryExchangeFailsWithinItsLimitsAndMemoryStaysBounded)
{
    auto sent = std::make_shared<Sent>();
    // sent lets the test read afterwards how much an endless script managed to push.
    RawHttpServer server(GetParam().service(sent));
    weburl = server.base() + "/";
    machineid = machineidFromSerial("");
    curuser = "demo";

    // Resetting first keeps earlier tests' peaks out of before; a zero would mean the kernel gave
    // no figure, and the memory check would then prove nothing.
    test::resetPeakMemory();
    const std::size_t before = test::peakMemory();
    ASSERT_GT(before, 0u);
    // Each exchange is timed on its own and must end within the client's read time-out plus slack.
    const auto limit = HttpClient::kDefaultReadTimeout + slack;
    auto timed = [&](auto exchange) {
        const auto start = Clock::now();
        const auto outcome = exchange();
        EXPECT_LT(Clock::now() - start, limit);
        return outcome;
    };
    // A braced initializer runs the five exchanges in order from left to right, each through
    // timed.
    const Outcomes outcomes{
        timed([] { return loginquery("demo", "demo1234").outcome; }),
        timed([] { return regquery("张三", "secret12", "").outcome; }),
        timed([] { return getpquery("13800138000").outcome; }),
        timed([] { return onlinequery(true); }),
        timed([] { return onlinequery(false); }),
    };
    EXPECT_EQ(outcomes.login, Outcome::failed);
    EXPECT_EQ(outcomes.reg, Outcome::failed);
    EXPECT_EQ(outcomes.getp, Outcome::failed);
    EXPECT_EQ(outcomes.online, Outcome::failed);
    EXPECT_EQ(outcomes.offline, Outcome::failed);

    // The client stops reading soon after the cap; the kernel's buffers take a few MiB more.
    EXPECT_LT(sent->bytes.load(), 5 * 32 * MiB);
    // Only the growth since the reset counts; 64 MiB is far below the 1 GiB that some faults
    // offer.
    EXPECT_LT(test::peakMemory() - before, 64 * MiB);
}

// Each instance is named after its fault, for example
// Service/ExchangeFault.EveryExchangeFailsWithinItsLimitsAndMemoryStaysBounded/StallInAChunk.
INSTANTIATE_TEST_SUITE_P(Service, ExchangeFault, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeHostName, AHostNameWithoutAnAsciiFormFailsEveryExchangeAndSendsNothing)
{
    RawHttpServer server(reply(withLength("200 OK", encryptText("1|ok", appkey))));
    // The host label starts with a hyphen and holds non-ASCII bytes.
    weburl = "http://-\xe4\xbf\xa1\xe6\x81\xaf.localhost:" + std::to_string(server.port()) + "/";
    machineid = machineidFromSerial("");
    curuser = "demo";

    EXPECT_EQ(loginquery("demo", "demo1234").outcome, Outcome::failed);
    EXPECT_EQ(regquery("demo", "secret12", "").outcome, Outcome::failed);
    EXPECT_EQ(getpquery("13800138000").outcome, Outcome::failed);
    EXPECT_EQ(onlinequery(true), Outcome::failed);
    // No heads reached the server, so every exchange failed before it sent anything.
    EXPECT_TRUE(server.heads().empty());
    // Restored by hand, because this test has no fixture; EXPECT failures do not stop the test
    // before this line.
    weburl = kDefaultWeburl;
    machineid.clear();
    curuser.clear();
}

TEST(ExchangeRedirects, EndlessRedirectsEndAfterFifteenRequestsWithAnEmptyBody)
{
    std::atomic<int> requests{0};
    RawHttpServer server([&](const std::string& head, Conn& connection) {
        ++requests;
        // targetOf(head) echoes the requested target, so each redirect points back at itself and
        // the chain never ends by itself.
        connection.send("HTTP/1.1 302 Found\r\nLocation: " + test::targetOf(head) +
                        "\r\nContent-Length: 0\r\n\r\n");
        return true;
    });
    weburl = server.base() + "/";
    machineid = machineidFromSerial("");
    curuser = "demo";

    // Nothing came back: no message at login, sign-up or retrieval; the online report takes
    // an empty reply for a word other than the acknowledgement.
    const struct {
        const char* name;
        std::function<Outcome()> exchange;
        Outcome outcome;
    } cases[] = {
        {"login", [] { return loginquery("demo", "demo1234").outcome; }, Outcome::noreply},
        {"sign-up", [] { return regquery("张三", "secret12", "").outcome; }, Outcome::noreply},
        {"retrieval", [] { return getpquery("13800138000").outcome; }, Outcome::noreply},
        {"online", [] { return onlinequery(true); }, Outcome::unacknowledged},
    };
    for (const auto& c : cases) {
        // The counter restarts for each case, so each exchange on its own must stop at
        // kMaxRequests.
        requests = 0;
        EXPECT_EQ(c.exchange(), c.outcome) << c.name;
        EXPECT_EQ(requests.load(), HttpClient::kMaxRequests) << c.name;
    }
    weburl = kDefaultWeburl;
}

}  // namespace
}  // namespace quendrix
