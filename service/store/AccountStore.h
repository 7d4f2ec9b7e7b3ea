// Accounts: unique names, a salted password hash, an optional telephone number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/store/Database.h"

namespace quendrix::service {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string telephone;
};

class AccountStore {
public:
    explicit AccountStore(Database& db);

    // False when the name is taken. Hashes before taking the database lock.
    bool create(std::string_view name, std::string_view password, std::string_view telephone,
                std::int64_t now);
    // For seeding inside a transaction whose lock the caller holds.
    void createLocked(std::string_view name, std::string_view password, std::string_view telephone,
                      std::int64_t now);

    // The account when name and password match. An unknown name costs the same hash as a
    // wrong password, so the time of the answer does not tell which names exist.
    std::optional<Account> authenticate(std::string_view name, std::string_view password);

    bool telephoneKnown(std::string_view telephone);

private:
    Database& m_db;
    std::string m_decoyHash;
};

}  // namespace quendrix::service
