// The login reply: whatever comes back, the outcome is one a login can have, and access is
// granted only when the reply echoes this request's token and carries its proof.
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
    // The handler gets the body exactly as built, whether encrypted, padded with white space, or
    // both, together with the fixed request token.
    const LoginReply result = handleLoginReply(reply.body, requestToken);

    // The token comes back unchanged whatever the outcome.
    require(result.token == requestToken, "the request's token comes back for the start page");
    switch (result.outcome) {
        case Outcome::accepted:
        case Outcome::refused:
        case Outcome::unverified:
        case Outcome::noreply:
        case Outcome::failed:
            break;
        default:
            require(false, "an outcome that a login cannot have");
    }
    // A message may appear only with a refusal.
    if (result.outcome != Outcome::refused)
        require(result.message.empty(), "a message only with a refusal");
    // Both answered outcomes need the trimmed, decrypted body to contain the token. Acceptance
    // also needs the proof, which is loginProof encrypted under that token.
    if (result.outcome == Outcome::accepted || result.outcome == Outcome::refused) {
        const std::string text = decryptText(trimReply(reply.body), appkey);
        require(text.find(requestToken) != std::string::npos, "answered without the token");
        if (result.outcome == Outcome::accepted)
            require(text.find(encryptText(loginProof, requestToken)) != std::string::npos,
                    "granted without the proof");
    }
    // If the plain text encrypted by the target lacks the token, neither accepted nor refused may
    // result.
    if (reply.encrypted && reply.plain.find(requestToken) == std::string::npos)
        require(result.outcome != Outcome::accepted && result.outcome != Outcome::refused,
                "a reply without the token is not taken as an answer");
    return 0;
}
