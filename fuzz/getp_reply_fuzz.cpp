// The password retrieval reply: the outcome is one a retrieval can have, and an answer is
// taken only when the reply echoes this request's token.
#include "FuzzCheck.h"
#include "ReplyBody.h"
#include "protocol/Exchanges.h"

using namespace quendrix;
using namespace quendrix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    ReplyBody reply;
    if (!makeReplyBody(input, appkey, reply))
        return 0;
    const Reply result = handleGetpReply(reply.body, requestToken);

    switch (result.outcome) {
        case Outcome::answered:
            require(
                decryptText(trimReply(reply.body), appkey).find(requestToken) != std::string::npos,
                "answered without the token");
            break;
        case Outcome::unverified:
        case Outcome::noreply:
        case Outcome::failed:
            require(result.message.empty(), "a message only with an answer");
            break;
        default:
            require(false, "an outcome that a retrieval cannot have");
    }
    if (reply.encrypted && reply.plain.find(requestToken) == std::string::npos)
        require(result.outcome != Outcome::answered, "a reply without the token is no answer");
    return 0;
}
