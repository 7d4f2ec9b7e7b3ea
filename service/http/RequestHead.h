// Checks a request head as its bytes arrive, before any of it reaches the HTTP library:
// where it ends, whether it stays within the limits, and the path it asks for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "service/http/HttpLimits.h"

namespace quendrix::service {

class RequestHead {
public:
    enum class State { incomplete, complete, refused };

    // Looks at everything received so far.
    static RequestHead check(std::string_view received, const HttpLimits& limits);

    State state = State::incomplete;
    // When refused: the status to answer with.
    int status = 0;
    // When complete: the head's length including its blank line, and the path without query,
    // decoded as the HTTP library decodes it for routing.
    std::size_t length = 0;
    std::string path;
};

}  // namespace quendrix::service
