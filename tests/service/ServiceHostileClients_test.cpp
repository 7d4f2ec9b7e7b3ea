// The program against clients that flood, trickle or vanish, and against a failing accept():
// its memory stays bounded, SIGTERM ends it whenever it comes, and promptly while clients
// trickle, and serving that ends on its own is a failure with its reason.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "RawConnection.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"
#include "service/Service.h"

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

constexpr char token10[] = "Tok0123456";

bool demoLogsIn(int port)
{
    auto answer = rawGet(
        "127.0.0.1", port,
        "api/login.asp?str=" +
            requestCipher({token10, Service::kDemoName, Service::kDemoPassword, machineA}, '|'));
    auto fields = replyFields(answer.body);
    return fields.size() >= 3 && fields[2] == encryptText(loginProof, token10);
}

// The process's peak resident memory so far, in KiB.
long peakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Open sockets of the process.
std::size_t socketsOf(pid_t pid)
{
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        auto target = std::filesystem::read_symlink(entry.path(), ignored).string();
        count += target.rfind("socket:", 0) == 0;
    }
    return count;
}

// Sends bytes from the source until the service stops taking them or the total is sent.
void flood(int port, const std::string& from, const std::string& head, char filler,
           std::size_t total)
{
    RawConnection connection(from, port);
    if (!connection.send(head))
        return;
    const std::string block(64 * 1024, filler);
    for (std::size_t sent = 0; sent < total; sent += block.size()) {
        if (!connection.send(block))
            return;
    }
}

TEST(ServiceHostileClients, PeakMemoryStaysUnderABoundWhateverOneConnectionSends)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    // Without limits one header flood took the service from 11 MB to 393 MB.
    constexpr long boundKiB = 32 * 1024;
    TempFolder folder;
    ServiceProcess process({"--listen", "127.0.0.1:0", "--data", folder.path().string()});
    int port = startAndWaitForPort(process);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(demoLogsIn(port));
    long before = peakKiB(process.pid());
    ASSERT_GT(before, 0);
    std::string headerLine = "X-Filler: " + std::string(90, 'h') + "\r\n";
    std::string headerLines;
    while (headerLines.size() < 64 * 1024)
        headerLines += headerLine;
    std::vector<std::thread> floods;
    for (int i = 0; i < 4; ++i) {
        floods.emplace_back([&, i] {
            RawConnection connection("127.0.0." + std::to_string(2 + i), port);
            if (!connection.send("GET /form/main.asp HTTP/1.1\r\n"))
                return;
            for (std::size_t sent = 0; sent < 20u << 20; sent += headerLines.size()) {
                if (!connection.send(headerLines))
                    return;
            }
        });
    }
    floods.emplace_back([port] {
        flood(port, "127.0.0.6",
              "POST /api/login.asp HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n", 'b', 200u << 20);
    });
    floods.emplace_back([port] { flood(port, "127.0.0.7", "GET /", 'a', 50u << 20); });
    for (auto& t : floods)
        t.join();
    EXPECT_TRUE(demoLogsIn(port));
    EXPECT_LT(peakKiB(process.pid()) - before, boundKiB);
}

TEST(ServiceHostileClients, SigtermEndsItWithoutWaitingForClientsThatTrickle)
{
    TempFolder folder;
    ServiceProcess process({"--listen", "127.0.0.1:0", "--data", folder.path().string()});
    int port = startAndWaitForPort(process);
    ASSERT_GT(port, 0);
    const std::size_t before = socketsOf(process.pid());
    std::vector<std::unique_ptr<RawConnection>> trickling;
    for (int i = 0; i < 32; ++i)
        trickling.push_back(std::make_unique<RawConnection>("127.0.0.2", port));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : trickling)
                c->send("G");
            std::this_thread::sleep_for(200ms);
        }
    });
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (socketsOf(process.pid()) < before + trickling.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(socketsOf(process.pid()), before + trickling.size()) << "not all were accepted";
    process.signal(SIGTERM);
    int status = process.waitForExit(30s);
    done = true;
    trickle.join();
    EXPECT_EQ(status, 0) << process.standardError();
    // Closed by the stop with nothing said: a stop that waited for them would have let their
    // head deadline cut them off, which answers 408.
    for (auto& c : trickling) {
        auto said = c->readUntilClosed(5s);
        ASSERT_TRUE(said) << "a connection outlived the service";
        EXPECT_EQ(*said, "");
    }
}

TEST(ServiceHostileClients, SigtermRightAfterStartIsNeverLost)
{
    TempFolder folder;
    for (int i = 0; i < 40; ++i) {
        ServiceProcess process({"--listen", "127.0.0.1:0", "--data", folder.path().string()});
        ASSERT_GT(startAndWaitForPort(process), 0) << i;
        // Never lost: it ends, and as a stop. That it waits for no client is the trickling
        // test's.
        process.signal(SIGTERM);
        int status = process.waitForExit(30s);
        EXPECT_EQ(status, 0) << i << ": " << process.standardError();
        if (status != 0)
            break;
    }
}

// Below the descriptors the default caps need, the caps shrink to fit and a full table of
// descriptors makes room at once: the service neither stalls at EMFILE nor waits for the
// head deadline to free a place.
TEST(ServiceHostileClients, ALowDescriptorLimitStillLeavesRoomForALogin)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root to stand for other local users";
    TempFolder folder;
    ServiceProcess process({"--listen", "127.0.0.1:0", "--data", folder.path().string()}, {},
                           {"/usr/bin/prlimit", "--nofile=200:200", "--"});
    int port = startAndWaitForPort(process);
    ASSERT_GT(port, 0);
    // What the silent connections may add to a login's own time (a hash, slow under a
    // sanitizer) is well under the 5 s waves of a service that only waits at EMFILE.
    auto quietStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(demoLogsIn(port));
    const auto limit = 1s + (std::chrono::steady_clock::now() - quietStart);
    // Four other users with 64 silent connections each, from addresses of their own: more
    // than the process has descriptors.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int user = 0; user < 4; ++user) {
        for (int i = 0; i < 64; ++i)
            silent.push_back(std::make_unique<RawConnection>(
                "127.0.3." + std::to_string(1 + user * 64 + i % 64 / 16), port,
                kOtherUser + 10 + user));
    }
    std::vector<std::chrono::milliseconds> times;
    for (int round = 0; round < 7; ++round) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(demoLogsIn(port)) << round;
        times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start));
    }
    EXPECT_LT(median(times), limit);
}

struct AcceptFault {
    const char* faults;
    bool servesOn;
};

void PrintTo(const AcceptFault& fault, std::ostream* out)
{
    *out << fault.faults;
}

class ServiceAcceptFaultTest : public ::testing::TestWithParam<AcceptFault> {};

TEST_P(ServiceAcceptFaultTest, PassingOnesAreRetriedAndOthersEndItWithAFailure)
{
    TempFolder folder;
    // A sanitizer build's runtime would insist on being loaded first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ServiceProcess process(
        {"--listen", "127.0.0.1:0", "--data", folder.path().string()},
        {std::string("LD_PRELOAD=") + QUENDRIX_ACCEPT_FAULTS_LIBRARY,
         std::string("QUENDRIX_ACCEPT_FAULTS=") + GetParam().faults,
         std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    int port = startAndWaitForPort(process);
    ASSERT_GT(port, 0);
    if (GetParam().servesOn) {
        EXPECT_TRUE(demoLogsIn(port));
        process.signal(SIGTERM);
        EXPECT_EQ(process.waitForExit(), 0) << process.standardError();
        return;
    }
    // The connection that meets the failure is not answered.
    RawConnection connection("127.0.0.1", port);
    connection.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(process.waitForExit(), 1);
    EXPECT_NE(process.standardError().find("serving ended: accept: Invalid argument"),
              std::string::npos)
        << process.standardError();
    EXPECT_EQ(process.standardError().find("stopped"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceAcceptFaultTest,
    ::testing::Values(AcceptFault{"ENFILE,ENOBUFS,ECONNABORTED,EMFILE,EPROTO", true},
                      AcceptFault{"EINVAL", false}),
    [](const auto& info) { return std::string(info.param.servesOn ? "Passing" : "Lasting"); });

}  // namespace
}  // namespace quendrix::service
