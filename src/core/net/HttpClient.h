// The service's HTTP client: one GET per call, with the headers and limits the service
// was built against.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "net/HttpError.h"

namespace quendrix {

class HttpClient {
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{5000};
    static constexpr std::size_t defaultMaxBody = std::size_t(1) << 20;
    // Bytes of the response heads of one request, interim and proxy heads included: as much
    // as libcurl allows one header line. Older libcurl (Debian 11's) limits only each line,
    // and reads endless lines of head as long as they come.
    static constexpr std::size_t kMaxHead = 100 * 1024;
    // Requests of one call, the first included.
    static constexpr int kMaxRequests = 15;

    explicit HttpClient(std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout,
                        std::chrono::milliseconds readTimeout = kDefaultReadTimeout,
                        std::size_t maxBody = defaultMaxBody);

    // Trust the certificates in this PEM file instead of the system's; verification of the
    // peer and its name stays on either way.
    void setCaBundle(std::string path) { m_caBundle = std::move(path); }

    // The body of the final response, byte for byte. Redirects are followed here; cookies
    // live only as long as this call. Throws HttpError on every failure, including a final
    // status outside 200-299; a chain still redirecting at its last request gives "".
    std::string Get(const std::string& url);

private:
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_readTimeout;
    std::size_t m_maxBody;
    std::string m_caBundle;
};

// The Host field for a URL: its host in ASCII (a name in other letters as punycode), with
// ":port" when the URL names a port other than 80. Throws HttpError for a URL that is not http
// or https, or whose host name has no ASCII form.
std::string hostField(const std::string& url);

}  // namespace quendrix
