// The real program: its command line, its "listening on" line, a clean stop on SIGTERM, and
// its folder kept from one run to the next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>

#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

extern char** environ;

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

constexpr auto generousLimit = 30s;
constexpr char token10[] = "Tok0123456";

// quendrix-service as a child process, its stdout and stderr read through pipes.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all = {QUENDRIX_SERVICE_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (rc != 0)
            throw std::runtime_error("cannot start " + all[0]);
    }

    ~ServiceProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }

    // Reads stdout until a full line matches, or the limit passes.
    std::optional<std::smatch> waitForLine(const std::regex& pattern)
    {
        auto deadline = std::chrono::steady_clock::now() + generousLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto at = m_stdout.find('\n'); at != std::string::npos; at = m_stdout.find('\n')) {
                m_line = m_stdout.substr(0, at);
                m_stdout.erase(0, at + 1);
                std::smatch match;
                if (std::regex_match(m_line, match, pattern))
                    return match;
            }
            if (!readSome(m_out, m_stdout, 100))
                break;
        }
        return std::nullopt;
    }

    // Waits for the end of the process; its exit status, or -1 past the limit.
    int waitForExit()
    {
        auto deadline = std::chrono::steady_clock::now() + generousLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                while (readSome(m_err, m_stderr, 0)) {
                }
                while (readSome(m_out, m_stdout, 0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            readSome(m_err, m_stderr, 50);
        }
        return -1;
    }

    void signal(int number) { kill(m_pid, number); }
    const std::string& standardError() const { return m_stderr; }
    const std::string& standardOutput() const { return m_stdout; }

private:
    // False at the end of the stream.
    static bool readSome(int fd, std::string& into, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return timeoutMs > 0;
        char buffer[4096];
        auto n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout, m_stderr, m_line;
};

int startAndWaitForPort(ServiceProcess& process)
{
    auto match = process.waitForLine(std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"));
    if (!match)
        return 0;
    return std::stoi((*match)[1].str());
}

std::vector<std::string> get(int port, const std::string& pathAndQuery)
{
    httplib::Client client("127.0.0.1", port);
    auto result = client.Get(("/" + pathAndQuery).c_str());
    if (!result)
        return {};
    return replyFields(result->body);
}

TEST(ServiceProcess, ServesUntilSigtermAndKeepsItsFolder)
{
    TempFolder folder;
    auto data = (folder.path() / "data").string();
    {
        ServiceProcess process({"--listen", "127.0.0.1:0", "--data", data});
        int port = startAndWaitForPort(process);
        ASSERT_GT(port, 0);
        auto reg =
            get(port, "api/reg.asp?str=" + requestCipher({"frank", "secret12", "", machineA}, '|'));
        ASSERT_EQ(reg.size(), 2u);
        EXPECT_EQ(reg[0], "1");
        process.signal(SIGTERM);
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_NE(process.standardError().find("account demo"), std::string::npos);
        EXPECT_NE(process.standardError().find("sign-up: account 'frank' created"),
                  std::string::npos);
    }
    {
        ServiceProcess process({"--data=" + data, "--listen=127.0.0.1:0"});
        int port = startAndWaitForPort(process);
        ASSERT_GT(port, 0);
        auto reply = get(port, "api/login.asp?str=" +
                                   requestCipher({token10, "frank", "secret12", machineA}, '|'));
        ASSERT_GE(reply.size(), 3u);
        EXPECT_EQ(reply[2], encryptText(loginProof, token10));
        process.signal(SIGINT);
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_EQ(process.standardError().find("new database"), std::string::npos);
    }
}

TEST(ServiceProcess, HelpAndBadCommandLines)
{
    {
        ServiceProcess process({"--help"});
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_NE(process.standardOutput().find("--listen HOST:PORT"), std::string::npos);
    }
    {
        ServiceProcess process({"--listen", "nonsense"});
        EXPECT_EQ(process.waitForExit(), 2);
        EXPECT_NE(process.standardError().find("--listen wants HOST:PORT"), std::string::npos);
    }
}

TEST(ServiceProcess, APortInUseEndsWithAMessage)
{
    TempFolder folder;
    ServiceProcess first({"--listen", "127.0.0.1:0", "--data", folder.path().string()});
    int port = startAndWaitForPort(first);
    ASSERT_GT(port, 0);
    ServiceProcess second(
        {"--listen", "127.0.0.1:" + std::to_string(port), "--data", folder.path().string()});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_NE(second.standardError().find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
}

}  // namespace
}  // namespace quendrix::service
