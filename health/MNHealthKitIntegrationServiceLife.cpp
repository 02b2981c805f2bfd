#include "health/MNHealthKitIntegrationService.h"

#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "online/MNDataShareService.h"

void MNHealthKitIntegrationService::start() {
    if (!enabledIntegration() && !enabledExerciseImport() && !enabledNutritionImport() && !enabledSleepImport() &&
        !enabledStepsImport()) {
        return;
    }
    if (started_) return;
    started_ = true;
    // A companion shows the partner's data: nothing of this device's store goes into it.
    if (MNApplicationConfiguration::isCompanionMode()) {
        setEnabledIntegration(false);
        setEnabledExerciseImport(false);
        setEnabledNutritionImport(false);
        setEnabledSleepImport(false);
        setEnabledStepsImport(false);
        return;
    }
    // At a cold launch the store is not ready yet; its ready notice starts the pass.
    storeStatusObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNDataStoreStatusChangedNotification,
        [this](const foundation::Notification& n) { dataStoreStatusChanged(n.userInfo.json()); });
    readDataFromHealthKit();
}

void MNHealthKitIntegrationService::stop() {
    storeStatusObserver_ = foundation::ObserverToken();
    started_ = false;
    hasReadDataFromHealthKit_ = false;
    // Imported notes were saved without telling the partner copy; it hears of them here until
    // the next pass announces them.
    if (hasSavedLocallyReadDataFromHealthKit()) MNDataShareService::sharedService().dataHasChanged();
}

void MNHealthKitIntegrationService::dataStoreStatusChanged(const nlohmann::json& userInfo) {
    if (userInfo.is_object() && userInfo.value("status", -1) == 1) readDataFromHealthKit();
}
