// A failure of the database, carrying SQLite's own explanation and result code.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace quendrix::service {

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(sqlite3* db, const std::string& what);

    // SQLite's extended result code, e.g. SQLITE_CONSTRAINT_UNIQUE.
    int code() const { return m_code; }

private:
    int m_code;
};

}  // namespace quendrix::service
