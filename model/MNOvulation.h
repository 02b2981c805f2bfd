#pragma once
#include "model/Database.h"

// The ovulation results of one cycle (table ovulations), computed by the TTC updater.
class MNOvulation {
public:
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

private:
    static inline DatabaseHandle db_;
};
