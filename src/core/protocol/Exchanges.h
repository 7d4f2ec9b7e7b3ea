// Every exchange with the service, and the URLs of its pages. Each exchange returns once its
// reply has been handled or it has failed, serving the main loop meanwhile (ExchangeThread);
// none keeps anything for the next.
#pragma once

#include <string>

namespace quendrix {

enum class Outcome {
    accepted,        // login granted; sign-up status "1"
    refused,         // login answered, but without the proof
    declined,        // sign-up status other than "1"
    answered,        // password retrieval answered
    unverified,      // the reply does not echo this request's token
    noreply,         // nothing but white space came back
    acknowledged,    // the online or offline reply is the agreed word
    unacknowledged,  // it is something else
    failed,          // no usable reply: network, status, not cipher text, missing field
};

struct LoginReply {
    Outcome outcome = Outcome::failed;
    std::string message;  // with refused
    std::string token;    // the request's token, for indexurl
};

struct Reply {
    Outcome outcome = Outcome::failed;
    std::string message;  // with accepted and declined (sign-up) and answered
};

LoginReply loginquery(const std::string& user, const std::string& password);
Reply regquery(const std::string& name, const std::string& password, const std::string& telephone);
Reply getpquery(const std::string& telephone);
// The online report (true) or the offline report (false) for curuser.
Outcome onlinequery(bool online);

// The start page of the session that the login with this token opened.
std::string indexurl(const std::string& token);
// The page of channel n, 0 to 9; throws std::out_of_range for any other n.
std::string channelurl(int n);

// Reply handling alone, from the body as received; no network.
LoginReply handleLoginReply(const std::string& body, const std::string& token);
Reply handleRegReply(const std::string& body);
Reply handleGetpReply(const std::string& body, const std::string& token);
Outcome handleOnlineReply(const std::string& body, const std::string& token);

// The body without the leading and trailing bytes of value 32 or less.
std::string trimReply(const std::string& body);

}  // namespace quendrix
