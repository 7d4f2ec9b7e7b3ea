// quendrix-service as a child process, its stdout and stderr read through pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quendrix::service {

class ServiceProcess {
public:
    // environment: NAME=VALUE entries added to the test's own; launcher: a command, by its
    // full path, that runs the program, such as prlimit with its options.
    explicit ServiceProcess(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {},
                            const std::vector<std::string>& launcher = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Reads stdout until a full line matches, or the limit passes.
    std::optional<std::smatch> waitForLine(const std::regex& pattern);
    // Waits for the end of the process; its exit status, or -1 past the limit.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));

    void signal(int number);
    // What it has written to stderr (its log) so far, without waiting.
    const std::string& errorsSoFar();
    pid_t pid() const { return m_pid; }
    const std::string& standardError() const { return m_stderr; }
    const std::string& standardOutput() const { return m_stdout; }

private:
    // False at the end of the stream.
    static bool readSome(int fd, std::string& into, int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout, m_stderr, m_line;
};

// The port of the "listening on 127.0.0.1:PORT" line; 0 without one.
int startAndWaitForPort(ServiceProcess& process);

}  // namespace quendrix::service
