// Opening, refreshing, closing and expiring sessions.
#include "service/store/SessionStore.h"

#include "service/store/Transaction.h"

namespace quendrix::service {

namespace {

// Closed sessions are kept this long for the operator, then dropped at the next login.
constexpr std::int64_t kKeepClosedSeconds = 30 * 24 * 3600;

}  // namespace

// Every query here treats a session whose last_seen lies more than idleLimitSeconds back as no
// longer live.
SessionStore::SessionStore(Database& db, std::int64_t idleLimitSeconds)
    : m_db(db), m_idleLimit(idleLimitSeconds)
{
}

int SessionStore::open(std::int64_t accountId, std::string_view token, std::string_view machineid,
                       std::int64_t now)
{
    // The mutex is taken before the transaction begins, so no other thread's statement runs inside
    // it.
    auto lock = m_db.lock();
    Transaction tx(m_db);
    int ended = 0;
    {
        // Counted before the update in the same transaction, not with RETURNING: Debian 11's
        // SQLite (3.34) predates it.
        auto st = m_db.prepare(
            "SELECT count(*) FROM sessions "
            "WHERE account_id = ?1 AND closed_at IS NULL AND last_seen >= ?2");
        // A session is live when seen within the idle limit: with a limit of 600 and now 10000,
        // last_seen 9400 still counts. This count is what open returns as ended.
        st.bind(1, accountId).bind(2, now - m_idleLimit);
        if (st.step())
            ended = static_cast<int>(st.integer(0));
    }
    // Live sessions of the account are closed at now as replaced by the new login.
    m_db.prepare(
            "UPDATE sessions SET closed_at = ?2, closed_why = 'replaced' "
            "WHERE account_id = ?1 AND closed_at IS NULL AND last_seen >= ?3")
        .bind(1, accountId)
        .bind(2, now)
        .bind(3, now - m_idleLimit)
        .run();
    // This runs after the first update, so only idle sessions are still open here. They are closed
    // at their last_seen. In the other order, live sessions would be marked expired too.
    m_db.prepare(
            "UPDATE sessions SET closed_at = last_seen, closed_why = 'expired' "
            "WHERE account_id = ?1 AND closed_at IS NULL")
        .bind(1, accountId)
        .run();
    // A NULL closed_at never compares less, so open sessions survive. Old closed rows of every
    // account go, not just this one's.
    m_db.prepare("DELETE FROM sessions WHERE closed_at < ?1")
        .bind(1, now - kKeepClosedSeconds)
        .run();
    // ?4 fills both opened_at and last_seen, so the new session starts live.
    m_db.prepare(
            "INSERT INTO sessions(account_id, token, machineid, opened_at, last_seen) "
            "VALUES (?1, ?2, ?3, ?4, ?4)")
        .bind(1, accountId)
        .bind(2, token)
        .bind(3, machineid)
        .bind(4, now)
        .run();
    tx.commit();
    return ended;
}

std::optional<Session> SessionStore::findByLogin(std::string_view token, std::string_view user,
                                                 std::string_view machineid, std::int64_t now)
{
    auto lock = m_db.lock();
    auto st = m_db.prepare(
        "SELECT s.id, a.name, s.machineid, s.opened_at FROM sessions s "
        "JOIN accounts a ON a.id = s.account_id "
        "WHERE s.token = ?1 AND a.name = ?2 AND s.machineid = ?3 "
        "AND s.closed_at IS NULL AND s.last_seen >= ?4 ORDER BY s.id DESC LIMIT 1");
    st.bind(1, token).bind(2, user).bind(3, machineid).bind(4, now - m_idleLimit);
    if (!st.step())
        return std::nullopt;
    // Finding a session is read-only and does not refresh last_seen; only report does. When
    // several sessions match, the newest id wins.
    return Session{st.integer(0), st.text(1), st.text(2), st.integer(3)};
}

ReportResult SessionStore::report(std::string_view user, std::string_view machineid, bool online,
                                  std::int64_t now)
{
    // No transaction is opened; each branch writes at most one statement while the lock is held.
    auto lock = m_db.lock();
    std::int64_t id = 0;
    std::int64_t lastSeen = 0;
    {
        auto st = m_db.prepare(
            "SELECT s.id, s.last_seen FROM sessions s JOIN accounts a ON a.id = s.account_id "
            "WHERE a.name = ?1 AND s.machineid = ?2 AND s.closed_at IS NULL "
            "ORDER BY s.id DESC LIMIT 1");
        st.bind(1, user).bind(2, machineid);
        // This matches the newest open session for the name and machine, whatever its token or
        // age; the idle check follows in code.
        if (!st.step())
            return ReportResult::noSession;
        id = st.integer(0);
        lastSeen = st.integer(1);
    }
    // The boundary matches the queries: exactly m_idleLimit seconds after last_seen is still live.
    // An expired session is closed at its last_seen, as in open.
    if (now - lastSeen > m_idleLimit) {
        m_db.prepare(
                "UPDATE sessions SET closed_at = last_seen, closed_why = 'expired' WHERE id = ?1")
            .bind(1, id)
            .run();
        return ReportResult::expired;
    }
    // An online report keeps the session live by moving last_seen to now.
    if (online) {
        m_db.prepare("UPDATE sessions SET last_seen = ?2 WHERE id = ?1")
            .bind(1, id)
            .bind(2, now)
            .run();
        return ReportResult::refreshed;
    }
    // An offline report closes the session at now, marked offline.
    m_db.prepare("UPDATE sessions SET closed_at = ?2, closed_why = 'offline' WHERE id = ?1")
        .bind(1, id)
        .bind(2, now)
        .run();
    return ReportResult::closed;
}

}  // namespace quendrix::service
