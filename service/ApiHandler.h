// The four API requests of the client: each takes the encrypted parameter as received and
// returns the encrypted reply body. Every request gets a well-formed reply, whatever it
// carries; a bad one also gets one log line.
#pragma once

#include <string>
#include <string_view>

#include "service/Clock.h"
#include "service/LoginThrottle.h"
#include "service/ServiceLog.h"
#include "service/http/PeerThrottle.h"
#include "service/store/AccountStore.h"
#include "service/store/SessionStore.h"

namespace quendrix::service {

class ApiHandler {
public:
    // Refused passwords count against the peer and the account in loginFailures, and every
    // sign-up that gets as far as hashing its password against the peer in signUps.
    ApiHandler(AccountStore& accounts, SessionStore& sessions, ServiceLog& log, Clock clock,
               LoginThrottle& loginFailures, PeerThrottle& signUps);

    // token|user|password|machineid under appkey.
    std::string login(std::string_view cipher, std::string_view peer);
    // name|password|telephone|machineid under appkey.
    std::string signUp(std::string_view cipher, std::string_view peer);
    // The refusals of a login or sign-up that would wait its turn while its address already
    // has its share waiting: the protocol's own, at once, checking nothing.
    std::string loginBusy(std::string_view cipher, std::string_view peer);
    std::string signUpBusy(std::string_view peer);
    // The account a login names, for its throttle; empty when it names none.
    static std::string loginAccount(std::string_view cipher);
    // token|telephone|machineid under appkey.
    std::string retrieve(std::string_view cipher, std::string_view peer);
    // token,flag,user,machineid under appkey; flag 1 online, 0 offline.
    std::string online(std::string_view cipher, std::string_view peer);

private:
    AccountStore& m_accounts;
    SessionStore& m_sessions;
    ServiceLog& m_log;
    Clock m_clock;
    LoginThrottle& m_loginFailures;
    PeerThrottle& m_signUps;
};

}  // namespace quendrix::service
