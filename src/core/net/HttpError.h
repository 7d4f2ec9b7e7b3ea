// Every way a GET can fail: name, connection, time-out, status, size, URL, TLS.
#pragma once

#include <stdexcept>

namespace quendrix {

class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quendrix
