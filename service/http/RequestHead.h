// Reads a request head as its bytes arrive: where it ends, whether it stays within the limits
// and is well formed, and the request it carries. The only reading of a request: routing,
// the throttle and the handlers all take the request from here.
#pragma once

#include <cstddef>
#include <string_view>

#include "service/http/HttpLimits.h"
#include "service/http/HttpRequest.h"

namespace quendrix::service {

class RequestHead {
public:
    enum class State { incomplete, complete, refused };

    // Looks at everything received so far. A verdict of refused or complete does not change
    // with bytes received later.
    static RequestHead check(std::string_view received, const HttpLimits& limits);
    // The request line without its CRLF: exactly method SP target SP HTTP/1.0 or HTTP/1.1,
    // the method a token, the target an origin-form path (and query) of visible ASCII with
    // well-formed %XX escapes, its path decoding to no control byte. Fills method, path and
    // params; returns 0, or the status to refuse with.
    static int readRequestLine(std::string_view line, HttpRequest& request);

    State state = State::incomplete;
    // When refused: the status to answer with.
    int status = 0;
    // When complete: the head's length including its blank line, and the request (without
    // its peer).
    std::size_t length = 0;
    HttpRequest request;
};

}  // namespace quendrix::service
