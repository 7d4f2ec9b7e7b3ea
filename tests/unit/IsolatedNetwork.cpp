// A child process in namespaces of its own, reporting back through a pipe.
#include "IsolatedNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TempDir.h"

namespace quendrix::test {

namespace {

using Clock = std::chrono::steady_clock;

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Returns "" when ready, else why not. A new network namespace has its loopback down.
std::string isolate(const std::string& resolvConf, const std::string& hosts)
{
    // Both namespaces come from one call: the new mount namespace keeps the bind mounts below
    // inside this process, and the new network namespace leaves it only a loopback interface.
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    // Marking every mount under / private, recursively, stops the bind mounts that follow from
    // propagating back into the parent's mount namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind-mounting resolv.conf: ") + std::strerror(errno);
    // An empty hosts path skips this mount, so the child keeps the machine's /etc/hosts.
    if (!hosts.empty() && ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind-mounting hosts: ") + std::strerror(errno);
    // The socket only serves as a handle for the interface ioctls; a datagram IPv4 socket needs no
    // address for that.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting IFF_UP keeps the others; errno from
    // whichever ioctl failed is what the message reports.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // strerror(errno) is evaluated here, before close can change errno.
    const std::string error = up ? "" : std::string("loopback up: ") + std::strerror(errno);
    ::close(fd);
    return error;
}

}  // namespace

// The name files are written before the fork, so the child finds them at the same paths to
// bind-mount over /etc, and dir lives until the child has been reaped.
IsolatedRun runWithNameFiles(const NameFiles& files, const std::function<std::string()>& body,
                             std::chrono::seconds limit)
{
    TempDir dir;
    const std::string resolvConf = dir.file("resolv.conf");
    writeFile(resolvConf, files.resolvConf);
    const std::string hosts = files.hosts.empty() ? "" : dir.file("hosts");
    if (!hosts.empty())
        writeFile(hosts, files.hosts);

    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {false, {}, "pipe"};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {false, {}, "fork"};
    }
    if (child == 0) {
        ::close(channel[0]);
        // The first byte tells the parent whether the body ran. Nothing may leave this block:
        // the child must not go on with the parent's tests.
        std::string report;
        try {
            const std::string error = isolate(resolvConf, hosts);
            // The report is one marker byte and then text: '+' and the body's return value, or '-'
            // and the reason isolation failed; a body returning "ok" sends "+ok".
            report = error.empty() ? "+" + body() : "-" + error;
        } catch (...) {
            report = "-the body threw";
        }
        // After writing, the child calls _exit, which does not unwind the stack, so objects such
        // as dir are not destroyed in the child.
        writeAll(channel[1], report);
        ::_exit(0);
    }
    ::close(channel[1]);

    // The parent closed its write end, so read returns 0 once the child's copy closes at exit,
    // which ends the loop.
    std::string report;
    bool timedOut = false;
    // The deadline is fixed once, and each poll waits at most the time left, so wake-ups never
    // stretch the limit.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // duration_cast truncates: with 0.4 ms left, left.count() is 0 and the run counts as timed
        // out.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{channel[0], POLLIN, 0};
        // A poll that times out or is interrupted goes back to the top, where the time left is
        // computed again.
        if (::poll(&watch, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, std::size_t(n));
    }
    ::close(channel[0]);
    // Only a timed-out child is killed, but every child is reaped by the waitpid that follows.
    if (timedOut)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // A timed-out run still counts as ran and passes on whatever text arrived, without its marker
    // byte.
    if (timedOut)
        return {true, report.empty() ? "" : report.substr(1), "time-out"};
    if (report.empty())
        return {false, {}, "the child ended without a report"};
    // A '-' marker means isolation failed or the body threw, so ran is false and that text is the
    // reason.
    if (report[0] == '-')
        return {false, {}, report.substr(1)};
    return {true, report.substr(1), {}};
}

}  // namespace quendrix::test
