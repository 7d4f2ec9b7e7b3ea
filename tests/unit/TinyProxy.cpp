// tinyproxy started for a test through tests/support/proxy-with-hosts, on a port free at the
// time, and stopped with the test.
#include "TinyProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quendrix::test {

namespace {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The && chain reads the port only after both bind and getsockname have succeeded; otherwise
    // port stays 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Checks for a listener with one blocking connect to the loopback port. The connection is closed
// at once without sending anything.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

}  // namespace

// If the binary is missing, m_pid stays -1 and m_reason is set, so started() reports false.
// Otherwise up to five starts are tried. Only a "port taken" failure leads to another try, and the
// loop also ends once m_pid is positive.
TinyProxy::TinyProxy(const std::string& hosts, const std::string& config)
{
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) {
        m_reason = "tinyproxy is not installed (scripts/setup installs it)";
        return;
    }
    // The port is free when chosen; another program may take it before the proxy does.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt)
        if (!start(hosts, config) && !m_reason.empty() && m_reason != "port taken")
            return;
}

// stop() returns at once when no proxy was started, so destroying a failed TinyProxy does nothing.
TinyProxy::~TinyProxy()
{
    stop();
}

// Each call picks a fresh port and rewrites both files, so a retry after "port taken" writes the
// new port into the configuration. The caller's hosts lines follow the localhost line, and the
// caller's config lines come after the built-in ones.
bool TinyProxy::start(const std::string& hosts, const std::string& config)
{
    m_port = freeLoopbackPort();
    writeFile(m_folder.file("hosts"), "127.0.0.1 localhost\n" + hosts);
    // tinyproxy before 1.11 (Debian 11's) serves from a pool of processes that it starts only
    // when told how many; 1.11 serves from threads and skips these lines with a warning.
    writeFile(m_folder.file("tinyproxy.conf"),
              "Port " + std::to_string(m_port) +
                  "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                  "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\n"
                  "LogLevel Info\nDisableViaHeader Yes\nLogFile \"" +
                  m_folder.file("tinyproxy.log") + "\"\n" + config);
    // These strings are built before fork, so the child only has to call execl and _exit.
    const std::string script = std::string(QUENDRIX_TEST_SUPPORT_DIR) + "/proxy-with-hosts";
    const std::string hostsFile = m_folder.file("hosts");
    const std::string configFile = m_folder.file("tinyproxy.conf");
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_reason = "fork failed";
        return false;
    }
    // In the child, execl replaces the process with the script, passing the hosts and
    // configuration paths. If exec fails, _exit(127) ends the child without running the parent's
    // destructors, and the parent's waitpid sees it end.
    if (pid == 0) {
        ::execl(script.c_str(), script.c_str(), hostsFile.c_str(), configFile.c_str(), nullptr);
        ::_exit(127);
    }
    // Polls every 10 ms for up to 20 s until either the child ends or the port accepts a
    // connection.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        int status = 0;
        // With WNOHANG, waitpid returns pid only once the child has ended, and that call also
        // reaps it. The log then tells why it ended. "ddress already in use" matches either
        // capital or small first letter, and yields the one reason the constructor retries.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::ifstream log(m_folder.file("tinyproxy.log"));
            std::stringstream text;
            text << log.rdbuf();
            m_reason = text.str().find("ddress already in use") != std::string::npos
                           ? "port taken"
                           : "the proxy ended at once (no namespace without root?) " + text.str();
            return false;
        }
        // Only a successful connect records the pid, which is what makes started() true and lets
        // the destructor stop the proxy.
        if (accepts(m_port)) {
            m_pid = pid;
            m_reason.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // By this point the child has been killed and reaped, so m_pid stays -1 and no process is left
    // behind.
    m_reason = "the proxy did not listen within 20 s";
    return false;
}

// Sends SIGTERM and blocks until the child ends. Resetting m_pid to -1 makes a second call do
// nothing.
void TinyProxy::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Reopens the log on each call, so the count covers everything logged so far. A missing or
// unreadable log gives 0.
int TinyProxy::requestsSeen() const
{
    std::ifstream log(m_folder.file("tinyproxy.log"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("]: Request (file descriptor") != std::string::npos)
            ++count;
    return count;
}

}  // namespace quendrix::test
