// The sign-up reply: the outcome is one a sign-up can have, with the reply's message exactly
// when the service answered.
#include "FuzzCheck.h"
#include "ReplyBody.h"
#include "protocol/Exchanges.h"

using namespace quendrix;
using namespace quendrix::fuzz;

// Each input is shaped by makeReplyBody into a reply body under appkey; inputs it cannot shape end
// the run early by returning 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    ReplyBody reply;
    if (!makeReplyBody(input, appkey, reply))
        return 0;
    const Reply result = handleRegReply(reply.body);

    // Only accepted and declined may carry a message; noreply and failed must leave it empty, and
    // any other outcome value fails at the default.
    switch (result.outcome) {
        case Outcome::accepted:
        case Outcome::declined:
            break;
        case Outcome::noreply:
        case Outcome::failed:
            require(result.message.empty(), "no message without an answer");
            break;
        default:
            require(false, "an outcome that a sign-up cannot have");
    }
    // An encrypted reply whose plaintext has no '|' has only a status field, so the only outcome
    // allowed is failed.
    if (reply.encrypted && reply.plain.find('|') == std::string::npos)
        require(result.outcome == Outcome::failed, "a reply of one field has no message");
    // The body is trimmed and decrypted apart from handleRegReply, and the plaintext must start
    // with status 1.
    if (result.outcome == Outcome::accepted)
        require(decryptText(trimReply(reply.body), appkey).starts_with("1|"),
                "accepted only with the status 1");
    return 0;
}
