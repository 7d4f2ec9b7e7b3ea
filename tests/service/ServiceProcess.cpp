// Spawning quendrix-service and reading its output and exit.
#include "ServiceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

// Runs the service binary as a child process with its stdout and stderr on pipes, collects what it
// writes into strings, and reports its exit status. waitForLine consumes stdout one full line at a
// time, waitForExit polls for the end without blocking and then drains both pipes, and the
// destructor kills and reaps a child that has not yet been waited for. environ supplies the test's
// own variables, which follow the ones the caller passes.
extern char** environ;

namespace quendrix::service {

namespace {
// The time waitForLine allows for a matching line.
constexpr auto generousLimit = std::chrono::seconds(30);
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment,
                               const std::vector<std::string>& launcher)
{
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the child; the dup2 copies on 1 and 2 do not carry the
    // flag, so only those stay open there.
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // argv[0] is the launcher when one is given, otherwise the binary. posix_spawn does not search
    // PATH, so it has to be a full path.
    std::vector<std::string> all = launcher;
    all.push_back(QUENDRIX_SERVICE_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Copied so data() yields writable char*; the given entries come before the inherited ones.
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(nullptr);
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write ends, a read would never see end of file after the child
    // exits.
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err = err[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + all[0]);
}

ServiceProcess::~ServiceProcess()
{
    // m_pid is -1 once waitForExit has reaped the child, so an exited process is not signalled
    // again.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    close(m_out);
    close(m_err);
}

std::optional<std::smatch> ServiceProcess::waitForLine(const std::regex& pattern)
{
    auto deadline = std::chrono::steady_clock::now() + generousLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Lines already buffered are tried first; lines that do not match are dropped.
        for (auto at = m_stdout.find('\n'); at != std::string::npos; at = m_stdout.find('\n')) {
            // The match points into m_line, so the returned smatch stays valid until the next
            // call.
            m_line = m_stdout.substr(0, at);
            m_stdout.erase(0, at + 1);
            std::smatch match;
            if (std::regex_match(m_line, match, pattern))
                return match;
        }
        // readSome is false only at end of file or on a read error; a 100 ms poll with nothing to
        // read returns true and the loop goes on.
        if (!readSome(m_out, m_stdout, 100))
            break;
    }
    return std::nullopt;
}

int ServiceProcess::waitForExit(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // Timeout 0 reads until nothing is pending, so the output written just before the exit
            // is caught.
            while (readSome(m_err, m_stderr, 0)) {
            }
            while (readSome(m_out, m_stdout, 0)) {
            }
            // A process killed by a signal reports 128 plus its number, e.g. 137 for SIGKILL.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Reading stderr while waiting keeps the child from blocking on a full pipe and paces the
        // loop at 10 ms.
        readSome(m_err, m_stderr, 10);
    }
    // The child is left running and still recorded, so the destructor kills it.
    return -1;
}

const std::string& ServiceProcess::errorsSoFar()
{
    while (readSome(m_err, m_stderr, 0)) {
    }
    return m_stderr;
}

void ServiceProcess::signal(int number)
{
    kill(m_pid, number);
}

bool ServiceProcess::readSome(int fd, std::string& into, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // On timeout or a poll error, true with a positive wait (still open) and false with 0, which
    // ends the draining loops.
    if (poll(&p, 1, timeoutMs) <= 0)
        return timeoutMs > 0;
    char buffer[4096];
    auto n = read(fd, buffer, sizeof buffer);
    // A read of 0 is end of file.
    if (n <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

int startAndWaitForPort(ServiceProcess& process)
{
    // regex_match needs the whole line to match; group 1 holds the port's digits.
    auto match = process.waitForLine(std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)"));
    if (!match)
        return 0;
    return std::stoi((*match)[1].str());
}

}  // namespace quendrix::service
