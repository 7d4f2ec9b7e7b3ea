// The service running in-process on a free loopback port, with a clock the test turns and
// its log lines collected.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/Service.h"

namespace quendrix::service {

class RunningService {
public:
    using Adjust = std::function<void(ServiceSettings&)>;
    // bench: the timing probes of --bench. adjust: changes to the settings, such as limits.
    explicit RunningService(std::filesystem::path dataDir, bool bench = false, Adjust adjust = {});
    ~RunningService();

    int port() const { return m_port; }
    // Ends with "/", like the client's base URL.
    std::string baseUrl() const;

    // A GET with a fresh connection, as the client makes it; throws when there is no reply.
    httplib::Response get(const std::string& pathAndQuery) const;

    std::vector<std::string> log() const;
    std::size_t logSize() const;

    // Moves the service's clock on.
    void advance(std::int64_t seconds) { m_now += seconds; }

    // Stops the server and starts a new one on the same folder (and a new port).
    void restart();

private:
    void start();
    void stop();

    std::filesystem::path m_dataDir;
    bool m_bench;
    Adjust m_adjust;
    std::atomic<std::int64_t> m_now{1'750'000'000};
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<Service> m_service;
    std::thread m_thread;
    int m_port = 0;
};

}  // namespace quendrix::service
