#include "health/MNHealthKitIntegrationService.h"

#include <mutex>

#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex standInMutex;
std::shared_ptr<MNHealthKitIntegrationService> standIn;

} // namespace

MNHealthKitIntegrationService& MNHealthKitIntegrationService::sharedService() {
    {
        std::lock_guard lock(standInMutex);
        if (standIn) return *standIn;
    }
    struct Shared : MNHealthKitIntegrationService {};
    static Shared shared;
    return shared;
}

void MNHealthKitIntegrationService::setSharedServiceForTesting(std::shared_ptr<MNHealthKitIntegrationService> service) {
    std::lock_guard lock(standInMutex);
    standIn = std::move(service);
}

bool MNHealthKitIntegrationService::enabledIntegration() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledIntegrationKey);
}

void MNHealthKitIntegrationService::shareMenstruation(const Period&) {
    if (!enabledIntegration()) return;
    // The samples are written once the health-store stand-in exists; until then there is no
    // store to write to.
}

void MNHealthKitIntegrationService::shareNote(const MNNote2&) {
    if (!enabledIntegration()) return;
    // As above: nothing to write to yet.
}

// ---- Import switches ----

bool MNHealthKitIntegrationService::enabledExerciseImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledExerciseImportKey);
}

bool MNHealthKitIntegrationService::enabledNutritionImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledNutritionImportKey);
}

bool MNHealthKitIntegrationService::enabledSleepImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledSleepImportKey);
}

bool MNHealthKitIntegrationService::enabledStepsImport() const {
    return foundation::UserDefaults::standard().boolForKey(EnabledStepsImportKey);
}
