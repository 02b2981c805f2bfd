/*
 * Runs the e-mail backup settings screen: a table with one section for the address and schedule,
 * another for backing up and restoring, and a status line near the bottom. Selecting a row either
 * pushes another screen or starts a backup, which first needs some data and then a stored address,
 * asked for in an alert when there is none. The address, schedule and last backup date are kept in
 * the user defaults and read again at each refresh. Both the appearance of the screen and
 * EmailBackupChangedNotification lead to the same refresh, so the line and the rows are renewed
 * together.
 */
#include "online/EmailBackupViewController.h"

#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "online/BackupEmailViewController.h"
#include "online/BackupScheduleViewController.h"
#include "online/EmailRestoreViewController.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "online/EmailBackup.h"
#include "views/AppServices.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);
}

EmailBackupViewController::EmailBackupViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    lastBackupLabel_ = std::make_shared<ui::Label>();
    lastBackupLabel_->setTextColor(kBlue);
    lastBackupLabel_->setBackgroundColor(ui::Color::clear());
    lastBackupLabel_->setFont(ui::Font::systemFont(14));
    lastBackupLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The line follows the backup as it goes, not only when the screen appears: a mail program
    // on the desktop answers a while after the composer has gone.
    ui::Weak<EmailBackupViewController> weak(this);
    backupObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        EmailBackupChangedNotification, [weak](const foundation::Notification&) {
            // The weak reference keeps the observer from holding the screen alive. A notification
            // that comes before the view is loaded is dropped without loss, since viewDidAppear
            // fills in the line later.
            if (auto* self = weak.get(); self && self->isViewLoaded()) self->setLastBackupInfo();
        });
}

void EmailBackupViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Email Backup"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    // Only a first position, as viewDidLayoutSubviews sets y again. With a table 480 high the line
    // starts at 400 and ends at 422; starting at x 10 and 10 narrower than the application frame,
    // it ends at that frame's right edge.
    lastBackupLabel_->setFrame({10, table->frame().height - 80, ApplicationFrameSize().width - 10, 22});
    table->addSubview(lastBackupLabel_);
}

void EmailBackupViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    // The table's height is only known once it is laid out under the bar.
    ui::Rect frame = lastBackupLabel_->frame();
    frame.y = tableView()->frame().height - 80;
    lastBackupLabel_->setFrame(frame);
}

void EmailBackupViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    // Coming back from the address or schedule screen passes through here, and the table reload
    // inside this call is what shows the changed values.
    setLastBackupInfo();
}

// Gives the stored schedule number its label: 0, 1 and 2 are known, and any other value yields
// nothing, so that the caller can tell it from a real name.
std::optional<std::string> EmailBackupViewController::scheduleName(long schedule) {
    switch (schedule) {
    case 0: return Localized("Weekly");
    case 1: return Localized("Monthly");
    case 2: return Localized("Never");
    default: return std::nullopt;
    }
}

void EmailBackupViewController::setLastBackupInfo() {
    std::string when = Localized("Never");
    if (auto last = foundation::UserDefaults::standard().dateForKey(lastBackupDateKey)) {
        foundation::DateFormatter formatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short);
        when = formatter.stringFromDate(*last);
    }
    // A hand-over still in progress takes precedence over the date; "Never" is shown only when no
    // date is stored.
    lastBackupLabel_->setText(MNEmailBackup::waitingForMailProgram()
                                  ? Localized("Waiting for your mail program…")
                                  : Localized("Last Backup") + ": " + when);
    tableView()->reloadData();
}

std::shared_ptr<ui::TableViewCell> EmailBackupViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        // The two sections use separate reuse identifiers because their cells differ in style:
        // these rows need the detail label of Value1, the action rows do not.
        auto cell = table.dequeueReusableCell("EmailBackupOptionsID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "EmailBackupOptionsID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        auto& defaults = foundation::UserDefaults::standard();
        if (ip.row == 0) {
            cell->textLabel()->setText(Localized("Email"));
            cell->detailTextLabel()->setText(defaults.stringForKey(backupEmailKey));
        } else {
            cell->textLabel()->setText(Localized("Backup Schedule"));
            // An unknown value leaves the detail as it was.
            if (auto name = scheduleName(defaults.integerForKey(backupScheduleKey))) cell->detailTextLabel()->setText(*name);
        }
        return cell;
    }
    auto cell = table.dequeueReusableCell("EmailBackupActionsID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "EmailBackupActionsID");
    cell->textLabel()->setTextColor(kBlue);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setText(Localized(ip.row == 0 ? "Backup Now" : "Restore From a Backup"));
    // Set for both rows, since a reused cell may still carry the other row's accessory. Only the
    // restore row opens a further screen and gets the arrow.
    cell->setAccessoryType(ip.row == 0 ? ui::TableViewCellAccessory::None : ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

void EmailBackupViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    // The order of sections and rows here must match cellForRow, or a row would do something other
    // than its text says.
    if (ip.section == 0)
        ip.row == 0 ? loadSetBackupEmailVC() : loadBackupScheduleVC();
    else
        ip.row == 0 ? backup() : loadEmailRestoreVC();
}

void EmailBackupViewController::backup() {
    if (!Period::hasData() && !MNNote2::hasData()) {
        std::make_shared<ui::AlertView>(" ", Localized("You have no data to backup."), nullptr, "OK",
                                        std::vector<std::string>{})
            ->show();
        return;
    }
    // Without an address the backup stops here and resumes from didDismissWithButtonIndex once one
    // is entered. The prompt comes after a delay, during which the screen may go away, hence the
    // weak reference.
    if (foundation::UserDefaults::standard().stringForKey(backupEmailKey).empty()) {
        ui::Weak<EmailBackupViewController> weak(this);
        foundation::dispatchAfter(kBackupEmailAlertDelay, [weak] {
            if (auto* self = weak.get()) self->backupEmailAlert();
        });
        return;
    }
    sendBackup();
}

void EmailBackupViewController::sendBackup() {
    AppServices::current()->backupDBFromViewController(navigationController());
}

void EmailBackupViewController::backupEmailAlert() {
    auto alert = std::make_shared<ui::AlertView>(Localized("Enter Backup Email"), "", this, Localized("Cancel"),
                                                 std::vector<std::string>{Localized("Backup Now")});
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    // The tag is how didDismissWithButtonIndex recognises this alert, with this screen as its
    // delegate.
    alert->setTag(kBackupEmailAlertTag);
    alert->show();
}

void EmailBackupViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is "Backup Now", the button after Cancel; any other button ends the attempt with
    // nothing stored.
    if (alert.tag() != kBackupEmailAlertTag || buttonIndex != 1) return;
    const std::string address = alert.textField(0) ? alert.textField(0)->text() : std::string();
    // An empty or absent field brings the prompt up again, so it repeats until an address is
    // entered or the person cancels.
    if (address.empty()) {
        backupEmailAlert();
        return;
    }
    foundation::UserDefaults::standard().setString(backupEmailKey, address);
    sendBackup();
}

void EmailBackupViewController::loadSetBackupEmailVC() {
    // Without a navigation controller there is nowhere to push, and the tap does nothing; the next
    // two methods behave alike.
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<BackupEmailViewController>("BackupEmailViewController"), true);
}

void EmailBackupViewController::loadBackupScheduleVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<BackupScheduleViewController>(ui::TableViewStyle::Grouped), true);
}

void EmailBackupViewController::loadEmailRestoreVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<EmailRestoreViewController>("EmailRestoreViewController"), true);
}
