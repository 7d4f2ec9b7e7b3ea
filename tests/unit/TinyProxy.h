// A real HTTP proxy (tinyproxy) on the loopback for a test, with host names that resolve for the
// proxy alone.
#pragma once

#include <sys/types.h>

#include <string>

#include "TempDir.h"

namespace quendrix::test {

class TinyProxy {
public:
    // hosts: lines of the proxy's own /etc/hosts; config: further lines of its configuration
    // (BasicAuth, say). started() is false, and reason() says why, where tinyproxy or the
    // namespace cannot be had.
    TinyProxy(const std::string& hosts, const std::string& config = {});
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool started() const { return m_pid > 0; }
    const std::string& reason() const { return m_reason; }
    int port() const { return m_port; }
    // "http://127.0.0.1:port"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Requests the proxy has taken so far, by its log ("Request (file descriptor ...): GET ...").
    int requestsSeen() const;

private:
    bool start(const std::string& hosts, const std::string& config);
    void stop();

    TempDir m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_reason;
};

}  // namespace quendrix::test
