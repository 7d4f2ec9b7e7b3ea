// Turns the encrypted parameter of a request into its field list, or says why it cannot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrix::service {

struct DecodedRequest {
    std::vector<std::string> fields;
    // Empty when the fields are valid; otherwise a short reason for the log.
    std::string problem;

    bool ok() const { return problem.empty(); }
};

class RequestDecoder {
public:
    // The client always sends whole cipher blocks of hexadecimal digits; anything else is
    // refused here, although the cipher itself would skip an odd last digit.
    static DecodedRequest decode(std::string_view cipher, char separator);
};

}  // namespace quendrix::service
