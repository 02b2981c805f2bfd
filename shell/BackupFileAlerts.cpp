/*
 * Turns the results and error causes of a restore into the texts and alerts the user reads.
 * refusalBeforeAsking serves the moment before the user is asked, showOutcome the moment after the
 * attempt. For a refused mail file showOutcome may offer an older intact backup; accepting it goes
 * through the application delegate's restoreFromURL, which reports back to showOutcome. The
 * functions keep no state between calls: what a second attempt needs travels inside the offer's
 * alert.
 */
#include "shell/BackupFileAlerts.h"

#include <memory>
#include <vector>

#include "model/MNDataRestore.h"
#include "online/MNDeviceFullAlert.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"
#include "shell/MenoliaAppDelegate.h"

using foundation::Localized;

namespace backupfile {

namespace {

// A notice with only an OK button and no delegate, so closing it sets nothing further in motion.
void show(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

// Puts the date in place of the first "%@" only. A text without the placeholder comes back
// unchanged, and a missing date leaves nothing in its place, so callers choose a wording without a
// date when there is none.
std::string filled(std::string text, const std::optional<foundation::Date>& date) {
    const std::string shown =
        date ? foundation::DateFormatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short)
                   .stringFromDate(*date)
             : std::string();
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, shown);
    return text;
}

// Says why a mail file's backup was refused and offers the older one found intact in the file.
class OlderBackupOffer : public ui::AlertView, public ui::AlertViewDelegate {
public:
    OlderBackupOffer(const std::string& message, std::string url, std::vector<std::size_t> passOver)
        : ui::AlertView(Localized("Invalid Backup File"), message, nullptr, Localized("Cancel"), {Localized("Restore")}),
          url_(std::move(url)), passOver_(std::move(passOver)) {
        // The alert is its own delegate, so the address and the list it needs for the answer live
        // exactly as long as it does.
        setDelegate(this);
    }
    void didDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        // Anything but Restore, Cancel included, leaves the data alone.
        if (index != alert.firstOtherButtonIndex()) return;
        // Starts a whole new restore from the same file, passing over the listed backups. Both
        // members go by reference, so this alert must stay alive until the call returns.
        if (auto* app = MenoliaAppDelegate::shared()) app->restoreFromURL(url_, passOver_);
    }

private:
    std::string url_;
    std::vector<std::size_t> passOver_;
};

// Builds the message in order: which backup was refused, with its date if known, then why, then
// either the offer of an intact one or, when it applies, the note that the others fail too.
void showRefusedMailBackup(const std::error_code& cause, const std::string& url,
                           const MNDatabaseFileTransfer::RefusedMailBackup& refused) {
    const bool several = refused.backups > 1;
    std::string message =
        refused.made ? filled(several ? Localized("The newest backup in this file, made on %@, cannot be restored.")
                                      : Localized("The backup in this file, made on %@, cannot be restored."),
                              refused.made)
                     : (several ? Localized("The newest backup in this file cannot be restored.")
                                : Localized("The backup in this file cannot be restored."));
    // Passing true makes an attachment that is no database read as a damaged backup, not as a
    // wrong file.
    message += "\n\n" + refusalText(cause, true);
    // The offer restores by reading the file again, so without an address, which is showOutcome's
    // default, only the plain notice can be shown.
    if (refused.intactFound && !url.empty()) {
        message += "\n\n" + (refused.intactMade
                                  ? filled(Localized("This file also holds an intact backup made on %@. Would you like "
                                                     "to restore it instead? It will overwrite any data you have "
                                                     "entered into this app."),
                                           refused.intactMade)
                                  : Localized("This file also holds an older backup that is intact. Would you like to "
                                              "restore it instead? It will overwrite any data you have entered into "
                                              "this app."));
        // The list comes from the refused restore and leads the next one past the backups ahead of
        // the intact one.
        std::make_shared<OlderBackupOffer>(message, url, refused.passOverForIntact)->show();
        return;
    }
    if (several && refused.othersRefused)
        message += "\n\n" + Localized("None of the other backups in this file can be restored either.");
    show(Localized("Invalid Backup File"), message);
}

} // namespace

// The two known causes are tested before the general branch, which would otherwise take them. A
// cause with the message "Permission denied" gives "The backup file could not be restored:
// Permission denied. Your data has not been changed."; no cause gives the last sentence alone.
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

// NotADatabase has two readings: in a mail it means damage, elsewhere a wrong file, so the branch
// that looks at inMail must stay ahead of the plain one. An empty or unknown cause falls to the
// general text at the end.
std::string refusalText(const std::error_code& cause, bool inMail) {
    std::string why;
    if (cause == MNDataRestoreRefusal::NotOurs)
        why = Localized("This is not a Menolia backup: it is a database holding data Menolia does not make.");
    else if (cause == MNDataRestoreRefusal::NewerVersion)
        why = Localized("This backup was made by a newer version of Menolia, which this version cannot read. Please "
                        "install the latest version of Menolia, then open the backup again.");
    // An attachment that begins as a database and is none is a damaged backup.
    else if (cause == MNDataRestoreRefusal::Damaged || (inMail && cause == MNDataRestoreRefusal::NotADatabase))
        why = Localized("This backup is damaged: part of its data cannot be read.");
    else if (cause == MNDataRestoreRefusal::NotADatabase)
        why = Localized("This file is not a Menolia backup. A backup is the file menolia_<date>.backup attached to a "
                        "Menolia backup email, or that email saved whole.");
    else
        why = Localized("This file could not be read as a Menolia backup.");
    return why + " " + Localized("Your data has not been changed.");
}

// No value means the user may be asked. The store is checked first, since a store from a newer
// version rules out the restore whatever the file holds.
std::optional<Refusal> refusalBeforeAsking(const std::string& url) {
    if (MNDataRestore::storeFileIsNewer()) return Refusal{MNFileTransferResult::StoreIsNewer, {}};
    auto path = MNEmailBackup::backupFilePathFromURL(url);
    // No cause is known at this point; refusalText then gives its general wording.
    if (!path) return Refusal{MNFileTransferResult::InvalidFile, {}};
    std::error_code cause;
    if (auto refused = MNDatabaseFileTransfer::refusalBeforeRestore(*path, &cause)) return Refusal{*refused, cause};
    return std::nullopt;
}

void showOutcome(MNFileTransferResult result, const std::error_code& cause, const std::string& url,
                 const MNDatabaseFileTransfer::RefusedMailBackup& refused) {
    // There is no default case, so a result added to the enumeration shows no alert until it gets
    // a case here.
    switch (result) {
    case MNFileTransferResult::Done: show(Localized("Restore Successful"), ""); return;
    case MNFileTransferResult::InvalidFile:
        // A count above zero marks a mail file whose backups were looked at; for other files the
        // cause alone explains the refusal.
        if (refused.backups > 0) {
            showRefusedMailBackup(cause, url, refused);
            return;
        }
        show(Localized("Invalid Backup File"), refusalText(cause));
        return;
    case MNFileTransferResult::Nothing: show(Localized("Invalid Backup File"), refusalText(cause)); return;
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
    // Titled as a failed restore, not an invalid file, because the reason lies with the store on
    // this device.
    case MNFileTransferResult::StoreIsNewer: show(Localized("Restore Failed"), newerStoreText()); return;
    case MNFileTransferResult::Failed:
        // A full device says nothing about the backup: the user must not take it for a bad one.
        if (cause == std::errc::no_space_on_device) {
            // Returns before failureText, whose general branch would say that the backup file
            // could not be restored.
            ShowDeviceFullAlert();
            return;
        }
        show(Localized("Restore Failed"), failureText(cause));
        return;
    }
}

} // namespace backupfile
