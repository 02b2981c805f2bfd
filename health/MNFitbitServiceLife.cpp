/*
 * Starts and stops the Fitbit import and reacts to two notifications in between. A data store
 * status of 1, or an active account whose Fitbit access is authorised, leads to a read, while a
 * logout switches the import settings off and clears the last-read dates. stop() ends the
 * observing and cancels tasks, then reports locally saved notes to partner sharing.
 */
#include "health/MNFitbitService.h"

#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"

void MNFitbitService::start() {
    if (started_) return;
    started_ = true;
    // A companion shows the partner's data: nothing is imported into it.
    if (MNApplicationConfiguration::isCompanionMode()) {
        // started_ stays true with no observer registered, so leaving companion mode has no effect
        // here until stop() and a new start().
        disableAllImportSettings();
        clearAllLastReadDates();
        return;
    }
    auto& center = foundation::NotificationCenter::defaultCenter();
    storeObserver_ = center.addObserver(MNDataStoreStatusChangedNotification,
                                        [this](const foundation::Notification& n) { dataStoreStatusChanged(n.userInfo.json()); });
    accountObserver_ = center.addObserver(MNAccountStatusChangedNotification,
                                          [this](const foundation::Notification& n) { accountStatusChanged(n.userInfo.json()); });
    // At a cold launch this returns at once; the observers start the pass.
    readDataFromFitbit();
}

void MNFitbitService::stop() {
    storeObserver_ = foundation::ObserverToken();
    accountObserver_ = foundation::ObserverToken();
    started_ = false;
    hasReadDataFromFitbit_ = false;
    // Raised before the cancelling, so a handler run by cancelAllTasks() would already see the new
    // number.
    ++generation_;
    cancelAllTasks();
    if (!hasSavedLocallyReadDataFromFitbit()) return;
    // Imported notes were saved without the change delegate: the partner copy learns of them here.
    if (MNApplicationConfiguration::isDataSharingToPartner()) {
        const auto user = MNAccountService::sharedService().currentUserInfo();
        if (user) {
            const auto types = user->enabledSharedDataTypes();
            const auto lifestyle = types.find("Lifestyle");
            if (lifestyle != types.end() && lifestyle->second) MNDataShareService::sharedService().dataHasChanged();
        }
    }
    // Cleared even when sharing is off, so a later stop() reports only what was saved after this
    // one.
    setHasSavedLocallyReadDataFromFitbit(false);
}

void MNFitbitService::dataStoreStatusChanged(const nlohmann::json& userInfo) {
    // value() throws on anything but an object, hence the check first; a missing status reads as
    // -1 and starts nothing.
    if (userInfo.is_object() && userInfo.value("status", -1) == 1) readDataFromFitbit();
}

void MNFitbitService::accountStatusChanged(const nlohmann::json& userInfo) {
    if (!userInfo.is_object() || !userInfo.contains("accountStatus") || !userInfo["accountStatus"].is_number()) return;
    const auto status = userInfo["accountStatus"].get<std::int64_t>();
    if (status == MNAccountStatusLoggedOut) {
        disableAllImportSettings();
        clearAllLastReadDates();
    } else if (status == MNAccountStatusActive) {
        auto& account = MNAccountService::sharedService();
        // StatusNone leaves settings and dates alone; a status not listed here clears both, as a
        // logout does.
        switch (account.fitbitStatus()) {
        case StatusAuthorized:
            takeEnabledTypesAndRead(account.fitbitEnabledTypes());
            break;
        case StatusReauthorize: showReauthorizeAlert(); break;
        case StatusNone: break;
        default:
            disableAllImportSettings();
            clearAllLastReadDates();
            break;
        }
    }
}
