// The four API requests: decoding, checking, the stores, and the enciphered replies.
#include "service/ApiHandler.h"

#include <algorithm>

#include "ServiceConfig.h"
#include "protocol/TextCodec.h"
#include "protocol/UnitAES.h"
#include "rules/FieldRules.h"
#include "service/RequestDecoder.h"

namespace quendrix::service {

namespace {

// Messages shown by the client as they stand.
constexpr std::string_view kLoginWelcome = "欢迎您,";
// Each message is sent as the last field of a '|'-joined reply under appkey.
constexpr std::string_view kLoginRefused = "用户名或密码错误";
constexpr std::string_view kLoginInvalid = "登录请求无效,请更新客户端后重试";
constexpr std::string_view kSignedUp = "注册成功,请使用新账号登录";
constexpr std::string_view kNameTaken = "该用户名已被注册,请换一个用户名";
constexpr std::string_view kNameCharacters = "姓名不能包含竖线、逗号或控制字符";
constexpr std::string_view kSignUpInvalid = "注册请求无效,请更新客户端后重试";
constexpr std::string_view kTooManyLogins = "登录尝试过于频繁,请稍后再试";
constexpr std::string_view kTooManySignUps = "注册过于频繁,请稍后再试";
constexpr std::string_view kRetrieveInvalid = "找回密码请求无效,请更新客户端后重试";

// Tokens and machine identifiers are short runs of letters and digits in every client.
constexpr std::size_t kMaxIdLength = 64;

// What a refused online report decrypts to: anything but the acknowledgement word.
std::string refusalWord()
{
    // Picks whichever of NONE and VOID differs from onlineAck, so the refusal never decrypts to
    // the acknowledgement, even if onlineAck is one of those two words.
    return std::string(onlineAck) == "NONE" ? "VOID" : "NONE";
}

// Only ASCII letters and digits pass; unlike std::isalnum, the result does not depend on the
// locale or on the sign of char.
bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A token or a machine identifier.
bool plausibleId(std::string_view id)
{
    // Empty ids and ids over 64 characters fail, so "abc123" passes while "abc-123" or a run of 65
    // letters does not.
    return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), isAlnum);
}

bool hasControlCharacter(std::string_view text)
{
    // Bytes below 0x20 and DEL count; bytes of 0x80 and above, as in multibyte UTF-8 text, do not.
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string inQuotes(std::string_view text)
{
    // The single quotes in the log line keep leading or trailing spaces of a name visible.
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

std::string shortId(std::string_view id)
{
    // Only the first 8 characters of a machine id go into the log; a shorter id is logged whole.
    return std::string(id.substr(0, 8));
}

std::string fieldCount(std::size_t got, std::size_t wanted)
{
    // For example, fieldCount(3, 4) gives "3 fields instead of 4".
    return std::to_string(got) + " fields instead of " + std::to_string(wanted);
}

std::string underAppkey(std::string_view text)
{
    return encryptText(text, appkey);
}

// A refused login or retrieval echoes the token when there is one, so that the client shows
// the message; without one the client reports an invalid reply.
std::string refusalWithToken(std::string_view token, std::string_view message)
{
    // The token comes back as the second field and 0 as the third, so a refusal has the same
    // four-field shape as a successful login; with an empty token the plaintext is "0||0|" and the
    // message.
    return underAppkey("0|" + std::string(token) + "|0|" + std::string(message));
}

PeerThrottle::TimePoint steadyNow()
{
    // The throttle runs on the steady clock, apart from m_clock, which dates sessions and
    // accounts, so jumps in wall-clock time do not move the throttle's windows.
    return std::chrono::steady_clock::now();
}

}  // namespace

// The stores, the log and the throttle are held by reference and must outlive the handler; only
// the clock is moved in and kept.
ApiHandler::ApiHandler(AccountStore& accounts, SessionStore& sessions, ServiceLog& log, Clock clock,
                       LoginThrottle& throttle)
    : m_accounts(accounts),
      m_sessions(sessions),
      m_log(log),
      m_clock(std::move(clock)),
      m_throttle(throttle)
{
}

// The cipher is decoded once with '|'. The token is kept only when it is a plausible id, and the
// account only when exactly four fields came, so even a malformed request yields a LoginAttempt
// that carries the key.
LoginAttempt ApiHandler::decodeLogin(std::string_view cipher, std::string key)
{
    LoginAttempt attempt;
    attempt.key = std::move(key);
    attempt.decoded = RequestDecoder::decode(cipher, '|');
    const auto& f = attempt.decoded.fields;
    if (attempt.decoded.ok() && !f.empty() && plausibleId(f[0]))
        attempt.token = f[0];
    if (attempt.decoded.ok() && f.size() == 4)
        attempt.account = f[1];
    return attempt;
}

// The checks run in order: decodable, four fields, plausible token and machine, then the password.
// Each failure before authenticate gives the throttle reservation back, while a wrong password
// keeps it spent.
std::string ApiHandler::login(const LoginAttempt& attempt, std::string_view peer)
{
    const auto& request = attempt.decoded;
    const std::string& token = attempt.token;
    // Not a password tried: what it reserved goes back.
    auto invalid = [&](const std::string& problem) {
        m_throttle.giveBack(attempt, steadyNow());
        m_log.line(peer, "login: bad request: " + problem);
        return refusalWithToken(token, kLoginInvalid);
    };
    if (!request.ok())
        return invalid(request.problem);
    const auto& f = request.fields;
    if (f.size() != 4)
        return invalid(fieldCount(f.size(), 4));
    const std::string& user = f[1];
    const std::string& password = f[2];
    const std::string& machine = f[3];
    // At this point the token is empty exactly when field 0 failed plausibleId in decodeLogin.
    if (token.empty() || !plausibleId(machine))
        return invalid("malformed token or machine identifier");
    auto account = m_accounts.authenticate(user, password);
    if (!account) {
        m_log.line(peer, "login: refused for user " + inQuotes(user));
        return refusalWithToken(token, kLoginRefused);
    }
    // A success also gives the reservation back, so only wrong passwords count against the peer's
    // share.
    m_throttle.giveBack(attempt, steadyNow());
    // open returns how many older sessions it ended; a nonzero count only adds a note to the log
    // line.
    int ended = m_sessions.open(account->id, token, machine, m_clock());
    std::string note = "login: " + inQuotes(user) + " on machine " + shortId(machine);
    if (ended)
        note += ", ended " + std::to_string(ended) + " older session";
    m_log.line(peer, note);
    // The reply carries the token, loginProof encrypted under the token, and the welcome text
    // followed by the user name, all under appkey.
    return underAppkey("1|" + token + '|' + encryptText(loginProof, token) + '|' +
                       std::string(kLoginWelcome) + user);
}

std::string ApiHandler::loginBusy(const LoginAttempt& attempt, std::string_view peer)
{
    // Nothing is decoded or given back here; the attempt's token only shapes the refusal.
    m_log.line(peer, "login: refused at once, too many waiting from this peer");
    return refusalWithToken(attempt.token, kTooManyLogins);
}

std::string ApiHandler::signUpBusy(std::string_view peer)
{
    m_log.line(peer, "sign-up: refused at once, too many waiting from this peer");
    // A sign-up reply has two fields, status and message, unlike the four fields of a login reply.
    return underAppkey("0|" + std::string(kTooManySignUps));
}

std::string ApiHandler::signUp(std::string_view cipher, std::string_view peer,
                               std::string_view key)
{
    // Refused before its password is hashed: not tried, so what it reserved goes back.
    auto decline = [&](std::string_view reason, std::string_view message) {
        // decline gives back the sign-up reservation of this key; a taken name is answered without
        // decline, so its reservation stays spent.
        m_throttle.giveBackSignUp(key, steadyNow());
        m_log.line(peer, "sign-up: " + std::string(reason));
        return underAppkey("0|" + std::string(message));
    };
    auto request = RequestDecoder::decode(cipher, '|');
    if (!request.ok())
        return decline("bad request: " + request.problem, kSignUpInvalid);
    const auto& f = request.fields;
    if (f.size() != 4)
        return decline("bad request: " + fieldCount(f.size(), 4), kSignUpInvalid);
    const std::string& name = f[0];
    const std::string& password = f[1];
    const std::string& telephone = f[2];
    // The machine identifier in field 3 is only checked for shape and is not stored.
    if (!plausibleId(f[3]))
        return decline("bad request: malformed machine identifier", kSignUpInvalid);
    // The client checks the same lengths; a separator in a name would break every later
    // request that carries it.
    if (hasControlCharacter(name) || name.find_first_of("|,") != std::string::npos)
        return decline("refused name with separators or control characters", kNameCharacters);
    // Separators and control characters are checked first, so a name with '|' gets kNameCharacters
    // even when it is also too long; the log gives the length in GBK bytes.
    if (!rules::nameLengthOk(name)) {
        return decline("refused name of " + std::to_string(gbkByteLength(name)) + " bytes",
                       rules::kBadName);
    }
    if (!rules::passwordLengthOk(password))
        return decline("refused password length", rules::kBadPassword);
    // An empty telephone number is allowed at sign-up, whereas retrieval requires one that passes
    // telephoneDigitsOk.
    if (!telephone.empty() && !rules::telephoneDigitsOk(telephone))
        return decline("refused telephone number", rules::kBadTelephone);
    // A false return from create is read as a taken name.
    if (!m_accounts.create(name, password, telephone, m_clock())) {
        m_log.line(peer, "sign-up: name taken: " + inQuotes(name));
        return underAppkey("0|" + std::string(kNameTaken));
    }
    m_log.line(peer, "sign-up: account " + inQuotes(name) + " created");
    return underAppkey("1|" + std::string(kSignedUp));
}

std::string ApiHandler::retrieve(std::string_view cipher, std::string_view peer)
{
    // Retrieval replies reuse the four-field refusal shape, so even the normal answer has status
    // 0.
    const auto& answer = refusalWithToken;
    auto request = RequestDecoder::decode(cipher, '|');
    if (!request.ok()) {
        m_log.line(peer, "password retrieval: bad request: " + request.problem);
        // An undecodable request is answered with an empty token, since none could be read.
        return answer("", kRetrieveInvalid);
    }
    const auto& f = request.fields;
    // The token is taken before the field count is checked, so a wrong count can still be answered
    // with it.
    std::string token = !f.empty() && plausibleId(f[0]) ? f[0] : std::string();
    if (f.size() != 3) {
        m_log.line(peer, "password retrieval: bad request: " + fieldCount(f.size(), 3));
        return answer(token, kRetrieveInvalid);
    }
    const std::string& telephone = f[1];
    if (token.empty() || !plausibleId(f[2])) {
        m_log.line(peer, "password retrieval: bad request: malformed token or machine identifier");
        return answer(token, kRetrieveInvalid);
    }
    if (!rules::telephoneDigitsOk(telephone)) {
        m_log.line(peer, "password retrieval: malformed telephone number");
        return answer(token, rules::kBadTelephone);
    }
    // The same answer whether or not an account has the number, so that nobody can learn
    // from it which numbers are registered; only the operator's log tells. This stand-in sends
    // no text messages, so the answer promises none.
    std::string tail = telephone.substr(telephone.size() - 4);
    // The lookup only feeds the log line; the reply text is the same either way.
    bool known = m_accounts.telephoneKnown(telephone);
    m_log.line(peer, "password retrieval: number ending " + tail +
                         (known ? " has an account" : " has no account"));
    return answer(token, "若尾号" + tail + "的号码已绑定账号,请联系客服重置密码");
}

std::string ApiHandler::online(std::string_view cipher, std::string_view peer)
{
    // Online reports split on ','. The reply is the bare acknowledgement or refusal word,
    // encrypted under the token itself rather than under appkey.
    auto request = RequestDecoder::decode(cipher, ',');
    if (!request.ok()) {
        m_log.line(peer, "online report: bad request: " + request.problem);
        // No token to answer under: any key but the client's gives a refusal.
        return encryptText(refusalWord(), "");
    }
    const auto& f = request.fields;
    // Unlike login, this token is not checked with plausibleId before it becomes the key of the
    // reply.
    std::string token = f.empty() ? std::string() : f[0];
    if (f.size() != 4) {
        m_log.line(peer, "online report: bad request: " + fieldCount(f.size(), 4));
        return encryptText(refusalWord(), token);
    }
    const std::string& flag = f[1];
    const std::string& user = f[2];
    const std::string& machine = f[3];
    // Only exactly "0" or "1" is accepted; "01" or " 1" is refused.
    if (flag != "0" && flag != "1") {
        m_log.line(peer, "online report: bad request: flag is neither 0 nor 1");
        return encryptText(refusalWord(), token);
    }
    bool online = flag == "1";
    const char* kind = online ? "online report" : "offline report";
    // Refreshed and closed sessions both get the acknowledgement, but only a close is logged.
    // Expired and missing sessions are logged and fall through to the refusal.
    switch (m_sessions.report(user, machine, online, m_clock())) {
        case ReportResult::refreshed:
            return encryptText(onlineAck, token);
        case ReportResult::closed:
            m_log.line(peer, std::string(kind) + ": session of " + inQuotes(user) + " closed");
            return encryptText(onlineAck, token);
        case ReportResult::expired:
            m_log.line(peer, std::string(kind) + ": session of " + inQuotes(user) + " on machine " +
                                 shortId(machine) + " had expired");
            break;
        case ReportResult::noSession:
            m_log.line(peer, std::string(kind) + ": no live session of " + inQuotes(user) +
                                 " on machine " + shortId(machine));
            break;
    }
    return encryptText(refusalWord(), token);
}

}  // namespace quendrix::service
