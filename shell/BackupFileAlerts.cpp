#include "shell/BackupFileAlerts.h"

#include <memory>
#include <vector>

#include "model/MNDataRestore.h"
#include "online/MNDeviceFullAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"

using foundation::Localized;

namespace backupfile {

namespace {

void show(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

} // namespace

std::string failureText(const std::error_code& cause) {
    const std::string unchanged = Localized("Your data has not been changed.");
    if (cause == MNDataRestoreFailure::StoreInUse)
        return Localized("Menolia was still working with your data. Please try again in a moment.") + " " + unchanged;
    if (cause == MNDataRestoreFailure::NotOpened)
        return Localized("The restored data could not be opened.") + " " + unchanged;
    if (cause) return Localized("The backup file could not be restored:") + " " + cause.message() + ". " + unchanged;
    return unchanged;
}

std::string newerStoreText() {
    return Localized("Your data was saved by a newer version of Menolia, which this version cannot read.") + "\n\n" +
           Localized("Please install the latest version of Menolia to see it. Your data has not been changed.");
}

std::optional<MNFileTransferResult> refusalBeforeAsking(const std::string& url) {
    if (MNDataRestore::storeFileIsNewer()) return MNFileTransferResult::StoreIsNewer;
    auto path = MNEmailBackup::backupFilePathFromURL(url);
    bool noBackup = false, unreadable = false;
    if (!path || !MNDatabaseFileTransfer::looksLikeBackupFile(*path, &noBackup, &unreadable))
        return noBackup     ? MNFileTransferResult::NoBackupInMessage
               : unreadable ? MNFileTransferResult::BackupInMessageUnreadable
                            : MNFileTransferResult::InvalidFile;
    return std::nullopt;
}

void showOutcome(MNFileTransferResult result, const std::error_code& cause) {
    switch (result) {
    case MNFileTransferResult::Done: show(Localized("Restore Successful"), ""); return;
    case MNFileTransferResult::InvalidFile:
    case MNFileTransferResult::Nothing: show(Localized("Invalid Backup File"), ""); return;
    case MNFileTransferResult::NoBackupInMessage:
        // A mail program saved the whole mail; the backup is the attachment inside it.
        show(Localized("Invalid Backup File"),
             Localized("This message carries no Menolia backup. Save the backup attachment (menolia_<date>.backup) "
                       "from your mail program, then open that file."));
        return;
    case MNFileTransferResult::BackupInMessageUnreadable:
        show(Localized("Invalid Backup File"),
             Localized("The backup attachment in this message is damaged or incomplete, or the message holds more "
                       "than one. Save the backup attachment (menolia_<date>.backup) from your mail program, then "
                       "open that file."));
        return;
    case MNFileTransferResult::StoreIsNewer: show(Localized("Restore Failed"), newerStoreText()); return;
    case MNFileTransferResult::Failed:
        // A full device says nothing about the backup: the user must not take it for a bad one.
        if (cause == std::errc::no_space_on_device) {
            ShowDeviceFullAlert();
            return;
        }
        show(Localized("Restore Failed"), failureText(cause));
        return;
    }
}

} // namespace backupfile
