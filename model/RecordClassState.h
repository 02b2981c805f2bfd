#pragma once
#include <memory>

#include "model/Database.h"
#include "model/MNModelChangeDelegate.h"

// The class-level state every record class keeps: the open database the store hands it and
// the change delegate it tells of saves and removals. One copy per record class.
template <class Record>
class RecordClassState {
public:
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void setDelegate(std::shared_ptr<MNModelChangeDelegate> delegate) { delegate_ = std::move(delegate); }
    static const std::shared_ptr<MNModelChangeDelegate>& delegate() { return delegate_; }

protected:
    static inline DatabaseHandle db_;
    static inline std::shared_ptr<MNModelChangeDelegate> delegate_;
};
