#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "online/MNDataShareServiceObservers.h"
#include "online/MNUserInfo.h"

namespace {
// Posted by the restore paths after a backup replaced the database.
constexpr const char* kRestoreDoneNotification = "RestoreDoneNotification";
} // namespace

void MNDataShareService::start() {
    if (started_) return;
    started_ = true;
    auto& center = foundation::NotificationCenter::defaultCenter();
    lastAccountStatus_ = MNAccountService::sharedService().accountStatus();
    observers_->account = center.addObserver(MNAccountStatusChangedNotification,
                                             [this](const foundation::Notification& n) { accountStatusChanged(n); });
    if (!IsEnglishLocale()) return;
    observers_->restoreDone = center.addObserver(
        kRestoreDoneNotification, [this](const foundation::Notification& n) { restoreDoneNotification(n); });
    // An upload left over from the background is abandoned.
    cancelUploadData();
    if (MNApplicationConfiguration::isCompanionMode() || MNApplicationConfiguration::isDataSharingToPartner())
        checkServiceVersionUpdate();
}

void MNDataShareService::stop() {
    cancelDownloadData();
    setGetServiceUpdateTask(nullptr);
    cancelRestoreDataAndDeregisterAndLogoutCompanion();
    cancelRestoreDataAndDeleteCompanion();
    setRestoreCompanionBackupTask(nullptr);
    observers_->account.reset();
    observers_->restoreDone.reset();
    observers_->storeReady.reset();
    started_ = false;
    // The last upload of pending changes runs on in its background task.
    cancelUploadData();
    uploadData();
}

void MNDataShareService::accountStatusChanged(const foundation::Notification& notification) {
    const auto status = mnjson::integer(mnjson::member(notification.userInfo.json(), "accountStatus"));
    auto& account = MNAccountService::sharedService();
    lastAccountStatus_ = account.accountStatus();
    const bool companion = MNApplicationConfiguration::isCompanionMode();
    if (status == std::optional<std::int64_t>(MNAccountStatusInvalidAccount)) {
        // The companion's e-mail is no longer known: the partner stopped sharing.
        if (account.invalidAccountType() != 0 || !companion) return;
        if (!clearCompanionData()) {
            // Signed out all the same: the partner stopped sharing. What could not be removed
            // stays named as the partner's, and the user was told.
        }
        account.clearAllAccountInfo();
        account.removeAccountInfoSavedInUserDefaults();
        foundation::NotificationCenter::defaultCenter().post(MNCompanionLoggedOutNotification, nullptr, this);
        showCompanionAccountDisabledAlert();
        return;
    }
    if (status != std::optional<std::int64_t>(MNAccountStatusActive)) return;
    if (MNApplicationConfiguration::isDataSharingToPartner()) {
        uploadData();
        // The first copy after sharing began is counted here and goes up with the next trigger.
        if (!hasPreviouslyUploadedSharedData()) {
            dataHasChanged();
            setHasPreviouslyUploadedSharedData(true);
        }
        return;
    }
    const auto user = account.currentUserInfo();
    if (companion) {
        if (user && user->companionDisabled) {
            showCompanionAccountDisabledRestoringAlert();
        } else if (IsEnglishLocale()) {
            backupCompanionDataIfNeededAndDownloadSharedData();
        } else {
            showCompanionAccountEnglishOnlyAlert();
            restoreDataAndDeregisterAndLogoutCompanion();
        }
        return;
    }
    if (user && user->companionStatus == 1 && !IsEnglishLocale()) {
        showCompanionAccountEnglishOnlyAlert();
        restoreDataAndDeregisterAndLogoutCompanion();
    }
}
