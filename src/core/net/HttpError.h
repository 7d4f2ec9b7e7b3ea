// Every way a GET can fail: name, connection, time-out, status, size, URL, TLS, proxy.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrix {

class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& what, std::string proxy = {})
        : std::runtime_error(what), m_proxy(std::move(proxy))
    {
    }

    // The proxy the failed request went through, without credentials; empty when direct.
    const std::string& proxy() const { return m_proxy; }

private:
    std::string m_proxy;
};

}  // namespace quendrix
