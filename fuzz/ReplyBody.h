// The reply body a reply target hands to its handler. Random bytes seldom decrypt to a text
// with fields, so the data can also be the plain reply, which is then encrypted as a service
// would send it; "@P" in it stands for the login proof of the token.
#pragma once

#include <string>

#include "FuzzCheck.h"
#include "ServiceConfig.h"
#include "protocol/TextCodec.h"
#include "protocol/UnitAES.h"

namespace quendrix::fuzz {

// Every reply target answers a request that carried this token.
inline const std::string requestToken = "Tk3n0Abc9Z";

struct ReplyBody {
    std::string body;
    bool encrypted = false;
    std::string plain;  // the text that was encrypted
};

// Mode byte: bit 0 encrypt under key, bit 1 surround with white space.
inline bool makeReplyBody(Input& input, const std::string& key, ReplyBody& out)
{
    const std::uint8_t mode = input.byte();
    out.body = std::string(input.rest());
    if (mode & 1) {
        std::string plain = out.body;
        const std::string proof = encryptText(loginProof, requestToken);
        for (std::size_t at = plain.find("@P"); at != std::string::npos;
             at = plain.find("@P", at + proof.size()))
            plain.replace(at, 2, proof);
        if (utf8ToUtf16(plain).size() > 0xFFFF)
            return false;
        out.encrypted = true;
        out.plain = plain;
        out.body = encryptText(plain, key);
    }
    if (mode & 2)
        out.body = " \r\n\t" + out.body + "\r\n";
    return true;
}

}  // namespace quendrix::fuzz
