// Another local user's process against the service: it holds idle connections, spends the
// throttles on purpose, or guesses one account's password from a hundred loopback addresses,
// while a logged-in client of a user of its own sends its online reports and logs in again.
// The attacker is a process of its own under another uid (service_attacker via setpriv), as
// on a shared machine; the service keys loopback peers by the owner of their socket. The
// service runs in-process, as its program, and as the package's unit runs it (unit_sandbox).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "RawConnection.h"
#include "RunningService.h"
#include "ServiceProcess.h"
#include "ServiceConfig.h"
#include "TempFolder.h"
#include "Wire.h"
#include "protocol/UnitAES.h"

extern char** environ;

namespace quendrix::service {
namespace {

using namespace std::chrono_literals;

constexpr char kToken[] = "Tok0123456";
// What an attack may add at most to the time of a login or a report: the request's own cost
// (a password hash, slow under a sanitizer) is measured before the attack.
constexpr auto kPrompt = 1s;

class Attacker {
public:
    Attacker(int port, const std::vector<std::string>& args)
    {
        // A copy where the other user can reach it, whatever the build folder's modes.
        namespace fs = std::filesystem;
        fs::permissions(m_folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        auto program = m_folder.path() / "service_attacker";
        fs::copy_file(QUENDRIX_SERVICE_ATTACKER, program);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        std::vector<std::string> all = {"/usr/bin/setpriv",
                                        "--reuid=" + std::to_string(kOtherUser),
                                        "--regid=" + std::to_string(kOtherUser),
                                        "--clear-groups",
                                        "--",
                                        program.string(),
                                        std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        if (rc != 0)
            throw std::runtime_error("cannot start the attacker");
    }
    ~Attacker()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_out);
    }
    Attacker(const Attacker&) = delete;
    Attacker& operator=(const Attacker&) = delete;

    // Whether it said "ready" within the limit.
    bool ready(std::chrono::milliseconds limit = 30s)
    {
        std::string said;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (said.find("ready\n") == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[256];
            auto n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    TempFolder m_folder;
    pid_t m_pid = -1;
    int m_out = -1;
};

struct Attack {
    const char* what;
    std::vector<std::string> args;
    // Log lines that show the attack in the state under test, and how many of them; empty
    // when no line does.
    const char* bites;
    std::size_t bitesAfter;
    // Whether the client is still served where local users are one key (where the owner of a
    // loopback socket cannot be told, as under a unit with PrivateUsers=).
    bool heldOffWithoutUsers;
};

enum class Runs {
    // The program with its defaults, as scripts/run starts it.
    program,
    inProcess,
    // Every local user one key, as where the owner of a loopback socket cannot be told.
    inProcessUsersAsOne,
    // The program under the package's unit: a user of its own, its user mapping, mounts and
    // system call filter.
    asTheUnit,
    // The same with the sandboxing an administrator could add back in a drop-in, which hides
    // every other user's uid from the service.
    asTheUnitWithPrivateUsers,
};

// The uid the unit's DynamicUser= would pick first.
constexpr int kServiceUser = 61184;
// The logged-in client's user: an ordinary one, as a desktop user is. (Root would stay
// visible to a service under PrivateUsers=, where every other user is one.)
constexpr int kClientUser = kThirdUser;

struct Case {
    Attack attack;
    Runs runs;
};

const char* suffix(Runs runs)
{
    switch (runs) {
        case Runs::program:
            return "_program";
        case Runs::inProcess:
            return "";
        case Runs::inProcessUsersAsOne:
            return "_usersAsOne";
        case Runs::asTheUnit:
            return "_asTheUnit";
        case Runs::asTheUnitWithPrivateUsers:
            return "_asTheUnitWithPrivateUsers";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.attack.what << suffix(c.runs);
}

#ifdef QUENDRIX_UNIT_SANDBOX
constexpr const char* kUnitSandbox = QUENDRIX_UNIT_SANDBOX;
#else
constexpr const char* kUnitSandbox = nullptr;  // built without libseccomp
#endif

// What runs the program as the package's unit would, with these lines added as a drop-in.
std::vector<std::string> asTheUnit(const std::filesystem::path& dataFolder,
                                   const std::vector<std::string>& dropIn = {})
{
    std::vector<std::string> launcher = {kUnitSandbox, QUENDRIX_SERVICE_UNIT,
                                         std::to_string(kServiceUser), dataFolder.string()};
    launcher.insert(launcher.end(), dropIn.begin(), dropIn.end());
    launcher.push_back("--");
    return launcher;
}

// The drop-in that hides every other user's uid from the service.
const std::vector<std::string> kPrivateUsers = {"PrivateUsers=yes"};

// The service under attack, in-process or as its program, with its log.
class Target {
public:
    explicit Target(Runs runs)
    {
        if (runs == Runs::program || runs == Runs::asTheUnit ||
            runs == Runs::asTheUnitWithPrivateUsers) {
            std::vector<std::string> launcher;
            if (runs == Runs::asTheUnit)
                launcher = asTheUnit(m_folder.path());
            else if (runs == Runs::asTheUnitWithPrivateUsers)
                launcher = asTheUnit(m_folder.path(), kPrivateUsers);
            m_process = std::make_unique<ServiceProcess>(
                std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", m_folder.path().string()},
                std::vector<std::string>{}, launcher);
            m_port = startAndWaitForPort(*m_process);
            // Its log is read all along: a full pipe would stop the service mid-line.
            m_reader = std::thread([this] {
                while (!m_done) {
                    {
                        std::lock_guard guard(m_mutex);
                        m_process->errorsSoFar();
                    }
                    std::this_thread::sleep_for(10ms);
                }
            });
            return;
        }
        bool split = runs == Runs::inProcess;
        m_service = std::make_unique<RunningService>(
            m_folder.path(), false, [split](ServiceSettings& s) { s.splitLocalUsers = split; });
        m_port = m_service->port();
    }

    ~Target()
    {
        m_done = true;
        if (m_reader.joinable())
            m_reader.join();
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    int port() const { return m_port; }

    std::size_t linesWith(const std::string& text)
    {
        std::size_t seen = 0;
        if (m_service) {
            for (const auto& line : m_service->log())
                seen += line.find(text) != std::string::npos;
            return seen;
        }
        std::lock_guard guard(m_mutex);
        const auto& log = m_process->errorsSoFar();
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++seen;
        return seen;
    }

private:
    TempFolder m_folder;
    std::unique_ptr<RunningService> m_service;
    std::unique_ptr<ServiceProcess> m_process;
    int m_port = 0;
    std::mutex m_mutex;
    std::atomic<bool> m_done{false};
    std::thread m_reader;
};

class ServiceLocalUsersTest : public ::testing::TestWithParam<Case> {};

bool loginAccepted(const RawAnswer& answer)
{
    auto fields = replyFields(answer.body);
    return fields.size() >= 3 && fields[2] == encryptText(loginProof, kToken);
}

std::string login()
{
    return "api/login.asp?str=" +
           requestCipher({kToken, Service::kDemoName, Service::kDemoPassword, machineA}, '|');
}

std::string onlineReport()
{
    return "api/online.asp?str=" +
           requestCipher({kToken, "1", Service::kDemoName, machineA}, ',');
}

TEST_P(ServiceLocalUsersTest, TheClientOfAnotherUserIsServedPromptly)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root: the attacker runs under a uid of its own";
    bool underTheUnit =
        GetParam().runs == Runs::asTheUnit || GetParam().runs == Runs::asTheUnitWithPrivateUsers;
    if (underTheUnit && !kUnitSandbox)
        GTEST_SKIP() << "built without libseccomp: no unit_sandbox";
    const auto& attack = GetParam().attack;
    Target service(GetParam().runs);
    ASSERT_GT(service.port(), 0);
    auto quiet = rawGet("127.0.0.1", service.port(), login(), kClientUser);
    ASSERT_TRUE(loginAccepted(quiet));
    const auto prompt = kPrompt + quiet.took;

    Attacker attacker(service.port(), attack.args);
    ASSERT_TRUE(attacker.ready());
    if (*attack.bites) {
        auto bitten = [&] { return service.linesWith(attack.bites) >= attack.bitesAfter; };
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!bitten() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(bitten()) << "the attack never reached the state under test";
    }

    // A few rounds spread over the attack, each a report of the running session and a new
    // login of the same user. An attack that reaches this user holds every round (a turn of
    // a spent throttle, or a connection that waits for a place), while a busy machine may
    // stall any one round: the middle of each kind's times is held to the bound.
    std::vector<std::chrono::milliseconds> reports, logins;
    for (int round = 0; round < 7; ++round) {
        auto report = rawGet("127.0.0.1", service.port(), onlineReport(), kClientUser);
        EXPECT_EQ(reportWord(report.body, kToken), onlineAck) << round << " " << report.statusLine;
        reports.push_back(report.took);
        auto again = rawGet("127.0.0.1", service.port(), login(), kClientUser);
        EXPECT_TRUE(loginAccepted(again)) << round << " " << again.statusLine;
        logins.push_back(again.took);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_LT(median(reports), prompt) << "reports";
    EXPECT_LT(median(logins), prompt) << "logins";
}

std::vector<Attack> attacks()
{
    return {
        {"64 idle connections", {"idle", "64"}, "", 0, true},
        // Wrong passwords for made-up names past what the address once allowed for all its
        // accounts (60), and sign-ups of a taken name past their allowance (10).
        {"spent throttles", {"spend"}, "refused for user 'made", 62, true},
        // Until the attacker's own guesses are turned away.
        {"guesses from 100 addresses", {"guess", Service::kDemoName, "100"},
         "login: refused at once", 1, false},
    };
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& attack : attacks()) {
        all.push_back({attack, Runs::program});
        all.push_back({attack, Runs::inProcess});
        all.push_back({attack, Runs::asTheUnit});
        if (attack.heldOffWithoutUsers) {
            all.push_back({attack, Runs::inProcessUsersAsOne});
            all.push_back({attack, Runs::asTheUnitWithPrivateUsers});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, ServiceLocalUsersTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.attack.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + suffix(info.param.runs);
                         });

// The unit as packaged lets the service tell local users apart, and its log says so at start;
// so does it where a drop-in takes that away.
struct UnitCase {
    const char* what;
    std::vector<std::string> dropIn;
    const char* logged;
};

void PrintTo(const UnitCase& c, std::ostream* out)
{
    *out << c.what;
}

class ServiceUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ServiceUnitTest, TheLogSaysHowLocalPeersCount)
{
    if (!canActAsOtherUsers())
        GTEST_SKIP() << "needs root: the service runs under a uid of its own";
    if (!kUnitSandbox)
        GTEST_SKIP() << "built without libseccomp: no unit_sandbox";
    TempFolder folder;
    ServiceProcess process({"--listen", "127.0.0.1:0", "--data", folder.path().string()}, {},
                           asTheUnit(folder.path(), GetParam().dropIn));
    ASSERT_GT(startAndWaitForPort(process), 0) << process.errorsSoFar();
    EXPECT_NE(process.errorsSoFar().find(GetParam().logged), std::string::npos)
        << process.errorsSoFar();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceUnitTest,
    ::testing::Values(
        UnitCase{"asPackaged", {}, "local peers count by the user that owns their socket"},
        UnitCase{"withPrivateUsers", kPrivateUsers,
                 "the users this user namespace does not map count as one"},
        UnitCase{"withoutNetlink",
                 {"RestrictAddressFamilies=", "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"},
                 "local peers count as one: no socket diagnostics (Address family not supported"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quendrix::service
