// %XX escapes of request targets: their check and their decoding, written once for the head
// reader and the query.
#pragma once

#include <string>
#include <string_view>

namespace quendrix::service {

// Every "%" followed by two hexadecimal digits.
bool percentEscapesWellFormed(std::string_view text);
// Escapes decoded; a malformed one is kept as it stands. plusIsSpace: as in a query.
std::string percentDecoded(std::string_view text, bool plusIsSpace);

}  // namespace quendrix::service
