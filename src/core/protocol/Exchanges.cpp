// The exchanges with the service: each request's URL, its one GET, and the reading of its reply.
#include "protocol/Exchanges.h"

#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ServiceConfig.h"
#include "net/ExchangeThread.h"
#include "net/HttpClient.h"
#include "protocol/UnitAES.h"
#include "protocol/ck.h"

namespace quendrix {

namespace {

constexpr char kLoginPath[] = "api/login.asp?str=";
constexpr char kRegPath[] = "api/reg.asp?str=";
constexpr char kGetpPath[] = "api/getp.asp?str=";
constexpr char kOnlinePath[] = "api/online.asp?str=";
constexpr char kIndexPath[] = "form/index.asp?str=";
constexpr char kChannel0Path[] = "form/main.asp?sjs=";
constexpr char kChannelPath[] = "form/main_1.asp?co=";

constexpr std::uint8_t kRequestTokenLength = 10;
constexpr std::uint8_t kReportTokenLength = 8;
constexpr std::uint8_t kPageTokenLength = 5;

// Fields go in as they are: a separator inside one shifts the fields that follow.
std::string joined(std::initializer_list<std::string_view> fields, char separator)
{
    std::string list;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            list += separator;
        list += field;
        first = false;
    }
    return list;
}

std::string serviceUrl(const char* path, const std::string& list)
{
    return weburl + path + encryptText(list, appkey);
}

// One request: the field list to the path, the reply's body to classify. The URL is made and
// the reply read on the caller's thread; only the GET runs on the exchange's own. Errors of the
// exchange become the failure given; the client and its connection end there whatever happens.
template <class Result, class Classify>
Result exchange(const char* path, const std::string& list, Result failure, Classify classify)
{
    const std::string url = serviceUrl(path, list);
    std::string body;
    try {
        body = ExchangeThread::run([&url] { return HttpClient().Get(url); });
    } catch (const HttpError& error) {
        // The user sees the message of any unreachable service; what the proxy did is told
        // here. The text names the service's origin, never the path and its credentials.
        if (!error.proxy().empty())
            std::cerr << "quendrix: " << error.what() << '\n';
        return failure;
    }
    return classify(body);
}

// A field the reply does not have throws std::out_of_range.
std::vector<std::string> replyFields(const std::string& trimmed)
{
    return splitstr(decryptText(trimmed, appkey), "|");
}

}  // namespace

std::string trimReply(const std::string& body)
{
    std::size_t begin = 0;
    std::size_t end = body.size();
    while (begin < end && static_cast<unsigned char>(body[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(body[end - 1]) <= 32)
        --end;
    return body.substr(begin, end - begin);
}

LoginReply handleLoginReply(const std::string& body, const std::string& token)
{
    LoginReply reply;
    reply.token = token;
    const std::string trimmed = trimReply(body);
    if (trimmed.empty()) {
        reply.outcome = Outcome::noreply;
        return reply;
    }
    try {
        const std::vector<std::string> fields = replyFields(trimmed);
        if (fields.at(1) != token) {
            reply.outcome = Outcome::unverified;
        } else if (fields.at(2) != encryptText(loginProof, token)) {
            reply.message = fields.at(3);
            reply.outcome = Outcome::refused;
        } else {
            reply.outcome = Outcome::accepted;
        }
    } catch (const EConvertError&) {
        reply = LoginReply{Outcome::failed, {}, token};
    } catch (const std::out_of_range&) {
        reply = LoginReply{Outcome::failed, {}, token};
    }
    return reply;
}

Reply handleRegReply(const std::string& body)
{
    const std::string trimmed = trimReply(body);
    if (trimmed.empty())
        return {Outcome::noreply, {}};
    try {
        const std::vector<std::string> fields = replyFields(trimmed);
        const Outcome outcome = fields.at(0) == "1" ? Outcome::accepted : Outcome::declined;
        return {outcome, fields.at(1)};
    } catch (const EConvertError&) {
    } catch (const std::out_of_range&) {
    }
    return {Outcome::failed, {}};
}

Reply handleGetpReply(const std::string& body, const std::string& token)
{
    const std::string trimmed = trimReply(body);
    if (trimmed.empty())
        return {Outcome::noreply, {}};
    try {
        const std::vector<std::string> fields = replyFields(trimmed);
        if (fields.at(1) != token)
            return {Outcome::unverified, {}};
        return {Outcome::answered, fields.at(3)};
    } catch (const EConvertError&) {
    } catch (const std::out_of_range&) {
    }
    return {Outcome::failed, {}};
}

Outcome handleOnlineReply(const std::string& body, const std::string& token)
{
    // Exactly as received: a line break after the reply is part of what is decrypted.
    try {
        return decryptText(body, token) == onlineAck ? Outcome::acknowledged
                                                     : Outcome::unacknowledged;
    } catch (const EConvertError&) {
        return Outcome::failed;
    }
}

LoginReply loginquery(const std::string& user, const std::string& password)
{
    const std::string token = randstr(kRequestTokenLength);
    return exchange(kLoginPath, joined({token, user, password, machineid}, '|'),
                    LoginReply{Outcome::failed, {}, token},
                    [&](const std::string& body) { return handleLoginReply(body, token); });
}

Reply regquery(const std::string& name, const std::string& password, const std::string& telephone)
{
    return exchange(kRegPath, joined({name, password, telephone, machineid}, '|'),
                    Reply{Outcome::failed, {}}, handleRegReply);
}

Reply getpquery(const std::string& telephone)
{
    const std::string token = randstr(kRequestTokenLength);
    return exchange(kGetpPath, joined({token, telephone, machineid}, '|'), Reply{Outcome::failed, {}},
                    [&](const std::string& body) { return handleGetpReply(body, token); });
}

Outcome onlinequery(bool online)
{
    const std::string token = randstr(kReportTokenLength);
    return exchange(kOnlinePath, joined({token, online ? "1" : "0", curuser, machineid}, ','),
                    Outcome::failed,
                    [&](const std::string& body) { return handleOnlineReply(body, token); });
}

std::string indexurl(const std::string& token)
{
    // The login request's own field list, hence its very cipher text.
    return serviceUrl(kIndexPath, joined({token, curuser, curpass, machineid}, '|'));
}

std::string channelurl(int n)
{
    if (n < 0 || n > 9)
        throw std::out_of_range("channel " + std::to_string(n) + " does not exist");
    const std::string token = randstr(kPageTokenLength);
    if (n == 0)
        return weburl + kChannel0Path + token;
    return weburl + kChannelPath + char('0' + n) + "&sjs=" + token;
}

}  // namespace quendrix
