/*
 * Gathers edits by day and writes the changed notes in one transaction. A note is loaded at the
 * first request for its day, so later samples see what earlier ones put into it. Notes merely
 * looked at are not saved.
 */
#include "health/MNImportNoteBatch.h"

#include "model/Database.h"
#include "model/MNDataStore.h"

MNNote2& MNImportNoteBatch::noteOn(foundation::Date date) {
    const DayKey key = DayKeyFromDate(date);
    auto it = notes_.find(key);
    if (it == notes_.end()) it = notes_.emplace(key, Entry{MNNote2::createNoteOrUseExistingOnDate(date), false}).first;
    return it->second.note;
}

MNNote2* MNImportNoteBatch::noteOnDayKey(DayKey key) {
    const auto date = DateFromDayKey(key);
    if (!date) return nullptr;
    return &noteOn(*date);
}

bool MNImportNoteBatch::empty() const {
    for (const auto& [key, entry] : notes_)
        if (entry.changed) return false;
    return true;
}

bool MNImportNoteBatch::commit() {
    auto db = MNDataStore::defaultStore().currentDB();
    if (!db) return false;
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    for (auto& [key, entry] : notes_) {
        if (!entry.changed) continue;
        if (!entry.note.saveAndLogForSync(true, false)) {
            unit.rollback();
            return false;
        }
    }
    // With no note changed this commits an empty transaction, so the caller can still move its
    // anchor on.
    return unit.commit();
}
