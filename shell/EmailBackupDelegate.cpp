// The application delegate's part of the e-mail backup, the restore from mail and the hand-over
// import.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/MailClient.h"
#include "platform/ui/Application.h"
#include "online/EmailBackup.h"
#include "shell/BackupFileAlerts.h"
#include "shell/HandOverImport.h"
#include "shell/InterruptedWork.h"
#include "shell/MenoliaAppDelegate.h"

using foundation::Localized;

namespace {

// On the desktop the backup is a message the mail program sends, or a file.
mail::DesktopDeliveryTexts backupDeliveryTexts() {
    mail::DesktopDeliveryTexts texts;
    texts.takenTitle = "Backup Ready to Send";
    texts.takenMessage = "Your mail program has the backup message. Send it from there, and keep that email. You may need it later to restore your data.";
    texts.keptTitle = "Backup Saved";
    texts.keptMessage = "The backup message was not sent: it is saved as %@. Keep that file. You may need it later to restore your data.";
    return texts;
}

// The store's data as one database file of its own, taken through SQLite: the file on the disk
// lacks what a write-ahead log beside it still holds. The copy is made among the scratch files,
// never beside the store's. None, with the cause when there is one, when it cannot be made.
std::optional<std::string> databaseForBackup(std::error_code& cause) {
    cause.clear();
    DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    if (!db) return std::nullopt;
    const std::filesystem::path copy = EmailBackupCopyPath();
    std::optional<std::string> data;
    if (db->backupTo(copy, nullptr, &cause)) {
        data = foundation::readFile(copy);
        if (!data) cause = std::error_code(errno ? errno : EIO, std::generic_category());
    }
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    return data;
}

// A full device says so, as the restore does: nothing is wrong with the records.
std::string deviceFullForBackupText() {
    return Localized("There is not enough free space on this device to make the backup. Please free up some space "
                     "and try again.");
}

} // namespace

bool MenoliaAppDelegate::backupDBFromViewController(ui::ViewController* from) {
    // A backup whose settings rows could not be brought up to date would restore old settings.
    if (!DBInfo::saveAll()) {
        showAlert(Localized("Backup Problem"), Localized("The settings could not be saved into the backup."));
        return false;
    }
    if (!mail::ComposeViewController::canSendMail()) return false;

    // A backup without the database would be no backup at all.
    std::error_code cause;
    auto data = databaseForBackup(cause);
    if (!data || data->empty() || !from) {
        if (cause == std::errc::no_space_on_device) showAlert(Localized("Device Full"), deviceFullForBackupText());
        else if (cause)
            showAlert(Localized("Backup Problem"),
                      Localized("The database file could not be copied for the backup:") + " " + cause.message() + ".");
        else showAlert(Localized("Backup Problem"), Localized("The database file could not be read."));
        return false;
    }
    // A message the restore would refuse is no backup: said before anything is written.
    if (!MNEmailBackup::messageFits(data->size())) {
        showAlert(Localized("Backup Too Large"),
                  Localized("Your records are too large to be backed up by email: the restore could not read the "
                            "message. Use the online backup instead."));
        return false;
    }

    auto composer = std::make_shared<mail::ComposeViewController>();
    composer->setMailComposeDelegate(this);
    backupPicker_ = composer;
    composer->setTitle(Localized("Menolia Backup"));
    composer->setSubject(MNEmailBackup::subject(foundation::Clock::now()));
    const std::string recipient = foundation::UserDefaults::standard().stringForKey(backupEmailKey);
    if (!recipient.empty()) composer->setToRecipients({recipient});
    composer->addAttachmentData(std::move(*data), MNEmailBackup::AttachmentMIMEType,
                                MNEmailBackup::attachmentFileName(foundation::Clock::now()));
    composer->setMessageBody(MNEmailBackup::body(), false);
    composer->navigationBar().setTintColor(ui::Color::whiteColor());
    from->presentViewController(composer, true, [] {
        ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    });
    // A screen that is already presenting another one refuses it.
    if (composer->presentingViewController()) return true;
    backupPicker_.reset();
    return false;
}

void MenoliaAppDelegate::mailComposeControllerDidFinish(mail::ComposeViewController& composer,
                                                       mail::ComposeResult result,
                                                       const std::optional<foundation::Error>& error) {
    const bool backup = backupPicker_ && backupPicker_.get() == &composer;
    composer.dismissViewController(true);
    const std::string reason = error ? error->localizedDescription() : std::string();
    // A backup counts once a mail program has it: a message kept as a file is no backup sent, and
    // the schedule must not count from it.
    const auto delivered = [backup](mail::Delivery delivery) {
        if (!backup) return;
        // Stamped before the wait ends, so that a screen that follows reads the new time.
        if (delivery == mail::Delivery::Taken) MNEmailBackup::stampLastBackup();
        MNEmailBackup::setWaitingForMailProgram(delivery == mail::Delivery::Waiting);
    };
    if (mail::deliverOnDesktop(composer, result, backup ? backupDeliveryTexts() : mail::DesktopDeliveryTexts(),
                               delivered)) {
        if (backup) backupPicker_.reset();
        return;
    }
    if (!backup) {
        // Mails of other screens change nothing.
        switch (result) {
        case mail::ComposeResult::Sent:
        case mail::ComposeResult::Saved: showAlert(Localized("Email Successful"), ""); break;
        case mail::ComposeResult::Cancelled: showAlert(Localized("Email Cancelled"), ""); break;
        case mail::ComposeResult::Failed: showAlert(Localized("Email Failed"), reason); break;
        }
        return;
    }
    backupPicker_.reset();
    switch (result) {
    case mail::ComposeResult::Cancelled: showAlert(Localized("Backup Cancelled"), ""); break;
    case mail::ComposeResult::Saved:
    case mail::ComposeResult::Sent:
        MNEmailBackup::stampLastBackup();
        showAlert(Localized("Backup Successful"),
                  Localized("Please keep that email. You may need it later to restore your data."));
        break;
    case mail::ComposeResult::Failed:
        if (error && error->domain == foundation::POSIXErrorDomain && error->code == ENOSPC)
            showAlert(Localized("Device Full"), deviceFullForBackupText());
        else showAlert(Localized("Backup Problem"), reason);
        break;
    }
}

void MenoliaAppDelegate::restoreFromURL(const std::string& url, const std::vector<std::size_t>& passOver) {
    auto path = MNEmailBackup::backupFilePathFromURL(url);
    std::error_code cause;
    MNDatabaseFileTransfer::RefusedMailBackup refused;
    MNFileTransferResult result = path ? MNDatabaseFileTransfer::restoreFromFile(*path, &cause, passOver, &refused)
                                       : MNFileTransferResult::InvalidFile;
    if (result == MNFileTransferResult::Done) foundation::NotificationCenter::defaultCenter().post(RestoreDoneNotification);
    backupfile::showOutcome(result, cause, url, refused);
    restoreFromEmailURL_.reset();
    refreshCurrentScreen();
}

void MenoliaAppDelegate::importFromLite() {
    // Only a return through the hand-over address brings the free edition's data, and only
    // its first activation: a failed import keeps the pasteboard, and the next activation
    // without a new return must not try and fail again.
    if (!launchedByLite_ || !handOverImportPending_) return;
    handOverImportPending_ = false;
    MNFileTransferResult result = MNHandOverImport::importFromPasteboard();
    if (result == MNFileTransferResult::Nothing) return;
    if (result == MNFileTransferResult::Done) {
        showAlert(Localized("Import Successful"),
                  Localized("Your data from Menolia Lite has been successfully copied into this Menolia full version app."));
    } else if (result == MNFileTransferResult::StoreIsNewer) {
        showAlert(Localized("Import Failed"), backupfile::newerStoreText());
    } else {
        showAlert(Localized("Import Failed"), Localized("Your record from Menolia Lite app was not imported successfully."));
    }
}
