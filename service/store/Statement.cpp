// Binding, stepping and reading a prepared statement.
#include "service/store/Statement.h"

#include <sqlite3.h>

#include "service/store/DatabaseError.h"

namespace quendrix::service {

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db)
{
    // The explicit length lets the SQL be a view with no terminating zero; a failed prepare
    // throws, so no half-made statement is ever used.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK)
        throw DatabaseError(db, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed bytes need not outlive this call.
    if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw DatabaseError(m_db, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw DatabaseError(m_db, "bind");
    return *this;
}

bool Statement::step()
{
    // Any other code, SQLITE_BUSY among them, throws instead of ending as done.
    switch (sqlite3_step(m_stmt)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            throw DatabaseError(m_db, "step");
    }
}

void Statement::run()
{
    // Rows that come back are stepped past and dropped.
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string Statement::text(int column) const
{
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // A NULL column yields no pointer and reads as empty text.
    if (!p)
        return {};
    // The length is read after the text call, so embedded zero bytes are kept.
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

}  // namespace quendrix::service
