// Whole hexadecimal cipher blocks deciphered under appkey and split into their fields.
#include "service/RequestDecoder.h"

#include <algorithm>

#include "ServiceConfig.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix::service {

namespace {

// A cipher block is 16 bytes, written as two hexadecimal digits per byte, so a parameter of 64
// digits is two blocks and one of 40 digits is refused.
constexpr std::size_t kBlockDigits = 32;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

DecodedRequest RequestDecoder::decode(std::string_view cipher, char separator)
{
    DecodedRequest request;
    if (cipher.empty()) {
        request.problem = "no encrypted parameter";
        return request;
    }
    // The checks run from broadest to narrowest, so the log names the first way a parameter fails:
    // "zz" is reported as not hexadecimal, never as a bad length.
    if (!std::all_of(cipher.begin(), cipher.end(), isHexDigit)) {
        request.problem = "parameter is not hexadecimal";
        return request;
    }
    if (cipher.size() % kBlockDigits) {
        request.problem = "parameter length " + std::to_string(cipher.size()) +
                          " is not a whole number of cipher blocks";
        return request;
    }
    // Only EConvertError becomes a problem; the plain text is split on the single separator
    // character the caller chose.
    try {
        request.fields = splitstr(decryptText(cipher, appkey), std::string(1, separator));
    } catch (const EConvertError&) {
        request.problem = "parameter does not decrypt";
    }
    return request;
}

}  // namespace quendrix::service
