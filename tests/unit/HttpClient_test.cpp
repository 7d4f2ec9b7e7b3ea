// The HTTP client against loopback servers: its request, bodies, limits, redirects, TLS.
#include "net/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawHttpServer.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "TlsServer.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using test::RawHttpServer;

using Conn = RawHttpServer::Connection;
using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;

// The message of the HttpError that a GET raises, or "" when it raises none.
std::string failureOf(HttpClient& client, const std::string& url)
{
    // Only HttpError is caught; any other exception leaves the helper and fails the test.
    try {
        client.Get(url);
    } catch (const HttpError& error) {
        return error.what();
    }
    return {};
}

std::string failureOf(const std::string& url)
{
    // A fresh client for each call, so nothing kept from earlier requests plays a part.
    HttpClient client;
    return failureOf(client, url);
}

std::string ok(const std::string& body)
{
    // Content-Length counts bytes, so an empty body or one with binary data is still framed
    // exactly.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Every request gets the same reply; the connection stays open unless the reply says close.
RawHttpServer::Script always(std::string reply)
{
    // The reply is captured by value, so it outlives the caller's string.
    return [reply](const std::string&, Conn& connection) {
        connection.send(reply);
        // The return value tells the server whether to keep the connection for another request.
        return reply.find("Connection: close") == std::string::npos;
    };
}

TEST(HttpClient, SendsExactlyTheRequestTheServiceExpects)
{
    RawHttpServer server(always(ok("fine")));
    HttpClient client;
    EXPECT_EQ(client.Get(server.base() + "/api/login.asp?str=0A1B2C"), "fine");

    ASSERT_EQ(server.heads().size(), 1u);
    // The whole head is compared, so any added field, such as Connection or Accept-Encoding, or
    // any change in field order fails the test.
    EXPECT_EQ(server.heads()[0],
              "GET /api/login.asp?str=0A1B2C HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server.port()) +
                  "\r\n"
                  "Content-Type: text/html\r\n"
                  "Accept: text/html, */*\r\n"
                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                  "\r\n");
}

TEST(HttpClient, LeavesPathAndQueryAsTheyAre)
{
    RawHttpServer server(always(ok("")));
    // Dot segments, percent escapes and a bare bar must reach the server untouched.
    HttpClient().Get(server.base() + "/a/./b/../c%41?x=%7C|y&z=1,2");
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_EQ(test::targetOf(server.heads()[0]), "/a/./b/../c%41?x=%7C|y&z=1,2");
}

TEST(HttpClient, HostFieldNamesThePortUnlessItIs80)
{
    // Port 80 is dropped whatever the scheme, even for https, while 443 on https is kept; IPv6
    // literals keep their brackets, and a non-ASCII name appears in its ASCII form.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com/", "example.com"},
        {"http://example.com:80/api/", "example.com"},
        {"http://example.com:8848/", "example.com:8848"},
        {"https://example.com/", "example.com"},
        {"https://example.com:443/", "example.com:443"},
        {"https://example.com:80/", "example.com"},
        {"http://10.1.2.3:8080/x?y", "10.1.2.3:8080"},
        {"http://[::1]:8848/", "[::1]:8848"},
        {"http://\xe4\xbf\xa1\xe6\x81\xaf\xe6\x9c\x8d\xe5\x8a\xa1.example:8848/",
         "xn--vuqw0e56svng.example:8848"},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(hostField(url), host) << url;
}

TEST(HttpClient, SendsTheHostInItsAsciiForm)
{
    // Names under .localhost reach the loopback without a name server. The test keeps the C
    // locale: the names are UTF-8 whatever the locale says.
    RawHttpServer v4(always(ok("")));
    // The second server listens on the IPv6 loopback for the bracketed-literal case.
    RawHttpServer v6(always(ok("")), RawHttpServer::Loopback::ipv6);
    const std::string p4 = std::to_string(v4.port());
    const std::string p6 = std::to_string(v6.port());
    const struct {
        std::string url;
        std::string host;
        RawHttpServer& server;
    } cases[] = {
        {"http://localhost:" + p4 + "/", "localhost:" + p4, v4},
        {"http://\xe4\xbf\xa1\xe6\x81\xaf\xe6\x9c\x8d\xe5\x8a\xa1.localhost:" + p4 + "/api/",
         "xn--vuqw0e56svng.localhost:" + p4, v4},
        {"http://\xef\xbc\xa1\xef\xbc\xa2.localhost:" + p4 + "/", "ab.localhost:" + p4, v4},
        {"http://[::1]:" + p6 + "/", "[::1]:" + p6, v6},
    };
    for (const auto& c : cases) {
        // The v4 server serves three cases, so each case counts heads from before its own request.
        const std::size_t before = c.server.heads().size();
        EXPECT_NO_THROW(HttpClient().Get(c.url)) << c.url;
        const auto heads = c.server.heads();
        ASSERT_EQ(heads.size(), before + 1) << c.url;
        EXPECT_EQ(test::fieldOf(heads.back(), "Host"), c.host) << c.url;
    }
}

TEST(HttpClient, RaisesForAHostNameWithoutAnAsciiFormAndSendsNothing)
{
    RawHttpServer server(always(ok("")));
    const std::string port = std::to_string(server.port());
    // One name has a label that starts with a hyphen and the other has bytes that are not valid
    // UTF-8; neither has an ASCII form.
    for (const std::string& host :
         {std::string("-\xe4\xbf\xa1\xe6\x81\xaf.localhost"), std::string("\xff\xfe.localhost")}) {
        EXPECT_THAT(failureOf("http://" + host + ":" + port + "/"), HasSubstr("no ASCII form"))
            << host;
    }
    // No head at all shows that the client failed before connecting.
    EXPECT_TRUE(server.heads().empty());
}

// A named reply and the body the client must return from it.
struct BodyCase {
    const char* name;
    std::string reply;
    std::string body;
};

TEST(HttpClient, ReadsBodiesByLengthChunksOrCloseByteForByte)
{
    // Eight bytes including a zero, 0xff, 0x80 and a CRLF, so any text handling of the body would
    // change them.
    const std::string binary("a\0b\xff\r\n\x80z", 8);
    // The chunked case splits the bytes 3 and 5; 204 and a zero length give an empty body; an
    // interim 100 is skipped; any 2xx counts; and gzip or a charset label leaves the bytes as
    // sent.
    const BodyCase cases[] = {
        {"length", ok(binary), binary},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n" + binary.substr(0, 3) +
             "\r\n5\r\n" + binary.substr(3) + "\r\n0\r\n\r\n",
         binary},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + binary, binary},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", ""},
        {"empty", ok(""), ""},
        {"other 2xx", "HTTP/1.1 203 Non-Authoritative\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"after 100", "HTTP/1.1 100 Continue\r\n\r\n" + ok("after"), "after"},
        {"not decoded",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Type: text/html; charset=gbk\r\n"
         "Content-Length: 6\r\n\r\n\xc4\xe3\xba\xc3zz",
         "\xc4\xe3\xba\xc3zz"},
    };
    for (const BodyCase& c : cases) {
        RawHttpServer server(always(c.reply));
        EXPECT_EQ(HttpClient().Get(server.base() + "/"), c.body) << c.name;
    }
}

TEST(HttpClient, RaisesOnAFinalStatusOutside2xx)
{
    for (const char* status :
         {"401 Unauthorized", "404 Not Found", "500 Internal Server Error",
          "407 Proxy Authentication Required", "304 Not Modified", "302 Found"}) {
        // 304 and 302 carry no Location here, so they are final and raise too; 401 and 407 with an
        // auth challenge raise without a retry, one head each.
        RawHttpServer server(always(std::string("HTTP/1.1 ") + status +
                                    "\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                                    "Content-Length: 4\r\n\r\nbody"));
        EXPECT_THAT(failureOf(server.base() + "/"), HasSubstr("status")) << status;
        EXPECT_EQ(server.heads().size(), 1u) << status;
    }
}

TEST(HttpClient, RaisesWhenTheConnectionIsRefused)
{
    // A port that was just free and that nobody listens on.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port zero asks the kernel for a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    ::close(fd);

    // The socket that held the port is closed, so nothing listens and the connect is refused.
    EXPECT_THAT(failureOf("http://127.0.0.1:" + std::to_string(port) + "/"),
                HasSubstr("cannot connect"));
}

TEST(HttpClient, RaisesWhenNoConnectionIsMadeWithinTheConnectTimeOut)
{
    // A listener whose queue is full: the kernel drops further connection requests unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // A backlog of zero keeps the queue as short as it gets; the four non-blocking connects below
    // fill it without waiting.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), length);
    }

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(failureOf("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"),
                HasSubstr("no connection"));
    // At least 4.9 s shows that the client waited out a connect time-out of about 5 s rather than
    // failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4900ms);
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST(HttpClient, RaisesWhenTheNameCannotBeResolved)
{
    // The .invalid top-level name is reserved and never resolves, so no name server can answer it.
    EXPECT_THAT(failureOf("http://no-such-host.invalid/api/login.asp?str=00"),
                HasSubstr("cannot resolve"));
}

TEST(HttpClient, RaisesForURLsItDoesNotFetch)
{
    // A scheme other than http and https, a URL with no scheme, an empty one and one with no host
    // all raise.
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "127.0.0.1/api/", "",
                            "http://", "gopher://127.0.0.1:70/"})
        EXPECT_THAT(failureOf(url), HasSubstr("URL")) << url;
}

// Sends the bytes, then nothing more, and reports how long after its last byte the client hung
// up. The bytes come a moment after the request, off the beat of a look once a second from the
// request's start, which would cut 5.9 s after them.
class SilentServer {
public:
    // With bytes to send, the script waits 100 ms first and gives up if the server stops
    // meanwhile; the client's hang-up time reaches cut() through the promise.
    explicit SilentServer(std::string bytes)
        : m_server([this, bytes](const std::string&, Conn& connection) {
              if (!bytes.empty() && connection.waitForStop(100ms))
                  return false;
              connection.send(bytes);
              const auto last = Clock::now();
              if (connection.waitForClose(60s))
                  m_cut.set_value(Clock::now() - last);
              return false;
          })
    {
    }
    std::string base() const { return m_server.base(); }
    // The time from the server's last byte to the client's hanging up, once the client has.
    std::optional<Clock::duration> cut()
    {
        // A promise gives its future only once, so a second call to cut() on the same server
        // throws std::future_error.
        auto result = m_cut.get_future();
        if (result.wait_for(10s) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

private:
    // Declared before m_server, so the promise is built before the server's script can run and is
    // destroyed after the server.
    std::promise<Clock::duration> m_cut;
    RawHttpServer m_server;
};

// The read time-out is due 5 s after the last byte, not at the next look after that: a client
// that looks once a second cuts 5.9 s after the bytes, every time. A loaded machine can make a
// sound client late once, not again and again: a cut past the upper bound is tried again, up to
// three times, while one before the lower bound fails at once. bench/read_limit.sh measures how
// close to 5 s it comes.
TEST(HttpClient, RaisesFiveSecondsAfterTheLastByteOfAServerThatStalls)
{
    const struct {
        const char* part;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"status line", "HTTP/1.1 20"},
        {"body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
    };
    // A cut of 5.6 s or more counts as late and is tried again; three late tries in a row fail the
    // test.
    constexpr int kTries = 3;
    struct Try {
        std::string failure;
        std::optional<Clock::duration> cut;
    };
    // All at once: the cases are 5 s of waiting each.
    std::vector<std::future<std::vector<Try>>> results;
    for (const auto& c : cases)
        results.push_back(std::async(std::launch::async, [&c] {
            std::vector<Try> tries;
            while (tries.size() < kTries) {
                SilentServer server(c.bytes);
                std::string failure = failureOf(server.base() + "/");
                tries.push_back({failure, server.cut()});
                const Try& last = tries.back();
                // Stops at the first cut under 5.6 s, or at a try with no cut, which then fails
                // the ASSERT below.
                if (!last.cut || *last.cut < 5600ms)
                    break;
            }
            return tries;
        }));
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].part);
        const std::vector<Try> tries = results[i].get();
        for (const Try& t : tries) {
            EXPECT_THAT(t.failure, HasSubstr("no data"));
            ASSERT_TRUE(t.cut.has_value());
            // Every try, late or not, must have waited at least 4.8 s.
            EXPECT_GE(*t.cut, 4800ms);
        }
        // Example: cuts of 5.9, 5.9 and 5.9 s make three tries, and the last one still fails here.
        EXPECT_LT(*tries.back().cut, 5600ms)
            << "late on each of " << tries.size() << " tries, the last by "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*tries.back().cut).count()
            << " ms";
    }
}

TEST(HttpClient, BytesOnAConnectionKeptFromAnEarlierRequestDoNotHoldASilentOne)
{
    // The first server redirects to the second, then trickles a byte every 2 s down the
    // connection the client keeps for later; the second never answers.
    SilentServer silent("");
    // The 302 points at the silent server; twelve bytes at 2 s intervals keep this first
    // connection busy for up to 24 s.
    RawHttpServer redirecting([&silent](const std::string&, Conn& connection) {
        connection.send("HTTP/1.1 302 Found\r\nLocation: " + silent.base() +
                        "/\r\nContent-Length: 0\r\n\r\n");
        for (int i = 0; i < 12; ++i)
            if (connection.waitForStop(2s) || !connection.send("x"))
                break;
        return false;
    });
    // The message names the silent server, so the time-out is charged to that request and not to
    // the trickling connection.
    EXPECT_THAT(failureOf(redirecting.base() + "/"), HasSubstr("no data from " + silent.base()));
    const auto cut = silent.cut();
    ASSERT_TRUE(cut.has_value());
    EXPECT_GE(*cut, 4800ms);
    // A timer reset by the trickled bytes would fire only after the trickle ends, well past 8 s.
    EXPECT_LT(*cut, 8s);
    // One head shows that the client never sent a second request down the trickling connection.
    EXPECT_EQ(redirecting.heads().size(), 1u);
}

TEST(HttpClient, AcceptsASlowReplyWhoseBytesComeWithinTheReadTimeOut)
{
    // Gaps of 4 s, in a line libcurl holds back until it ends and in the body.
    const struct {
        const char* part;
        std::string before, slow, after, body;
    } cases[] = {
        {"status line", "HTTP/", "1.1", " 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\na", "bcd", "", "abcd"},
    };
    std::vector<std::future<std::string>> results;
    for (const auto& c : cases)
        results.push_back(std::async(std::launch::async, [&c] {
            // Each slow byte comes 4 s after the one before, under the 5 s read time-out, so three
            // slow bytes stretch the reply to about 12 s.
            RawHttpServer server([&c](const std::string&, Conn& connection) {
                connection.send(c.before);
                for (const char byte : c.slow)
                    if (connection.waitForStop(4s) || !connection.send(std::string(1, byte)))
                        return false;
                connection.send(c.after);
                return true;
            });
            try {
                // The prefix tells a body apart from an error message in the comparison below.
                return "body " + HttpClient().Get(server.base() + "/");
            } catch (const HttpError& error) {
                return std::string(error.what());
            }
        }));
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].get(), "body " + cases[i].body) << cases[i].part;
}

// Sends before, then slow one byte a second, then after, and closes.
RawHttpServer::Script trickle(std::string before, std::string slow, std::string after)
{
    // Returns false on every path, so the connection closes after each reply.
    return [=](const std::string&, Conn& connection) {
        if (!connection.send(before))
            return false;
        for (const char byte : slow)
            if (connection.waitForStop(1s) || !connection.send(std::string(1, byte)))
                return false;
        connection.send(after);
        return false;
    };
}

// Each slow part is seven bytes, so the reply takes at least seven seconds against a read time-out
// of five; the chunk size 0000002 is two written with leading zeros.
TEST(HttpClient, AcceptsAReplyTrickledAByteASecondInAnyPart)
{
    // Each trickle outlasts the read time-out, yet no gap between bytes comes near it.
    const struct {
        const char* part;
        std::string before, slow, after, body;
    } cases[] = {
        {"status line", "", "HTTP/1.", "1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"header line", "HTTP/1.1 200 OK\r\n", "X-Slow:", " 1\r\nContent-Length: 2\r\n\r\nok",
         "ok"},
        {"chunk-size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "0000002",
         "\r\nok\r\n0\r\n\r\n", "ok"},
        {"body", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", "abcdefg", "h", "abcdefgh"},
    };
    // All at once: a minute of trickles would be a minute of waiting.
    std::vector<std::future<std::pair<std::string, Clock::duration>>> results;
    for (const auto& c : cases)
        results.push_back(std::async(std::launch::async, [&c] {
            RawHttpServer server(trickle(c.before, c.slow, c.after));
            const auto start = Clock::now();
            std::string outcome;
            try {
                outcome = "body " + HttpClient().Get(server.base() + "/");
            } catch (const HttpError& error) {
                outcome = error.what();
            }
            return std::make_pair(outcome, Clock::now() - start);
        }));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto [outcome, elapsed] = results[i].get();
        EXPECT_EQ(outcome, "body " + cases[i].body) << cases[i].part;
        // At least 6 s confirms that the trickle really took longer than the read time-out.
        EXPECT_GE(elapsed, 6s) << cases[i].part;
    }
}

TEST(HttpClient, RaisesWhenATrickleStopsForTheReadTimeOut)
{
    RawHttpServer server([](const std::string&, Conn& connection) {
        // Three bytes a second apart, then silence: the error should come about 3 + 5 = 8 s in,
        // not 5 s after the request began.
        for (const char byte : std::string("HTT"))
            if (connection.waitForStop(1s) || !connection.send(std::string(1, byte)))
                return false;
        connection.waitForStop(60s);
        return false;
    });
    const auto start = Clock::now();
    EXPECT_THAT(failureOf(server.base() + "/"), HasSubstr("no data"));
    // 7.9 s rules out a timer that starts with the request and is not restarted by each byte.
    EXPECT_GE(Clock::now() - start, 7900ms);
}

// /hop/<n>/<last>: a redirect to the next hop until <last>, where the chain ends.
RawHttpServer::Script chain(const char* status)
{
    return [status](const std::string& head, Conn& connection) {
        int n = 0, last = 0;
        // A target that does not match leaves n and last at zero, which ends the chain at once.
        std::sscanf(test::targetOf(head).c_str(), "/hop/%d/%d", &n, &last);
        // Each redirect carries a five-byte body that the client must discard.
        if (n < last)
            connection.send(std::string("HTTP/1.1 ") + status + "\r\nLocation: /hop/" +
                            std::to_string(n + 1) + "/" + std::to_string(last) +
                            "\r\nContent-Length: 5\r\n\r\nmoved");
        else
            connection.send(ok("arrived " + std::to_string(n)));
        // Keeps the connection, so one connection may carry the whole chain.
        return true;
    };
}

TEST(HttpClient, FollowsUpToFifteenRequestsThenGivesAnEmptyBody)
{
    // Up to 14 redirects end in the final body; from 15 on, the fifteenth request still gets a
    // redirect, no sixteenth is sent, and the call returns an empty body without raising.
    struct {
        int redirects;
        std::string body;
        std::size_t requests;
    } const cases[] = {
        {0, "arrived 0", 1}, {1, "arrived 1", 2}, {14, "arrived 14", 15},
        {15, "", 15},        {16, "", 15},        {40, "", 15},
    };
    for (const auto& c : cases) {
        RawHttpServer server(chain("302 Found"));
        std::string body;
        EXPECT_NO_THROW(
            body = HttpClient().Get(server.base() + "/hop/0/" + std::to_string(c.redirects)))
            << c.redirects;
        EXPECT_EQ(body, c.body) << c.redirects;
        EXPECT_EQ(server.heads().size(), c.requests) << c.redirects;
    }
}

TEST(HttpClient, FollowsEveryRedirectStatusWithGet)
{
    for (const char* status :
         {"300 Multiple Choices", "301 Moved Permanently", "302 Found", "303 See Other",
          "307 Temporary Redirect", "308 Permanent Redirect", "304 Not Modified", "399 Odd"}) {
        RawHttpServer server(chain(status));
        // Every status here, 304 and 399 included, is followed when it carries a Location, and
        // each hop is a GET.
        EXPECT_EQ(HttpClient().Get(server.base() + "/hop/0/2"), "arrived 2") << status;
        for (const std::string& head : server.heads())
            EXPECT_EQ(head.rfind("GET ", 0), 0u) << status;
    }
}

TEST(HttpClient, ResolvesARelativeLocation)
{
    RawHttpServer server([](const std::string& head, Conn& connection) {
        if (test::targetOf(head) == "/a/b/c?old=1")
            connection.send(
                "HTTP/1.1 302 Found\r\nLocation: ../d/e?q=1\r\nContent-Length: 0\r\n\r\n");
        else
            connection.send(ok(test::targetOf(head)));
        return true;
    });
    // ../d/e against /a/b/c drops c and b, giving /a/d/e, and the new query replaces old=1.
    EXPECT_EQ(HttpClient().Get(server.base() + "/a/b/c?old=1"), "/a/d/e?q=1");
    ASSERT_EQ(server.heads().size(), 2u);
    // The redirect keeps the Host field of the first request.
    EXPECT_EQ(test::fieldOf(server.heads()[1], "Host"),
              "127.0.0.1:" + std::to_string(server.port()));
}

TEST(HttpClient, FollowsEachLocationAsAReferenceToTheURLItCameWith)
{
    // Examples: a bare fragment or an empty Location fetch the same target again; spaces become
    // %20; non-ASCII path bytes are percent-encoded in upper case; g;x=1/../y resolves to /x/y;
    // and dot segments above the root stop at it.
    const struct {
        const char* status;
        const char* location;
        const char* target;
    } cases[] = {
        {"302 Found", "#sec", "/x/page?k=1"},
        {"200 OK", "", "/x/page?k=1"},
        {"302 Found", "?k=2#sec", "/x/page?k=2"},
        {"302 Found", "other page?q=a b", "/x/other%20page?q=a%20b"},
        {"301 Moved Permanently", "/\xe4\xbf\xa1\xe6\x81\xaf", "/%E4%BF%A1%E6%81%AF"},
        {"302 Found", "g;x=1/../y", "/x/y"},
        {"302 Found", "../../../g", "/g"},
    };
    for (const auto& c : cases) {
        // The first request is redirected; the second reports where it went.
        RawHttpServer server([&c, served = 0](const std::string& head, Conn& connection) mutable {
            return connection.send(++served == 1 ? std::string("HTTP/1.1 ") + c.status +
                                                       "\r\nLocation: " + c.location +
                                                       "\r\nContent-Length: 0\r\n\r\n"
                                                 : ok(test::targetOf(head)));
        });
        std::string body;
        EXPECT_NO_THROW(body = HttpClient().Get(server.base() + "/x/page?k=1"))
            << c.status << " " << c.location;
        EXPECT_EQ(body, c.target) << c.status << " " << c.location;
        EXPECT_EQ(server.heads().size(), 2u) << c.location;
    }
}

TEST(HttpClient, FollowsALocationOnASuccessfulReply)
{
    RawHttpServer server([](const std::string& head, Conn& connection) {
        if (test::targetOf(head) == "/start")
            connection.send(
                "HTTP/1.1 200 OK\r\nLocation: /next\r\nContent-Length: 7\r\n\r\nignored");
        else
            connection.send(ok("reached " + test::targetOf(head)));
        return true;
    });
    // The Location is followed and the seven-byte body of the 200 is dropped.
    EXPECT_EQ(HttpClient().Get(server.base() + "/start"), "reached /next");
}

TEST(HttpClient, FollowsALocationOnAnErrorReply)
{
    RawHttpServer server([](const std::string& head, Conn& connection) {
        if (test::targetOf(head) == "/gone")
            connection.send(
                "HTTP/1.1 404 Not Found\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n");
        else
            connection.send(ok("here"));
        return true;
    });
    // A Location on a 404 is followed instead of raising for the status.
    EXPECT_EQ(HttpClient().Get(server.base() + "/gone"), "here");
}

TEST(HttpClient, RefusesARedirectToAnotherScheme)
{
    for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x/"}) {
        RawHttpServer server(always(std::string("HTTP/1.1 302 Found\r\nLocation: ") + location +
                                    "\r\nContent-Length: 0\r\n\r\n"));
        EXPECT_THAT(failureOf(server.base() + "/"), HasSubstr("only http and https")) << location;
    }
}

TEST(HttpClient, KeepsCookiesWithinOneCall)
{
    RawHttpServer server([](const std::string& head, Conn& connection) {
        if (test::targetOf(head) == "/set")
            connection.send(
                "HTTP/1.1 302 Found\r\nSet-Cookie: session=42; Path=/\r\nLocation: /check\r\n"
                "Content-Length: 0\r\n\r\n");
        else
            connection.send(ok("cookie=" + test::fieldOf(head, "Cookie")));
        return true;
    });
    HttpClient client;
    // The cookie set on the redirect is sent with the follow-up request within the same Get.
    EXPECT_EQ(client.Get(server.base() + "/set"), "cookie=session=42");
    // A second Get on the same client starts without the cookie, so cookies last for one call
    // only.
    EXPECT_EQ(client.Get(server.base() + "/check"), "cookie=");
    EXPECT_EQ(HttpClient().Get(server.base() + "/check"), "cookie=");

    const auto heads = server.heads();
    ASSERT_EQ(heads.size(), 4u);
    // Only heads[1], the follow-up inside the first call, may carry a Cookie field.
    EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
    EXPECT_EQ(heads[2].find("Cookie"), std::string::npos);
    EXPECT_EQ(heads[3].find("Cookie"), std::string::npos);
}

TEST(HttpClient, RaisesOnABodyOverOneMebibyte)
{
    // 2 MiB, twice the limit, is sent three ways: by length, in 32 chunks of 0x10000 bytes, and
    // delimited by close.
    const std::string big(2u << 20, 'x');
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < big.size(); at += 65536)
        chunked += "10000\r\n" + big.substr(at, 65536) + "\r\n";
    chunked += "0\r\n\r\n";
    for (const std::string& reply :
         {ok(big), chunked, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big}) {
        RawHttpServer server(always(reply));
        EXPECT_THAT(failureOf(server.base() + "/"), HasSubstr("larger than 1048576 bytes"))
            << reply.substr(0, reply.find("\r\n\r\n"));
    }

    // Exactly 1 MiB delimited by close passes, so the limit is inclusive.
    const std::string limit(1u << 20, 'y');
    RawHttpServer server(always("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + limit));
    EXPECT_EQ(HttpClient().Get(server.base() + "/"), limit);
}

TEST(HttpClient, RaisesOnAHeadOverItsCapMadeOfLinesEachWithinLibcurlsOwn)
{
    const auto headOf = [](std::size_t bytes) {
        // 10 + 988 + 2 = 1000 bytes per line, each far under libcurl's per-header limit, so only
        // the client's own cap can stop the head.
        const std::string line = "X-Filler: " + std::string(1000 - 12, 'a') + "\r\n";
        std::string head = "HTTP/1.1 200 OK\r\n";
        // Adds lines while room remains for the blank line that ends the head.
        while (head.size() + line.size() + 2 <= bytes)
            head += line;
        return head;
    };
    // kMaxHead plus 20 KiB; the expected message gives the cap as 102400 bytes.
    const std::string over = headOf(HttpClient::kMaxHead + 20 * 1024) + "Content-Length: 2\r\n\r\nok";
    RawHttpServer big(always(over));
    EXPECT_THAT(failureOf(big.base() + "/"),
                HasSubstr("reply head from " + big.base() + " is larger than 102400 bytes"));

    // 1 KiB under the cap, so the same kind of lines must be accepted.
    const std::string within = headOf(HttpClient::kMaxHead - 1024) + "Content-Length: 2\r\n\r\nok";
    RawHttpServer fits(always(within));
    EXPECT_EQ(HttpClient().Get(fits.base() + "/"), "ok");
}

using test::TlsServer;

TEST(HttpClient, RaisesForAServerCertificateItDoesNotTrust)
{
    test::TempDir dir;
    const auto certificate = test::makeSelfSigned(dir.file("server"), "IP:127.0.0.1");
    TlsServer server(certificate);
    ASSERT_GT(server.port(), 0);
    EXPECT_THAT(failureOf("https://127.0.0.1:" + std::to_string(server.port()) + "/"),
                HasSubstr("certificate"));
}

TEST(HttpClient, FetchesOverHttpsFromATrustedServerWithTheRightName)
{
    test::TempDir dir;
    const auto certificate = test::makeSelfSigned(dir.file("server"), "IP:127.0.0.1");
    TlsServer server(certificate);
    HttpClient client;
    // Using the certificate itself as the CA bundle makes the self-signed server trusted.
    client.setCaBundle(certificate.certificateFile);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(client.Get("https://" + host + "/"), "secure " + host);
}

TEST(HttpClient, RaisesForATrustedCertificateOfAnotherName)
{
    test::TempDir dir;
    // Trusted, but named only by DNS service.example, so a URL by IP does not match the name.
    const auto certificate = test::makeSelfSigned(dir.file("server"), "DNS:service.example");
    TlsServer server(certificate);
    HttpClient client;
    client.setCaBundle(certificate.certificateFile);
    EXPECT_THAT(failureOf(client, "https://127.0.0.1:" + std::to_string(server.port()) + "/"),
                HasSubstr("certificate"));
}

}  // namespace
}  // namespace quendrix
