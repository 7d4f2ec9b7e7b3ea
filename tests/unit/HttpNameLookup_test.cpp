// Name lookups in a network of the test's own: the connect time-out holds while the lookup hangs
// on a name server that never answers, and a name in other letters reaches the host it names
// whatever the user's locale.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "IsolatedNetwork.h"
#include "RawHttpServer.h"
#include "TempDir.h"
#include "net/HttpClient.h"

namespace quendrix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Binds the name server's port on the loopback and never answers: queries wait unread.
std::string swallowDns(int& fd)
{
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::string("binding 127.0.0.1:53: ") + std::strerror(errno);
    return {};
}

TEST(HttpNameLookup, EndsAtTheConnectTimeOutWhenTheNameServerNeverAnswers)
{
    // glibc's own defaults, spelled out: two tries of 5 s each, 10 s for the lookup alone.
    const auto run = test::runWithNameFiles(
        {"nameserver 127.0.0.1\noptions timeout:5 attempts:2\n", ""},
        [] {
            int dns = -1;
            const std::string error = swallowDns(dns);
            if (!error.empty())
                return "setup " + error;
            const auto start = Clock::now();
            std::string failure;
            try {
                HttpClient().Get("http://service.quendrix-test.example/api/login.asp?str=00");
            } catch (const HttpError& e) {
                failure = e.what();
            }
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            ::close(dns);
            return std::to_string(elapsed.count()) + " " + failure;
        },
        60s);
    if (!run.ran)
        GTEST_SKIP() << "no network namespace for the test: " << run.reason;
    ASSERT_EQ(run.reason, "");
    ASSERT_EQ(run.output.rfind("setup ", 0), std::string::npos) << run.output;

    const std::size_t space = run.output.find(' ');
    const auto elapsed = std::chrono::milliseconds(std::stoll(run.output.substr(0, space)));
    const std::string failure = run.output.substr(space + 1);
    EXPECT_THAT(failure, ::testing::HasSubstr("within 5000 ms"));
    EXPECT_GE(elapsed, 4900ms);
    EXPECT_LT(elapsed, 8s);
}

// Builds the locale source/charset from the system's sources into folder/name; "" when done,
// else why not.
std::string buildLocale(const std::string& folder, const std::string& source,
                        const std::string& charset, const std::string& name)
{
    const std::string target = folder + "/" + name;
    if (std::filesystem::exists(target + "/LC_CTYPE"))
        return {};
    const std::string command =
        "localedef -i " + source + " -f " + charset + " '" + target + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!std::filesystem::exists(target + "/LC_CTYPE"))
        return "localedef " + source + " " + charset + " failed (" + std::to_string(status) + ")";
    return {};
}

TEST(HttpNameLookup, ANameInOtherLettersReachesItsHostUnderALocaleThatIsNotUtf8)
{
    // The URL is UTF-8 whatever the user's locale is. The locales are the test's own, and
    // C.UTF-8 is not among them to fall back on. Only the right ASCII form has an address; the
    // name server refuses every other name at once.
    const std::string beijing = "\xe5\x8c\x97\xe4\xba\xac.example";
    const struct {
        const char* locale;
        const char* source;
        const char* charset;
        std::string host;
        std::string outcome;
    } cases[] = {
        {"zh_CN.GBK", "zh_CN", "GBK", beijing, "Host xn--1lq90i.example"},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", beijing, "Host xn--1lq90i.example"},
        {"en_US.ISO-8859-1", "en_US", "ISO-8859-1",
         "b\xc3\xbc"
         "cher.example",
         "Host xn--bcher-kva.example"},
        // Still refused before anything is sent.
        {"zh_CN.GBK", "zh_CN", "GBK", "-" + beijing,
         "no request: HTTP: the host name -" + beijing + " has no ASCII form"},
    };
    test::TempDir locales;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.host);
        ASSERT_EQ(buildLocale(locales.path().string(), c.source, c.charset, c.locale), "");
        const auto run = test::runWithNameFiles(
            {"nameserver 127.0.0.1\n",
             "127.0.0.1 xn--1lq90i.example\n127.0.0.1 xn--bcher-kva.example\n"},
            [&]() -> std::string {
                // glibc would still find C.UTF-8 beside a LOCPATH: the test's locales take the
                // place of the system's in the child's own mounts.
                const std::string folder = locales.path().string();
                if (::mount(folder.c_str(), "/usr/lib/locale", nullptr, MS_BIND, nullptr) != 0)
                    return std::string("setup: mounting the locales: ") + std::strerror(errno);
                if (!::setlocale(LC_ALL, c.locale))
                    return std::string("setup: no locale ") + c.locale;
                if (const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
                    ::freelocale(utf8);
                    return "setup: C.UTF-8 is still there";
                }
                test::RawHttpServer server(
                    [](const std::string&, test::RawHttpServer::Connection& connection) {
                        return connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    });
                const std::string port = ":" + std::to_string(server.port());
                try {
                    HttpClient().Get("http://" + c.host + port + "/");
                } catch (const HttpError& error) {
                    return "no request: " + std::string(error.what());
                }
                const std::string host = test::fieldOf(server.heads().at(0), "Host");
                return "Host " + host.substr(0, host.rfind(port));
            },
            60s);
        if (!run.ran)
            GTEST_SKIP() << "no network namespace for the test: " << run.reason;
        ASSERT_EQ(run.reason, "");
        EXPECT_EQ(run.output, c.outcome);
    }
}

}  // namespace
}  // namespace quendrix
