// SQLite's result code and message made into an exception.
#include "service/store/DatabaseError.h"

#include <sqlite3.h>

namespace quendrix::service {

DatabaseError::DatabaseError(sqlite3* db, const std::string& what)
    : std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory")),
      m_code(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM)
{
}

}  // namespace quendrix::service
