// Tables of the service's database, versioned through PRAGMA user_version.
#pragma once

#include <functional>

#include "service/store/Database.h"

namespace quendrix::service {

class Schema {
public:
    // Creates the tables of an empty database and runs seed in the same transaction, so a
    // second process starting at the same moment sees either nothing or everything. True
    // when it created them. A database of an unknown version is refused rather than misread.
    // The caller holds the database lock.
    static bool ensure(Database& db, const std::function<void()>& seed);
};

}  // namespace quendrix::service
