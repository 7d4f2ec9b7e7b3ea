// A cpp-httplib TLS server on a loopback port chosen at run time, answering GET / with
// "secure " and the Host it was sent.
#pragma once

#include <httplib.h>

#include <thread>

#include "TestCertificate.h"

namespace quendrix::test {

class TlsServer {
public:
    explicit TlsServer(const TestCertificate& certificate);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return m_port; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace quendrix::test
