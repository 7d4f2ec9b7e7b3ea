// Starting and stopping the in-process service and collecting its log.
#include "RunningService.h"

#include <stdexcept>

namespace quendrix::service {

RunningService::RunningService(std::filesystem::path dataDir, bool bench, Adjust adjust)
    : m_dataDir(std::move(dataDir)), m_bench(bench), m_adjust(std::move(adjust))
{
    start();
}

RunningService::~RunningService()
{
    stop();
}

void RunningService::start()
{
    ServiceSettings settings;
    settings.dataDir = m_dataDir;
    settings.bench = m_bench;
    settings.clock = [this] { return m_now.load(); };
    settings.log = [this](const std::string& line) {
        std::lock_guard guard(m_logMutex);
        m_log.push_back(line);
    };
    if (m_adjust)
        m_adjust(settings);
    m_service = std::make_unique<Service>(settings);
    m_port = m_service->bind("127.0.0.1", 0);
    m_thread = std::thread([this] { m_service->serve(); });
}

void RunningService::stop()
{
    if (!m_service)
        return;
    m_service->stop();
    m_thread.join();
    m_service.reset();
}

void RunningService::restart()
{
    stop();
    start();
}

std::string RunningService::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

httplib::Response RunningService::get(const std::string& pathAndQuery) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    auto result = client.Get(("/" + pathAndQuery).c_str());
    if (!result)
        throw std::runtime_error("no reply to " + pathAndQuery + ": " +
                                 httplib::to_string(result.error()));
    return *result;
}

std::vector<std::string> RunningService::log() const
{
    std::lock_guard guard(m_logMutex);
    return m_log;
}

std::size_t RunningService::logSize() const
{
    std::lock_guard guard(m_logMutex);
    return m_log.size();
}

}  // namespace quendrix::service
