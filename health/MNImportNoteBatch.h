#pragma once
#include <map>

#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "platform/foundation/Date.h"

// The day notes one imported answer changes, each loaded once and saved together in one
// transaction: a failed write leaves none of them written.
class MNImportNoteBatch {
public:
    // The stored note of that day, else a new one; the same object for the whole batch.
    MNNote2& noteOn(foundation::Date date);
    // The same by day key; none for a key that is no real day.
    MNNote2* noteOnDayKey(DayKey key);
    void changed(foundation::Date date) { changed(DayKeyFromDate(date)); }
    void changed(DayKey key) { notes_[key].changed = true; }
    bool empty() const;

    // Saves the changed notes, logged for sync but without telling the change delegate, so
    // nothing goes back out. False, and nothing written, when a write failed.
    [[nodiscard]] bool commit();

private:
    struct Entry {
        MNNote2 note;
        bool changed = false;
    };
    std::map<DayKey, Entry> notes_;
};
