#pragma once
#include <memory>

#include "model/Database.h"
#include "model/MNModelChangeDelegate.h"

// The daily note of the current schema (table ptnotes2): at most one per day key.
class MNNote2 {
public:
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void setDelegate(std::shared_ptr<MNModelChangeDelegate> delegate) { delegate_ = std::move(delegate); }
    static const std::shared_ptr<MNModelChangeDelegate>& delegate() { return delegate_; }
    static void resetClassState();

    // Copies every note of the older tables into ptnotes2 (run once, when the schema creates
    // that table). The result of the last insert; false when there were no old notes. The
    // copy stops at the first failed insert.
    static bool migrateAllPTNotes();

private:
    static inline DatabaseHandle db_;
    static inline std::shared_ptr<MNModelChangeDelegate> delegate_;
};
