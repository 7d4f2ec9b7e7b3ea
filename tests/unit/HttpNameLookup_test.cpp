// The connect time-out holds while the name lookup hangs on a name server that never answers.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "IsolatedNetwork.h"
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
    const auto run = test::runWithResolvConf(
        "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n",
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

}  // namespace
}  // namespace quendrix
