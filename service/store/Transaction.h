// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit (an exception).
#pragma once

#include "service/store/Database.h"

namespace quendrix::service {

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace quendrix::service
