// A login as the front admitted it: decrypted once, when it is routed, and handed on to the
// throttle and the handler together with the key it came from.
#pragma once

#include <string>

#include "service/RequestDecoder.h"

namespace quendrix::service {

struct LoginAttempt {
    // The peer's key (see PeerIdentity).
    std::string key;
    DecodedRequest decoded;
    // The token to echo in a refusal; empty when the request carries no plausible one.
    std::string token;
    // The account the login names; empty when it names none.
    std::string account;
    // Whether the throttle of the account across all keys reserved a unit for it too.
    bool accountWide = false;
};

}  // namespace quendrix::service
