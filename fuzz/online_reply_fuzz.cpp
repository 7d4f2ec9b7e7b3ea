// The online and offline reply, decrypted under the report's own token: only the agreed word
// acknowledges, and nothing but a conversion error fails.
#include "FuzzCheck.h"
#include "ReplyBody.h"
#include "protocol/Exchanges.h"
#include "protocol/TextCodec.h"

using namespace quendrix;
using namespace quendrix::fuzz;

namespace {

const std::string reportToken = "aB3dE6gH";

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    ReplyBody reply;
    if (!makeReplyBody(input, reportToken, reply))
        return 0;
    const Outcome outcome = handleOnlineReply(reply.body, reportToken);

    require(outcome == Outcome::acknowledged || outcome == Outcome::unacknowledged ||
                outcome == Outcome::failed,
            "an outcome that a report cannot have");
    // The cipher reads whole pairs of characters only; an odd last one is never read, even
    // when it takes more than one byte.
    const std::u16string units = utf8ToUtf16(reply.body);
    bool allHex = true;
    for (std::size_t i = 0; i + 1 < units.size(); i += 2)
        allHex = allHex && isHexDigit(units[i]) && isHexDigit(units[i + 1]);
    require((outcome == Outcome::failed) == !allHex, "failed exactly when a pair is not hex");
    if (reply.encrypted && !(reply.plain == onlineAck))
        require(outcome != Outcome::acknowledged, "acknowledged by another word");
    return 0;
}
