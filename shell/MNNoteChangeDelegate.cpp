#include "shell/MNNoteChangeDelegate.h"

#include <algorithm>
#include <iterator>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "online/MNDataShareService.h"

bool MNNoteChangeDelegate::keepWith(const MNNote2& note, Database& db) {
    if (!MNTtcService::sharedService().activeUpdater()) return true;
    return MNOvulation::keepAsked(db, MNTtcUpdater::cyclesAskedFor(note));
}

MNModelChangeDelegate::NoteKeeper MNNoteChangeDelegate::noteKeeperOffMain() {
    if (!MNTtcService::sharedService().activeUpdater()) return nullptr;
    std::vector<std::int64_t> starts;
    for (const Period& start : Period::allPeriodStartDates()) starts.push_back(start.yyyymmdd());
    std::sort(starts.begin(), starts.end());
    // The cycle of the note's day, as MNTtcUpdater::cyclesAskedFor answers for a note that kept
    // its day; the starts are those of the store as the unit finds them (the main loop writes
    // none meanwhile).
    return [starts = std::move(starts)](std::int64_t day, Database& db) {
        auto after = std::upper_bound(starts.begin(), starts.end(), day);
        if (after == starts.begin()) return true;
        return MNOvulation::keepAsked(db, std::vector<std::int64_t>{*std::prev(after)});
    };
}

void MNNoteChangeDelegate::didSave(const MNNote2& note) { noteChanged(note); }

void MNNoteChangeDelegate::didRemove(const MNNote2& note) { noteChanged(note); }

void MNNoteChangeDelegate::noteChanged(const MNNote2& note) {
    MNDataShareService::sharedService().dataHasChanged();
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->updateOvulationsForNote(note);
    MNHealthKitIntegrationService::sharedService().shareNote(note);
}
