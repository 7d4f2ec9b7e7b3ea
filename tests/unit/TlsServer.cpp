// The tests' TLS server: started on a free loopback port, stopped with the test.
#include "TlsServer.h"

#include <chrono>

namespace quendrix::test {

TlsServer::TlsServer(const TestCertificate& certificate)
    : m_server(certificate.certificateFile.c_str(), certificate.keyFile.c_str())
{
    m_server.Get("/", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("secure " + request.get_header_value("Host"), "text/html");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer()
{
    m_server.stop();
    m_thread.join();
}

}  // namespace quendrix::test
