#include <memory>

#include "model/MNDBInfoChangeDelegate.h"
#include "model/MNDataStore.h"
#include "model/MNNoteChangeDelegate.h"
#include "model/MNPeriodChangeDelegate.h"
#include "model/MNSymptomMoodPillChangeDelegate.h"

// The delegates that updateData installs: a new object of each for every database made ready,
// one catalogue delegate per catalogue class.
MNChangeDelegateFactories MNDataStore::defaultChangeDelegateFactories() {
    MNChangeDelegateFactories factories;
    factories.period = [] { return std::make_shared<MNPeriodChangeDelegate>(); };
    factories.note = [] { return std::make_shared<MNNoteChangeDelegate>(); };
    factories.symptom = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    factories.mood = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    factories.pill = [] { return std::make_shared<MNSymptomMoodPillChangeDelegate>(); };
    factories.dbInfo = [] { return std::make_shared<MNDBInfoChangeDelegate>(); };
    return factories;
}
