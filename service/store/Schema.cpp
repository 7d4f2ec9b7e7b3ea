// The database's tables and the steps from each version to the next.
#include "service/store/Schema.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "service/store/Transaction.h"

namespace quendrix::service {

namespace {

// A new database is made at version 1 and brought up like any older one, step by step.
constexpr const char* kCreateV1 = R"sql(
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

// Step i takes a database from version i + 1 to i + 2, in the transaction that checked its
// version. A change of the tables is a new step at the end, never an edit of one here.
constexpr const char* kSteps[] = {
    // 2: the index by which old sessions are dropped at every login. 0.1.0 added it at each
    // start without a new version, so databases made before it are version 1 without it.
    "CREATE INDEX IF NOT EXISTS sessions_closed ON sessions(closed_at);",
};

int userVersion(Database& db)
{
    auto st = db.prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : 0;
}

void setUserVersion(Database& db, int version)
{
    // A pragma takes no parameter; the number is ours.
    db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
}

}  // namespace

int Schema::currentVersion()
{
    return 1 + static_cast<int>(std::size(kSteps));
}

bool Schema::ensure(Database& db, const std::function<void()>& seed)
{
    Transaction tx(db);
    int version = userVersion(db);
    if (version < 0 || version > currentVersion())
        throw std::runtime_error("database version " + std::to_string(version) +
                                 " is not one this service knows (" +
                                 std::to_string(currentVersion()) + ")");
    const bool created = version == 0;
    if (created) {
        db.exec(kCreateV1);
        version = 1;
    }
    for (; version < currentVersion(); ++version) {
        db.exec(kSteps[version - 1]);
        setUserVersion(db, version + 1);
    }
    if (created)
        seed();
    tx.commit();
    return created;
}

}  // namespace quendrix::service
