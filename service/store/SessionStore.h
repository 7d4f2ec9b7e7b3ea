// Logged-in sessions. A login opens one bound to its token, account and machine; online
// reports keep it alive; the offline report, a newer login of the account or a silence
// longer than the idle limit ends it. One account has at most one live session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/store/Database.h"

namespace quendrix::service {

struct Session {
    std::int64_t id = 0;
    std::string user;
    std::string machineid;
    std::int64_t openedAt = 0;
};

enum class ReportResult { refreshed, closed, noSession, expired };

class SessionStore {
public:
    SessionStore(Database& db, std::int64_t idleLimitSeconds);

    // Returns how many live sessions of the account the new one ended.
    int open(std::int64_t accountId, std::string_view token, std::string_view machineid,
             std::int64_t now);

    // The live session that the login with this token, user and machine opened.
    std::optional<Session> findByLogin(std::string_view token, std::string_view user,
                                       std::string_view machineid, std::int64_t now);

    // An online (true) or offline (false) report of the user on the machine.
    ReportResult report(std::string_view user, std::string_view machineid, bool online,
                        std::int64_t now);

private:
    Database& m_db;
    std::int64_t m_idleLimit;
};

}  // namespace quendrix::service
