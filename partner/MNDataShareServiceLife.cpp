#include "model/Environment.h"
#include "online/MNAccountService.h"
#include "online/MNUserInfo.h"
#include "partner/MNApplicationConfiguration.h"
#include "partner/MNDataShareService.h"
#include "partner/MNDataShareServiceObservers.h"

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
    setRestoreDeregisterLogoutTask(nullptr);
    setRestoreDeleteTask(nullptr);
    setRestoreCompanionBackupTask(nullptr);
    observers_->account.reset();
    observers_->restoreDone.reset();
    started_ = false;
    // The last upload of pending changes runs on in its background task.
    cancelUploadData();
    uploadData();
}

void MNDataShareService::accountStatusChanged(const foundation::Notification& notification) {
    const auto status = mnjson::integer(mnjson::member(notification.userInfo, "accountStatus"));
    lastAccountStatus_ = MNAccountService::sharedService().accountStatus();
    if (status != std::optional<std::int64_t>(MNAccountStatusActive) ||
        !MNApplicationConfiguration::isDataSharingToPartner())
        return;
    uploadData();
    // The first copy after sharing began is counted here and goes up with the next trigger.
    if (!hasPreviouslyUploadedSharedData()) {
        dataHasChanged();
        setHasPreviouslyUploadedSharedData(true);
    }
}
