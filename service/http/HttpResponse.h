// One answer and how it goes on the wire: always whole (no ranges), never compressed, and
// always the last on its connection.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrix::service {

struct HttpResponse {
    int status = 200;
    // Empty: no Content-Type header (an answer without a body).
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    void setHeader(std::string name, std::string value);
    // The status line, the headers and the body; without the body for a HEAD, with the
    // Content-Length of the GET.
    std::string wire(bool headOnly) const;

    static std::string_view reason(int status);
    // An answer of the front itself, without a body: a refusal or an error.
    static HttpResponse bare(int status);
};

}  // namespace quendrix::service
