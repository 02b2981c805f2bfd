#pragma once
#include "model/Database.h"

// One reminder record of table notifications.
class MNNotification {
public:
    // The open main database, kept for every reminder query; the previous one is let go.
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

private:
    static inline DatabaseHandle db_;
};
