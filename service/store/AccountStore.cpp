// Creating accounts and checking passwords against their stored hash.
#include "service/store/AccountStore.h"

#include <sqlite3.h>

#include "service/store/DatabaseError.h"
#include "service/store/PasswordHash.h"

namespace quendrix::service {

namespace {

// created_at takes the caller's now, in whatever unit the caller's clock gives.
constexpr std::string_view kInsertSql =
    "INSERT INTO accounts(name, pwhash, telephone, created_at) VALUES (?1, ?2, ?3, ?4)";

}  // namespace

// The decoy is hashed once, with the default iteration count, so authenticate can verify unknown
// names against it.
AccountStore::AccountStore(Database& db)
    : m_db(db), m_decoyHash(PasswordHash::make("no account has this password"))
{
}

bool AccountStore::create(std::string_view name, std::string_view password,
                          std::string_view telephone, std::int64_t now)
{
    // PBKDF2 runs before the lock so the slow hash does not hold up other threads on the shared
    // connection.
    std::string hash = PasswordHash::make(password);
    auto lock = m_db.lock();
    try {
        m_db.prepare(kInsertSql).bind(1, name).bind(2, hash).bind(3, telephone).bind(4, now).run();
    } catch (const DatabaseError& e) {
        // Only the UNIQUE constraint, which the schema puts on name, turns into false; any other
        // database failure propagates.
        if (e.code() == SQLITE_CONSTRAINT_UNIQUE)
            return false;
        throw;
    }
    return true;
}

// This takes no lock and catches nothing, so a taken name throws DatabaseError to the seeding
// caller.
void AccountStore::createLocked(std::string_view name, std::string_view password,
                                std::string_view telephone, std::int64_t now)
{
    m_db.prepare(kInsertSql)
        .bind(1, name)
        .bind(2, PasswordHash::make(password))
        .bind(3, telephone)
        .bind(4, now)
        .run();
}

std::optional<Account> AccountStore::authenticate(std::string_view name, std::string_view password)
{
    std::optional<Account> account;
    std::string hash = m_decoyHash;
    {
        auto lock = m_db.lock();
        auto st = m_db.prepare("SELECT id, name, telephone, pwhash FROM accounts WHERE name = ?1");
        st.bind(1, name);
        if (st.step()) {
            account = Account{st.integer(0), st.text(1), st.text(2)};
            hash = st.text(3);
        }
    }
    // Verification runs after the lock is released. If a password happened to match the decoy,
    // account is still empty, so the result stays nullopt.
    if (!PasswordHash::verify(password, hash))
        return std::nullopt;
    return account;
}

bool AccountStore::telephoneKnown(std::string_view telephone)
{
    auto lock = m_db.lock();
    auto st = m_db.prepare("SELECT 1 FROM accounts WHERE telephone = ?1 LIMIT 1");
    st.bind(1, telephone);
    // An empty telephone matches any account stored without one, since the column defaults to ''.
    return st.step();
}

}  // namespace quendrix::service
