// Tables of the service's database, versioned through PRAGMA user_version.
#pragma once

#include <functional>

#include "service/store/Database.h"

namespace quendrix::service {

class Schema {
public:
    // Creates the tables of an empty database and runs seed, or brings an older database up
    // to the current version in place, in one transaction, so a second process starting at
    // the same moment sees either nothing or everything. True when it created them. A
    // database of a newer version is refused rather than misread. The caller holds the
    // database lock.
    static bool ensure(Database& db, const std::function<void()>& seed);

    // The version ensure() leaves in PRAGMA user_version.
    static int currentVersion();
};

}  // namespace quendrix::service
