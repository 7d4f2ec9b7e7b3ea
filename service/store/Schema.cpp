#include "service/store/Schema.h"

#include <stdexcept>
#include <string>

#include "service/store/Transaction.h"

namespace quendrix::service {

namespace {

constexpr int currentVersion = 1;

constexpr const char* createV1 = R"sql(
CREATE TABLE accounts (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL UNIQUE,
    pwhash     TEXT NOT NULL,
    telephone  TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE INDEX accounts_telephone ON accounts(telephone);
CREATE TABLE sessions (
    id           INTEGER PRIMARY KEY,
    account_id   INTEGER NOT NULL REFERENCES accounts(id),
    token        TEXT NOT NULL,
    machineid    TEXT NOT NULL,
    opened_at    INTEGER NOT NULL,
    last_seen    INTEGER NOT NULL,
    closed_at    INTEGER,
    closed_why   TEXT
);
CREATE INDEX sessions_token ON sessions(token);
CREATE INDEX sessions_live ON sessions(account_id, closed_at);
CREATE TABLE articles (
    id        INTEGER PRIMARY KEY,
    channel   INTEGER NOT NULL CHECK (channel BETWEEN 0 AND 9),
    title     TEXT NOT NULL,
    source    TEXT NOT NULL,
    published TEXT NOT NULL,
    summary   TEXT NOT NULL,
    body      TEXT NOT NULL
);
CREATE INDEX articles_channel ON articles(channel, published);
PRAGMA user_version = 1;
)sql";

// Indexes added since version 1 was first made, for databases made before them.
// Old sessions are dropped at every login by their closing time.
constexpr const char* addedToV1 = R"sql(
CREATE INDEX IF NOT EXISTS sessions_closed ON sessions(closed_at);
)sql";

int userVersion(Database& db)
{
    auto st = db.prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

}  // namespace

bool Schema::ensure(Database& db, const std::function<void()>& seed)
{
    Transaction tx(db);
    int version = userVersion(db);
    if (version == currentVersion) {
        db.exec(addedToV1);
        tx.commit();
        return false;
    }
    if (version != 0)
        throw std::runtime_error("database version " + std::to_string(version) +
                                 " is not one this service knows (" +
                                 std::to_string(currentVersion) + ")");
    db.exec(createV1);
    db.exec(addedToV1);
    seed();
    tx.commit();
    return true;
}

}  // namespace quendrix::service
