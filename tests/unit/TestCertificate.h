// A self-signed certificate and its key, made afresh for a test's TLS server.
#pragma once

#include <string>

namespace quendrix::test {

struct TestCertificate {
    std::string certificateFile;  // PEM
    std::string keyFile;          // PEM
};

// Writes <stem>.crt and <stem>.key; subjectAltName is e.g. "IP:127.0.0.1,DNS:localhost".
TestCertificate makeSelfSigned(const std::string& stem, const std::string& subjectAltName);

}  // namespace quendrix::test
