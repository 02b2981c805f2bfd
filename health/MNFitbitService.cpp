#include "health/MNFitbitService.h"

#include "platform/foundation/UserDefaults.h"

MNFitbitService& MNFitbitService::sharedService() {
    static MNFitbitService service;
    return service;
}

bool MNFitbitService::enabledExerciseImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledExerciseImportKey);
}

bool MNFitbitService::enabledNutritionImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledNutritionImportKey);
}

bool MNFitbitService::enabledSleepImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledSleepImportKey);
}

bool MNFitbitService::enabledStepImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledStepImportKey);
}
