// The service's SQLite connection. One connection serves every request thread; callers hold
// lock() for the whole of each operation, so statements of two requests never interleave.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

#include "service/store/Statement.h"

struct sqlite3;

namespace quendrix::service {

class Database {
public:
    // Opens (or creates) the file in WAL mode with a busy timeout, so that a second process
    // on the same folder waits instead of failing.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> lock();

    // For fixed SQL only (schema, transactions); anything that carries input is prepared.
    void exec(const char* sql);
    Statement prepare(std::string_view sql);

private:
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace quendrix::service
