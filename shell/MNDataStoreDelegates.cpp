/*
 * Ties each kind of model row to the shell class that reacts to its changes, and makes that table
 * the data store's default.
 */
#include "shell/MNDataStoreDelegates.h"

#include <memory>

#include "shell/MNDBInfoChangeDelegate.h"
#include "shell/MNNoteChangeDelegate.h"
#include "shell/MNPeriodChangeDelegate.h"
#include "shell/MNSymptomMoodPillChangeDelegate.h"

MNChangeDelegateFactories MNApplicationChangeDelegateFactories() {
    MNChangeDelegateFactories factories;
    factories.period = [] { return std::make_shared<MNPeriodChangeDelegate>(); };
    factories.note = [] { return std::make_shared<MNNoteChangeDelegate>(); };
    // Symptoms, moods and pills share one class, but each factory makes its own instance.
    factories.symptom = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    factories.mood = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    factories.pill = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    // It must be made by make_shared, because the delegate keeps itself alive through
    // weak_from_this.
    factories.dbInfo = [] { return std::make_shared<MNDBInfoChangeDelegate>(); };
    return factories;
}

void InstallApplicationChangeDelegates() {
    MNDataStore::setDefaultChangeDelegateFactories(MNApplicationChangeDelegateFactories());
}
