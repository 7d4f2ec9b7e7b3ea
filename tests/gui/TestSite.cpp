// The test site's server thread and its record of requests.
#include "TestSite.h"

#include <algorithm>

namespace quendrix::test {

TestSite::TestSite(const std::vector<Route>& routes, int port)
    : m_server(std::make_unique<httplib::Server>())
{
    start(routes, port);
}

TestSite::TestSite(const std::vector<Route>& routes, const Tls& tls)
    : m_server(
          std::make_unique<httplib::SSLServer>(tls.certificateFile.c_str(), tls.keyFile.c_str())),
      m_tls(true)
{
    start(routes, 0);
}

void TestSite::start(const std::vector<Route>& routes, int port)
{
    // Before any route is chosen: a request for a path no route serves is kept too.
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        ++m_requests[request.path];
        m_targets.push_back(request.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const Route& route : routes)
        m_server->Get(route.pattern, route.handler);
    m_server->set_keep_alive_max_count(1);
    if (port == 0)
        m_port = std::max(m_server->bind_to_any_port("127.0.0.1"), 0);
    else if (m_server->bind_to_port("127.0.0.1", port))
        m_port = port;
    if (m_port == 0)
        return;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Listening before the constructor returns: a stop() that came before the thread's loop
    // began would leave it waiting in accept() for good.
    while (!m_server->is_running())
        std::this_thread::yield();
}

TestSite::~TestSite()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string TestSite::url(const std::string& path) const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

int TestSite::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(path);
    return found != m_requests.end() ? found->second : 0;
}

std::vector<std::string> TestSite::targets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

}  // namespace quendrix::test
