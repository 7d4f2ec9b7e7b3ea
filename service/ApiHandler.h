// The four API requests of the client: each takes the encrypted parameter as received and
// returns the encrypted reply body. Every request gets a well-formed reply, whatever it
// carries; a bad one also gets one log line.
#pragma once

#include <string>
#include <string_view>

#include "service/Clock.h"
#include "service/LoginAttempt.h"
#include "service/LoginThrottle.h"
#include "service/ServiceLog.h"
#include "service/store/AccountStore.h"
#include "service/store/SessionStore.h"

namespace quendrix::service {

class ApiHandler {
public:
    // What a login and a sign-up reserved in the throttle goes back when it succeeds or is
    // refused before it is tried; a refused password or a tried sign-up keeps it spent.
    ApiHandler(AccountStore& accounts, SessionStore& sessions, ServiceLog& log, Clock clock,
               LoginThrottle& throttle);

    // token|user|password|machineid under appkey, decrypted once when the login is routed.
    static LoginAttempt decodeLogin(std::string_view cipher, std::string key);
    std::string login(const LoginAttempt& attempt, std::string_view peer);
    // name|password|telephone|machineid under appkey.
    std::string signUp(std::string_view cipher, std::string_view peer, std::string_view key);
    // The refusals of a login or sign-up that would wait its turn while its key already
    // has its share waiting: the protocol's own, at once, checking nothing.
    std::string loginBusy(const LoginAttempt& attempt, std::string_view peer);
    std::string signUpBusy(std::string_view peer);
    // token|telephone|machineid under appkey.
    std::string retrieve(std::string_view cipher, std::string_view peer);
    // token,flag,user,machineid under appkey; flag 1 online, 0 offline.
    std::string online(std::string_view cipher, std::string_view peer);

private:
    AccountStore& m_accounts;
    SessionStore& m_sessions;
    ServiceLog& m_log;
    Clock m_clock;
    LoginThrottle& m_throttle;
};

}  // namespace quendrix::service
