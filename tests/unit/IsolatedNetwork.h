// Runs part of a test in a child process with a network and a mount namespace of its own: a
// loopback interface alone, and /etc/resolv.conf replaced for that child only.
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

// The body runs after the namespaces are made; a child still running at the limit is killed
// and its run reported with the reason "time-out".
IsolatedRun runWithResolvConf(const std::string& resolvConf,
                              const std::function<std::string()>& body, std::chrono::seconds limit);

}  // namespace quendrix::test
