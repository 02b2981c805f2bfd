#include "shell/MNNoteChangeDelegate.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/Database.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/NotesToldTogether.h"
#include "model/Period.h"
#include "online/MNDataShareService.h"

// What each listener is to be asked for the notes told together, read as each note comes (as
// the store stands after it), so that the batch's end asks once and holds the loop briefly.
struct MNNoteChangeDelegate::Batch {
    bool ended = false;
    std::size_t notes = 0;
    // A batch of one note is told as that note alone.
    std::optional<MNNote2> first;
    DatabaseIdentity store;
    std::set<std::int64_t> cycles;
    MNHealthKitIntegrationService::NotesExport health;
};

namespace {

void tellAlone(const MNNote2& note) {
    MNDataShareService::sharedService().dataHasChanged();
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->updateOvulationsForNote(note);
    MNHealthKitIntegrationService::sharedService().shareNote(note);
}

void tell(MNNoteChangeDelegate::Batch& batch) {
    batch.ended = true;
    // The notes of a store closed meanwhile are nobody's news.
    if (batch.notes == 0 || !batch.store.is(MNNote2::database())) return;
    if (batch.notes == 1) {
        tellAlone(*batch.first);
        return;
    }
    MNDataShareService::sharedService().dataHasChanged();
    if (auto updater = MNTtcService::sharedService().activeUpdater(); updater && !batch.cycles.empty())
        updater->updateOvulationsForNotes({batch.cycles.begin(), batch.cycles.end()});
    MNHealthKitIntegrationService::sharedService().shareNotes(std::move(batch.health));
}

} // namespace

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
    if (!NotesToldTogether::open()) {
        tellAlone(note);
        return;
    }
    if (!batch_ || batch_->ended) {
        batch_ = std::make_shared<Batch>();
        batch_->store = MNNote2::database();
        NotesToldTogether::whenEnded([batch = batch_] { tell(*batch); });
    }
    Batch& batch = *batch_;
    if (++batch.notes == 1) batch.first = note;
    if (MNTtcService::sharedService().activeUpdater()) {
        const std::vector<std::int64_t> cycles = MNTtcUpdater::cyclesAskedFor(note);
        batch.cycles.insert(cycles.begin(), cycles.end());
    }
    MNHealthKitIntegrationService::sharedService().addNoteToExport(batch.health, note);
}
