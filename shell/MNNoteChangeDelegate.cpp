#include "shell/MNNoteChangeDelegate.h"

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/MNOvulation.h"
#include "online/MNDataShareService.h"

bool MNNoteChangeDelegate::keepWith(const MNNote2& note, Database& db) {
    if (!MNTtcService::sharedService().activeUpdater()) return true;
    return MNOvulation::keepAsked(db, MNTtcUpdater::cyclesAskedFor(note));
}

void MNNoteChangeDelegate::didSave(const MNNote2& note) { noteChanged(note); }

void MNNoteChangeDelegate::didRemove(const MNNote2& note) { noteChanged(note); }

void MNNoteChangeDelegate::noteChanged(const MNNote2& note) {
    MNDataShareService::sharedService().dataHasChanged();
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->updateOvulationsForNote(note);
    MNHealthKitIntegrationService::sharedService().shareNote(note);
}
