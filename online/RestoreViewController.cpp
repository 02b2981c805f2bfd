/*
 * Lists the account's online backups and replaces the local data with the one the user confirms.
 * The account status drives the screen: updateUI shows the loading overlay, a login prompt or the
 * list, and runs again on each appearance and status change. A restore goes from the tapped row
 * through a confirmation alert to a request for the backup's address, and from there to the
 * download. Each of the three requests sits in its own task holder, and a reply that finds its
 * holder empty is dropped, so clearing the holders is how the screen abandons work.
 */
#include "online/RestoreViewController.h"

#include <algorithm>

#include "model/DateFunctions.h"
#include "model/MNDataRestore.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNDeviceFullAlert.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNTextFormat.h"
#include "online/OnlineAccountInfoViewController.h"
#include "online/OnlineTableFrame.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "online/EmailBackup.h"
#include "views/MNLoadingView.h"

using foundation::DateFormatter;
using foundation::Localized;
using nlohmann::json;

namespace {
// Each list entry wraps its fields in a "backup" object. The result is a reference, so don't hold
// it across a change of the list.
const json& backupOf(const json& entry) { return mnjson::member(entry, "backup"); }

// Gives an empty string when the value is no string or does not parse as a date, so callers can
// put the result straight into their text.
std::string formattedDate(const json& createdAt, DateFormatter::Style timeStyle) {
    if (!createdAt.is_string()) return {};
    const auto date = DateFromISO8601String(createdAt.get<std::string>());
    if (!date) return {};
    return DateFormatter(DateFormatter::Style::Medium, timeStyle).stringFromDate(*date);
}

void showTitledAlert(const std::string& title, const std::string& message) {
    std::make_shared<ui::AlertView>(title, message, nullptr, "OK", std::vector<std::string>{})->show();
}

// Only an http or https address is fetched: anything else would read a local file and
// "restore" it.
bool isWebAddress(const json& url) {
    // The type check comes first because get<std::string>() throws on any other JSON type.
    if (!url.is_string()) return false;
    std::string text = url.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* scheme : {"http://", "https://"})
        if (text.rfind(scheme, 0) == 0 && text.size() > std::string(scheme).size()) return true;
    return false;
}
} // namespace

// The observer lives as long as the screen, not just while it is visible. A change that comes
// before the view is loaded is skipped, and viewWillAppear catches up by calling updateUI itself.
RestoreViewController::RestoreViewController() {
    statusObserver_ = RefreshOnAccountStatusChange(this);
}

// The observer goes first, so no status change can start a new listing while the tasks are being
// cleared. The table is detached because others may still hold it after its data source and
// delegate are gone.
RestoreViewController::~RestoreViewController() {
    statusObserver_ = {};
    cleanupTasks();
    DetachOnlineTable(onlineTableView_.get());
}

void RestoreViewController::loadView() {
    const auto frame = ApplicationFrameSize();
    auto parts = MakeOnlineTableFrame(this, this);
    auto root = parts.root;
    contentSubview_ = parts.content;
    onlineTableView_ = parts.table;
    progressView_ = parts.progress;

    // The height stays 0 until setErrorMessage measures a text; zero lines means the text may wrap
    // as often as it needs.
    errorLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 150, frame.width - 20, 0});
    errorLabel_->setFont(ui::Font::systemFont(15));
    errorLabel_->setNumberOfLines(0);
    errorLabel_->setTextAlignment(ui::TextAlignment::Center);
    errorLabel_->setTextColor(ui::Color::darkGray());
    errorLabel_->setBackgroundColor(ui::Color::clear());

    // The button sits low in the footer: the message at y 150 of the content area comes first.
    loginView_ = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, 150});
    // The button is only created here; the footer holding it joins the table when updateUI finds
    // the account logged out.
    loginbutton_ = ui::Button::make(ui::ButtonType::System, ui::Rect{15, 90, frame.width - 30, 44});
    loginbutton_->setBackgroundColor(ui::Color::whiteColor());
    loginbutton_->setCornerRadius(8);
    loginbutton_->addTarget(this, &RestoreViewController::loginToOnlineBackup, ui::ControlEvent::TouchUpInside);
    loginView_->addSubview(loginbutton_);
    setView(root);
}

void RestoreViewController::viewDidLoad() {
    setTitle(Localized("Restore"));
    loginbutton_->setTitle(Localized("Log In"));
    MNBackupService::sharedService().checkServiceVersionUpdate();
    // Decided once, when the view loads: a delegate set later gets no "Done" button.
    if (delegate())
        navigationItem().setRightBarButtonItem(
            ui::BarButtonItem::make("Done", ui::BarButtonItemStyle::Bordered, this, &RestoreViewController::done));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The layout already places the content area below the bar, so an automatic inset would add
    // the same gap a second time.
    onlineTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    onlineTableView_->setAlwaysBounceVertical(true);
}

// Needs the views made in loadView, and runs on each layout pass so that the table and the overlay
// follow a changed size or bar height.
void RestoreViewController::viewDidLayoutSubviews() {
    LayOutOnlineTableFrame(*this, *contentSubview_, *onlineTableView_, *progressView_);
}

void RestoreViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    progressView_->setFrame(contentSubview_->bounds());
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    auto& account = MNAccountService::sharedService();
    // Only an account that has not started is logged in here. The outcome is not awaited: the
    // status change reaches the screen through the observer, which calls updateUI again.
    if (account.accountStatus() == MNAccountStatusNotStarted) account.login();
    updateUI();
}

// Leaving the screen abandons a running listing, lookup or download; the next viewWillAppear lists
// the backups afresh if the account is active.
void RestoreViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    cleanupTasks();
    // Whatever was waiting is gone with the requests.
    progressView_->removeFromSuperview();
}

// Starts from a clean state, without message or footer, then adds what the status calls for. With
// an active account each call requests the list again, so calling it is not just a redraw.
void RestoreViewController::updateUI() {
    const auto status = MNAccountService::sharedService().accountStatus();
    setErrorMessage(std::nullopt);
    onlineTableView_->setTableFooterView(nullptr);
    switch (status) {
    case MNAccountStatusLoggingIn:
        contentSubview_->addSubview(progressView_);
        break;
    case MNAccountStatusActive:
        // Taken off here and put back by listBackups, which owns the overlay until its reply
        // arrives.
        progressView_->removeFromSuperview();
        listBackups();
        break;
    case MNAccountStatusLoggedOut:
        progressView_->removeFromSuperview();
        setErrorMessage(Localized("You are not logged in. Please log in to access your past backups."));
        onlineTableView_->setTableFooterView(loginView_);
        break;
    default:
        progressView_->removeFromSuperview();
        break;
    }
    // Needed for every status: the rows depend on listShown, so a logout empties the table even
    // though backupListArray_ still holds the earlier entries.
    onlineTableView_->reloadData();
}

// No message is treated as an empty text, which is how updateUI clears the label.
void RestoreViewController::setErrorMessage(const std::optional<std::string>& message) {
    const double width = ApplicationFrameSize().width - 20;
    const std::string text = message.value_or(std::string());
    errorLabel_->setText(text);
    // The label grows with its text up to 100 points; a text measured at 54 gets 54, one measured
    // at 130 gets 100.
    const double height = std::min(100.0, TextSizeForLabel(text, ui::Font::systemFont(15), 0, width).height);
    errorLabel_->setFrame({10, 150, width, height});
    contentSubview_->addSubview(errorLabel_);
}

// Asks for the list and returns at once. The overlay stays up until one of the two callbacks takes
// it down, or until the screen disappears. A failure leaves the list and listReceived_ as they
// were, so earlier rows remain usable.
void RestoreViewController::listBackups() {
    contentSubview_->addSubview(progressView_);
    ui::Weak<RestoreViewController> weak(this);
    setGetBackupsTask(MNBackupService::sharedService().getBackupsOnCompletion(
        [weak](const json& items) {
            // The items are copied into the inner block, since it may run after the callback's
            // reference has ended. The weak pointer covers a screen destroyed in between.
            foundation::dispatchMain([weak, items] {
                auto* self = weak.get();
                // An empty holder means cleanupTasks has run since the request, so the reply must
                // not touch the screen or raise an alert.
                if (!self || !self->getBackupsTask()) return;
                self->progressView_->removeFromSuperview();
                // Anything but an array becomes an empty one, which keeps the size and index
                // arithmetic on the list valid.
                self->backupListArray_ = items.is_array() ? items : json::array();
                // Set before the reload, because numberOfRows reads it to decide whether an empty
                // list deserves its "No Backups Yet" row.
                self->listReceived_ = true;
                self->onlineTableView_->reloadData();
            });
        },
        [weak](const foundation::Error&) {
            foundation::dispatchMain([weak] {
                auto* self = weak.get();
                if (!self || !self->getBackupsTask()) return;
                self->progressView_->removeFromSuperview();
                ShowNetworkFailureAlert();
            });
        }));
}

bool RestoreViewController::listShown() const {
    return MNAccountService::sharedService().accountStatus() == MNAccountStatusActive;
}

// With an active account, an empty list gives 0 rows before the first reply and 1 placeholder row
// after it; three backups give 3. Any other status gives 0.
int RestoreViewController::numberOfRows(ui::TableView&, int) {
    if (!listShown()) return 0;
    if (backupListArray_.empty()) return listReceived_ ? 1 : 0;
    return static_cast<int>(backupListArray_.size());
}

std::shared_ptr<ui::TableViewCell> RestoreViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // An empty list has only the placeholder row, so row 0 must not be looked up in the array. It
    // has its own reuse identifier, which keeps it apart from the cells with extra labels.
    if (backupListArray_.empty()) {
        auto cell = table.dequeueReusableCell("NoBackupsButtonSettings");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "NoBackupsButtonSettings");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessoryType(ui::TableViewCellAccessory::None);
        cell->textLabel()->setText(Localized("No Backups Yet"));
        return cell;
    }
    auto cell = table.dequeueReusableCell("OnlineRestoreSettings");
    std::shared_ptr<ui::Label> deviceLabel, sizeLabel;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "OnlineRestoreSettings");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
        // The two added labels are created once per cell and tagged, so that a reused cell can
        // find them again instead of gaining another pair.
        deviceLabel = std::make_shared<ui::Label>(ui::Rect{15, 26, 230, 24});
        deviceLabel->setTag(kDeviceLabelTag);
        deviceLabel->setFont(ui::Font::systemFont(14));
        deviceLabel->setAdjustsFontSizeToFitWidth(true);
        deviceLabel->setTextColor(ui::Color::gray());
        deviceLabel->setBackgroundColor(ui::Color::clear());
        cell->contentView().addSubview(deviceLabel);
        // Ends 15 points from the right edge: on a frame 320 wide it runs from 245 to 305.
        sizeLabel = std::make_shared<ui::Label>(ui::Rect{ApplicationFrameSize().width - 75, 5, 60, 44});
        sizeLabel->setTag(kSizeLabelTag);
        sizeLabel->setFont(ui::Font::systemFont(17));
        sizeLabel->setAdjustsFontSizeToFitWidth(true);
        sizeLabel->setTextColor(ui::Color{0, 122.0 / 255.0, 1, 1});
        sizeLabel->setBackgroundColor(ui::Color::clear());
        sizeLabel->setTextAlignment(ui::TextAlignment::Right);
        cell->contentView().addSubview(sizeLabel);
    } else {
        // The cast gives null if the tagged view is missing or no label, hence the checks before
        // the labels are filled below.
        deviceLabel = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kDeviceLabelTag));
        sizeLabel = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(kSizeLabelTag));
    }
    // at() throws on a row outside the list, so the list and the table's row count must change
    // together, with a reload after each change.
    const json& backup = backupOf(backupListArray_.at(static_cast<std::size_t>(ip.row)));
    auto* text = cell->textLabel();
    text->setNumberOfLines(2);
    text->setBackgroundColor(ui::Color::clear());
    text->setAdjustsFontSizeToFitWidth(true);
    text->setMinimumScaleFactor(0.5);
    // The blank second line keeps the date in the upper half of the cell, above the device label
    // that starts at y 26.
    text->setText(FillFormat("%@\n ", {formattedDate(mnjson::member(backup, "created_at"),
                                                      DateFormatter::Style::Short)}));
    if (auto* detail = cell->detailTextLabel()) {
        detail->setAdjustsFontSizeToFitWidth(true);
        detail->setMinimumScaleFactor(0.5);
    }
    // A size that cannot be read counts as 0 and shows "0.0 KB"; 1536 bytes show "1.5 KB".
    const auto size = mnjson::integer(mnjson::member(backup, "item_file_size")).value_or(0);
    char sizeText[64];
    std::snprintf(sizeText, sizeof sizeText, "%0.1f KB", static_cast<double>(size) / 1024.0);
    if (sizeLabel) sizeLabel->setText(sizeText);
    const json& device = mnjson::member(backup, "device_name");
    // An unknown device still sets an empty text, or a reused cell would keep the name from its
    // previous row.
    if (deviceLabel) deviceLabel->setText(device.is_string() ? device.get<std::string>() : std::string());
    return cell;
}

std::optional<std::string> RestoreViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Choose a backup...");
}

std::optional<std::string> RestoreViewController::titleForFooter(ui::TableView&, int) {
    return Localized("To restore your Menolia data from a backup stored in the cloud, choose the backup you would "
                     "like to restore from.");
}

// Backup rows are taller because the device label ends at y 50; the placeholder has a single line.
std::optional<double> RestoreViewController::heightForRow(ui::TableView&, ui::IndexPath) {
    return backupListArray_.empty() ? 44.0 : 56.0;
}

std::optional<double> RestoreViewController::heightForHeader(ui::TableView&, int) { return 50.0; }

// A tap on the "No Backups Yet" row finds the list empty and does nothing but lose its highlight.
void RestoreViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (!backupListArray_.empty() && ip.row < static_cast<int>(backupListArray_.size())) {
        selectedBackupIndex_ = ip.row;
        showConfirmRestoreAlert();
    }
    table.deselectRow(ip, true);
}

// Copies what the restore needs into confirming_ before the alert goes up, so a list that arrives
// meanwhile cannot change which backup the user agreed to.
void RestoreViewController::showConfirmRestoreAlert() {
    if (selectedBackupIndex_ < 0 || selectedBackupIndex_ >= static_cast<int>(backupListArray_.size())) return;
    const json& backup = backupOf(backupListArray_.at(static_cast<std::size_t>(selectedBackupIndex_)));
    ChosenBackup chosen;
    chosen.id = mnjson::wholeNumber(mnjson::member(backup, "id")).value_or(0);
    const json& createdAt = mnjson::member(backup, "created_at");
    chosen.createdAt = createdAt.is_string() ? createdAt.get<std::string>() : std::string();
    confirming_ = chosen;
    auto alert = std::make_shared<ui::AlertView>(
        "",
        FillFormat(Localized("Would you like to restore from your backup done on %@?"),
                   {formattedDate(createdAt, DateFormatter::Style::None)}),
        this, Localized("Cancel"), std::vector<std::string>{Localized("OK")});
    alert->setTag(kConfirmRestoreAlertTag);
    alert->show();
}

// Hands the confirmed choice from confirming_ to restoring_ and starts the restore. Any other
// answer drops the choice.
void RestoreViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() != kConfirmRestoreAlertTag) return;
    auto chosen = std::move(confirming_);
    // Moving from an optional leaves it engaged, so it has to be reset explicitly.
    confirming_.reset();
    // Index 1 is "OK", the button after "Cancel".
    if (buttonIndex != 1 || !chosen) return;
    restoring_ = chosen;
    restoreBackup();
}

// First half of a restore: asks the service for the backup's download address, then passes it to
// restore. A choice confirmed in the alert takes precedence over the selected row.
void RestoreViewController::restoreBackup() {
    // Called without a confirmation: the chosen row, while it is still in the list.
    if (!restoring_ && selectedBackupIndex_ >= 0 && selectedBackupIndex_ < static_cast<int>(backupListArray_.size())) {
        const json& backup = backupOf(backupListArray_.at(static_cast<std::size_t>(selectedBackupIndex_)));
        restoring_ = ChosenBackup{mnjson::wholeNumber(mnjson::member(backup, "id")).value_or(0), {}};
    }
    if (!restoring_) return;
    const std::int64_t id = restoring_->id;
    // The choice is used up by this one attempt, so a later call cannot repeat it by accident; the
    // id was copied out just before.
    restoring_.reset();
    contentSubview_->addSubview(progressView_);
    ui::Weak<RestoreViewController> weak(this);
    setGetBackupTask(MNBackupService::sharedService().getBackupWithID(
        id,
        [weak](const json& reply) {
            foundation::dispatchMain([weak, reply] {
                auto* self = weak.get();
                if (!self || !self->getBackupTask()) return;
                const json& response = mnjson::member(reply, "response");
                const json& statusValue = mnjson::member(response, "status");
                // The status may come as text or as a number, and each form has its own reader. A
                // value that yields no number leaves the optional empty and fails the test below.
                const auto status = statusValue.is_string() ? mnjson::wholeNumber(statusValue) : mnjson::integer(statusValue);
                const json& url = mnjson::member(response, "url");
                // 200 passes, 201 and 404 do not. The address is checked before get<std::string>()
                // relies on it being a string.
                if (response.is_object() && status && *status < 201 && isWebAddress(url)) {
                    // The overlay is left up on purpose, as the download follows directly.
                    self->restore(url.get<std::string>());
                    return;
                }
                self->progressView_->removeFromSuperview();
                showTitledAlert(Localized("Not found"), Localized("Backup file not found. Please try another one"));
            });
        },
        [weak](const foundation::Error&) {
            foundation::dispatchMain([weak] {
                auto* self = weak.get();
                if (!self || !self->getBackupTask()) return;
                self->progressView_->removeFromSuperview();
                ShowNetworkFailureAlert();
            });
        }));
}

// Second half: downloads the backup and puts it in place. It has a holder of its own, so its
// callbacks do not depend on the lookup's task.
void RestoreViewController::restore(const std::string& url) {
    contentSubview_->addSubview(progressView_);
    ui::Weak<RestoreViewController> weak(this);
    setDownloadBackupTask(MNBackupService::sharedService().restoreBackupFromURL(
        url,
        [weak] {
            foundation::dispatchMain([weak] {
                auto* self = weak.get();
                if (!self || !self->downloadBackupTask()) return;
                self->progressView_->removeFromSuperview();
                showTitledAlert(Localized("Restore Successful"), "");
                // Posted before the screen is closed, so observers learn of the replaced data
                // first.
                foundation::NotificationCenter::defaultCenter().post(RestoreDoneNotification);
                // A delegate decides for itself how to close the screen; without one the whole
                // navigation stack is dismissed.
                if (auto* d = self->delegate())
                    d->restoreViewControllerDidFinish(*self);
                else if (auto* nav = self->navigationController())
                    nav->dismissViewController(true);
            });
        },
        [weak](const foundation::Error& error) {
            foundation::dispatchMain([weak, error] {
                auto* self = weak.get();
                if (!self || !self->downloadBackupTask()) return;
                self->progressView_->removeFromSuperview();
                self->restoreFailed(error);
            });
        }));
}

// Only errors in RestoreErrorDomain concern the backup itself; one from any other domain is
// reported as a network failure. The domain is tested first because code numbers mean nothing
// outside their own domain.
void RestoreViewController::restoreFailed(const foundation::Error& error) {
    if (error.domain != RestoreErrorDomain) {
        ShowNetworkFailureAlert();
        return;
    }
    // Each says why: an empty refusal reads as a broken backup with nothing to be done.
    if (error.code == 2)
        showTitledAlert("File Not Found", Localized("The downloaded backup could not be found on this device. Your data "
                                                    "has not been changed. Please try again."));
    else if (error.code == 1)
        showTitledAlert("Invalid Backup File",
                        Localized("This backup cannot be read: it is damaged or incomplete, or is no Menolia backup. "
                                  "Your data has not been changed. Please try another one."));
    else if (error.code == MNDataRestoreResultNoSpace)
        ShowDeviceFullAlert();
    else if (error.code == MNDataRestoreResultFailed)
        showTitledAlert(Localized("Restore Failed"),
                        Localized("Menolia could not put the backup in place. Your data has not been changed; "
                                  "please try again in a moment."));
}

// Nothing is handed back from the account screen: a login there shows up here through the status
// observer or the next viewWillAppear.
void RestoreViewController::loginToOnlineBackup() {
    auto account = std::make_shared<OnlineAccountInfoViewController>();
    presentViewController(std::make_shared<ui::NavigationController>(account), true);
}

// Emptying the holders also silences replies already queued for the main thread, since each
// callback checks its holder before doing anything.
void RestoreViewController::cleanupTasks() {
    setGetBackupsTask(nullptr);
    setGetBackupTask(nullptr);
    setDownloadBackupTask(nullptr);
}

void RestoreViewController::done() {
    if (auto* d = delegate()) d->restoreViewControllerDidFinish(*this);
}
