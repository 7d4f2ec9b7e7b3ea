// Resolving a Location the service sent: whatever the bytes, the path, query and fragment of
// the result carry no byte a request line cannot, and dot segments are gone from the path.
#include "FuzzCheck.h"
#include "net/UriReference.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

bool sendable(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && std::string_view("\"<>`{}").find(c) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::string reference(input.rest());
    const std::string target = resolveReference("http://h:1/x/y/page?k=1", reference);

    // Past the scheme and the authority, which come out as written.
    std::size_t at = target.find_first_of(":/?#");
    at = at != std::string::npos && target[at] == ':' ? at + 1 : 0;
    if (target.compare(at, 2, "//") == 0)
        at = std::min(target.find_first_of("/?#", at + 2), target.size());
    const std::string rest = target.substr(at);
    for (const char c : rest)
        require(sendable(c), "an unescaped byte in path, query or fragment");

    const std::string path = rest.substr(0, rest.find_first_of("?#"));
    require(path.find("/./") == std::string::npos && path.find("/../") == std::string::npos,
            "a dot segment left in the path");
    return 0;
}
