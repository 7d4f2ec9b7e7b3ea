// The SQLite connection: opening it with its settings, the lock that shares it, running SQL.
#include "service/store/Database.h"

#include <sqlite3.h>

#include "service/store/DatabaseError.h"

namespace quendrix::service {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

Database::Database(const std::filesystem::path& file)
{
    int rc = sqlite3_open_v2(file.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        DatabaseError error(m_db, "open " + file.string());
        sqlite3_close(m_db);
        throw error;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    try {
        exec("PRAGMA journal_mode=WAL");
        // WAL with NORMAL survives a crash of the process; only a power cut may lose the
        // last transactions, which for sessions and sign-ups is acceptable.
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(m_db);
        throw;
    }
}

Database::~Database()
{
    sqlite3_close(m_db);
}

std::unique_lock<std::mutex> Database::lock()
{
    return std::unique_lock(m_mutex);
}

void Database::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        throw DatabaseError(m_db, "exec");
    }
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(m_db, sql);
}

}  // namespace quendrix::service
