/*
 * Turns saves and removals of symptoms, moods and pills into one call, dataHasChanged() on the
 * shared data service. The changed object is ignored, so the service learns that something
 * changed, but not what.
 */
#include "shell/MNSymptomMoodPillChangeDelegate.h"

#include "online/MNDataShareService.h"

namespace {

void catalogueChanged() { MNDataShareService::sharedService().dataHasChanged(); }

} // namespace

void MNSymptomMoodPillChangeDelegate::didSave(const Symptom&) { catalogueChanged(); }
void MNSymptomMoodPillChangeDelegate::didRemove(const Symptom&) { catalogueChanged(); }
void MNSymptomMoodPillChangeDelegate::didSave(const Mood&) { catalogueChanged(); }
void MNSymptomMoodPillChangeDelegate::didRemove(const Mood&) { catalogueChanged(); }
void MNSymptomMoodPillChangeDelegate::didSave(const MNPill&) { catalogueChanged(); }
void MNSymptomMoodPillChangeDelegate::didRemove(const MNPill&) { catalogueChanged(); }
