// The database's version: made new at the current one, older ones brought up in place with
// their rows kept, newer ones refused untouched.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "TempFolder.h"
#include "service/store/Database.h"
#include "service/store/Schema.h"

namespace quendrix::service {
namespace {

// The tables as version 1 made them, without the index added later, and one account.
constexpr const char* version1 = R"sql(
CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, pwhash TEXT NOT NULL,
    telephone TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
CREATE INDEX accounts_telephone ON accounts(telephone);
CREATE TABLE sessions (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
    token TEXT NOT NULL, machineid TEXT NOT NULL, opened_at INTEGER NOT NULL,
    last_seen INTEGER NOT NULL, closed_at INTEGER, closed_why TEXT);
CREATE INDEX sessions_token ON sessions(token);
CREATE INDEX sessions_live ON sessions(account_id, closed_at);
CREATE TABLE articles (id INTEGER PRIMARY KEY, channel INTEGER NOT NULL, title TEXT NOT NULL,
    source TEXT NOT NULL, published TEXT NOT NULL, summary TEXT NOT NULL, body TEXT NOT NULL);
INSERT INTO accounts (name, pwhash, telephone, created_at) VALUES ('dora', 'h', '13800000000', 1);
INSERT INTO sessions (account_id, token, machineid, opened_at, last_seen) VALUES (1, 't', 'm', 2, 3);
PRAGMA user_version = 1;
)sql";

int version(Database& db)
{
    auto st = db.prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : -1;
}

std::string column(Database& db, const char* sql)
{
    auto st = db.prepare(sql);
    return st.step() ? st.text(0) : "";
}

bool hasIndex(Database& db, const char* name)
{
    auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1");
    st.bind(1, name);
    return st.step();
}

TEST(Schema, ANewDatabaseIsMadeAtTheCurrentVersionAndSeededOnce)
{
    TempFolder folder;
    int seeded = 0;
    {
        Database db(folder.path() / "db");
        auto lock = db.lock();
        EXPECT_TRUE(Schema::ensure(db, [&] { ++seeded; }));
        EXPECT_EQ(version(db), Schema::currentVersion());
        EXPECT_TRUE(hasIndex(db, "sessions_closed"));
    }
    Database db(folder.path() / "db");
    auto lock = db.lock();
    EXPECT_FALSE(Schema::ensure(db, [&] { ++seeded; }));
    EXPECT_EQ(seeded, 1);
    EXPECT_EQ(version(db), Schema::currentVersion());
}

TEST(Schema, AVersion1DatabaseIsBroughtUpInPlaceWithItsRows)
{
    TempFolder folder;
    {
        Database db(folder.path() / "db");
        db.exec(version1);
    }
    Database db(folder.path() / "db");
    auto lock = db.lock();
    bool seeded = false;
    EXPECT_FALSE(Schema::ensure(db, [&] { seeded = true; }));
    EXPECT_FALSE(seeded);
    EXPECT_GT(Schema::currentVersion(), 1);
    EXPECT_EQ(version(db), Schema::currentVersion());
    EXPECT_TRUE(hasIndex(db, "sessions_closed"));
    EXPECT_EQ(column(db, "SELECT name || ',' || telephone FROM accounts"), "dora,13800000000");
    EXPECT_EQ(column(db, "SELECT token || ',' || last_seen FROM sessions"), "t,3");
}

TEST(Schema, ANewerDatabaseIsRefusedAndLeftAsItIs)
{
    TempFolder folder;
    const int newer = Schema::currentVersion() + 1;
    {
        Database db(folder.path() / "db");
        db.exec(version1);
        db.exec(("PRAGMA user_version = " + std::to_string(newer)).c_str());
    }
    Database db(folder.path() / "db");
    auto lock = db.lock();
    EXPECT_THROW(Schema::ensure(db, [] {}), std::runtime_error);
    EXPECT_EQ(version(db), newer);
    EXPECT_FALSE(hasIndex(db, "sessions_closed"));
    EXPECT_EQ(column(db, "SELECT name FROM accounts"), "dora");
}

}  // namespace
}  // namespace quendrix::service
