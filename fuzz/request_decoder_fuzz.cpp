// The service's reading of a request parameter: any query gives fields or a reason, never a
// crash; a parameter the client encrypted gives back exactly the client's fields.
#include <algorithm>

#include "FuzzCheck.h"
#include "ServiceConfig.h"
#include "protocol/TextCodec.h"
#include "protocol/UnitAES.h"
#include "service/RequestDecoder.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string joined(const std::vector<std::string>& fields, char separator)
{
    std::string list;
    for (std::size_t i = 0; i < fields.size(); ++i)
        list += (i ? std::string(1, separator) : "") + fields[i];
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t mode = input.byte();
    const char separator = (mode & 1) ? ',' : '|';
    const std::string rest(input.rest());

    if (mode & 2) {
        // A field list as the client sends it; text that UTF-8 cannot carry is left out.
        if (utf16ToUtf8(utf8ToUtf16(rest)) != rest || utf8ToUtf16(rest).size() > 0xFFFF)
            return 0;
        const service::DecodedRequest request =
            service::RequestDecoder::decode(encryptText(rest, appkey), separator);
        require(request.ok(), "the client's own parameter is refused");
        require(joined(request.fields, separator) == rest, "the fields differ from the client's");
        return 0;
    }

    const service::DecodedRequest request = service::RequestDecoder::decode(rest, separator);
    if (request.ok()) {
        require(!rest.empty() && rest.size() % 32 == 0, "only whole cipher blocks are read");
        require(std::all_of(rest.begin(), rest.end(), isHexDigit), "only hexadecimal is read");
    } else {
        require(request.fields.empty(), "no fields with a refusal");
    }
    return 0;
}
