#include "health/MNHealthKitIntegrationService.h"

void MNHealthKitIntegrationService::start() {
    if (started_) return;
    if (!enabledIntegration() && !enabledExerciseImport() && !enabledNutritionImport() && !enabledSleepImport() &&
        !enabledStepsImport()) {
        return;
    }
    started_ = true;
}

void MNHealthKitIntegrationService::stop() { started_ = false; }
