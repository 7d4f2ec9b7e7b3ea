// Splitting a reply: the fields joined again by the separator give the text back, and no
// field holds the separator.
#include "FuzzCheck.h"
#include "protocol/ck.h"

using namespace quendrix;
using namespace quendrix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::string sep(input.bytes(input.byte() % 4));
    const std::string text(input.rest());
    const std::vector<std::string> fields = splitstr(text, sep);

    if (text.empty()) {
        require(fields.empty(), "the empty text has no fields");
        return 0;
    }
    require(!fields.empty(), "a text has at least one field");
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            joined += sep;
        joined += fields[i];
        if (!sep.empty())
            require(fields[i].find(sep) == std::string::npos, "a field holds the separator");
    }
    require(joined == text, "the fields make up the text");
    if (sep.empty())
        require(fields.size() == 1, "an empty separator is never found");
    return 0;
}
