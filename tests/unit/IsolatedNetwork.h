// Runs part of a test in a child process with a network and a mount namespace of its own: a
// loopback interface alone, and /etc/resolv.conf (and /etc/hosts) replaced for that child only.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace quendrix::test {

struct IsolatedRun {
    bool ran = false;    // false when the namespaces could not be made; reason says why
    std::string output;  // what the body returned
    std::string reason;
};

// The name files of the child; an empty hosts keeps the machine's /etc/hosts.
struct NameFiles {
    std::string resolvConf;
    std::string hosts;
};

// The body runs after the namespaces are made; a child still running at the limit is killed
// and its run reported with the reason "time-out".
IsolatedRun runWithNameFiles(const NameFiles& files, const std::function<std::string()>& body,
                             std::chrono::seconds limit);

}  // namespace quendrix::test
