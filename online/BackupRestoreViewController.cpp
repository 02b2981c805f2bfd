/*
 * Runs the account screen: a table whose sections, header and footer follow the account status,
 * with an overlay shown while a request runs. The status is asked of the account service each
 * time, and updateUI() turns it into overlay, last-backup label and table reload. Row taps start a
 * backup or open further screens, and the presented ones report back through delegate methods that
 * close them. Request callbacks hold the screen weakly, and cleanUpRequests() ends the requests
 * when the screen disappears or is destroyed. loadView() has to run before updateUI(), which uses
 * the table and the overlay without a null check.
 */
#include "online/BackupRestoreViewController.h"

#include "model/Environment.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/UIFunctions.h"
#include "online/BackupDescriptionViewController.h"
#include "online/JSONUtilities.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNEmailPreferencesTableViewController.h"
#include "online/MNLoginFlow.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceErrorAlert.h"
#include "online/MNTextFormat.h"
#include "online/OnlineTableFrame.h"
#include "online/RestoreViewController.h"
#include "online/UncarriedRecordAlert.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

namespace {
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);

// Asked of the service on each call and not cached here, so two calls within one table reload can
// give different values if the status changes in between.
std::uint64_t status() { return MNAccountService::sharedService().accountStatus(); }

// One-button alerts whose texts are shown as they stand.
void showAlert(const std::string& title, const std::string& message) {
    // The delegate is null, so closing one of these alerts does not reach
    // didDismissWithButtonIndex().
    std::make_shared<ui::AlertView>(title, message, nullptr, "OK", std::vector<std::string>{})->show();
}

// Both analytics clients receive the same event name, so an event logged through here needs no
// second call.
void logEvent(const std::string& event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}
} // namespace

BackupRestoreViewController::BackupRestoreViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // The label is made here and not in loadView(), so it exists before any view does. It stays
    // hidden until updateUI() finds an active account.
    lastBackupLabel_ = std::make_shared<ui::Label>();
    lastBackupLabel_->setTextColor(kBlue);
    lastBackupLabel_->setBackgroundColor(ui::Color::clear());
    lastBackupLabel_->setFont(ui::Font::systemFont(14));
    lastBackupLabel_->setTextAlignment(ui::TextAlignment::Center);
    lastBackupLabel_->setHidden(true);
    width_ = ApplicationFrameSize().width;
    statusObserver_ = RefreshOnAccountStatusChange(this);
}

BackupRestoreViewController::~BackupRestoreViewController() {
    // The token is given up by hand because members are destroyed only after this body has run,
    // and the observer should not outlast the clean-up below.
    statusObserver_ = {};
    cleanUpRequests();
    // The table pointer is null here if loadView() never ran.
    DetachOnlineTable(onlineTableView_.get());
}

std::string BackupRestoreViewController::statusText(std::uint64_t value) {
    const char* text = nullptr;
    switch (value) {
    case MNAccountStatusActive: text = "Active"; break;
    case MNAccountStatusWaitingForActivation: text = "Waiting for Activation"; break;
    case MNAccountStatusInvalidAccount: text = "Invalid Online Account Info"; break;
    case MNAccountStatusOfflineAtStart: text = "Offline, failed to login"; break;
    case MNAccountStatusLoginFailed: text = "Not signed in"; break;
    // MNAccountStatusNotStarted and MNAccountStatusLoggingIn end up here, as does a value the
    // switch does not know. Returning at once also keeps the null text away from Localized().
    default: return {};
    }
    return FillFormat("%@: %@", {Localized("Status"), Localized(text)});
}

// The interface file: the content area under the bar with the table, and the overlay laid over
// the content area while a request runs.
void BackupRestoreViewController::loadView() {
    // The parts of the frame are kept as members because layout, overlay and reload work on them
    // directly. Until this has run they are null.
    auto frame = MakeOnlineTableFrame(this, this);
    contentSubview_ = frame.content;
    onlineTableView_ = frame.table;
    progressView_ = frame.progress;
    onlineTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    onlineTableView_->setBackgroundView(nullptr);
    onlineTableView_->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    setView(frame.root);
}

void BackupRestoreViewController::viewDidLoad() {
    setTitle(Localized("Account"));
    // Automatic insets are switched off, so viewDidLayoutSubviews() has to allow for the bottom
    // safe area itself when it places the label.
    onlineTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    onlineTableView_->setAlwaysBounceVertical(true);
    // As a subview of the table the label is placed in the table's coordinates and scrolls with
    // its content.
    onlineTableView_->addSubview(lastBackupLabel_);
    MNBackupService::sharedService().checkServiceVersionUpdate();
}

void BackupRestoreViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    LayOutOnlineTableFrame(*this, *contentSubview_, *onlineTableView_, *progressView_);
    const double bottomInset = view()->safeAreaInsets().bottom;
    // Comes after the frame is laid out, because it reads the table's height. With a table 600
    // high and a bottom inset of 34 the label starts at 526 and ends at 548, which leaves 18 above
    // the inset.
    lastBackupLabel_->setFrame({10, onlineTableView_->frame().height - 40 - bottomInset, width_ - 10, 22});
}

void BackupRestoreViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const auto current = status();
    // An account waiting for activation is tried again at each appearance, since it may have been
    // activated in the meantime. A failed login or an invalid account is not retried here.
    if (current == MNAccountStatusNotStarted || current == MNAccountStatusWaitingForActivation ||
        current == MNAccountStatusOfflineAtStart)
        MNAccountService::sharedService().login();
    // Runs after login() and reads the status anew, so it shows what the login call has made of it
    // and not the value in current.
    updateUI();
}

void BackupRestoreViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Pushing another screen over this one also ends up here, so a backup still running is
    // cancelled by moving on. The overlay is left in place; updateUI() removes it at the next
    // appearance unless a login is running.
    cleanUpRequests();
}

void BackupRestoreViewController::showProgress(ui::View& over) {
    // The bounds are used and not the frame, because the overlay is placed in the coordinates of
    // the view it covers.
    progressView_->setFrame(over.bounds());
    over.addSubview(progressView_);
}

// Requests are not counted: one call takes the overlay off, whichever request put it there.
void BackupRestoreViewController::hideProgress() { progressView_->removeFromSuperview(); }

void BackupRestoreViewController::updateUI() {
    const auto current = status();
    // Hidden first for every status; only the active branch below shows it again.
    lastBackupLabel_->setHidden(true);
    if (current == MNAccountStatusLoggingIn) {
        // The overlay stays until a later updateUI() finds another status.
        showProgress(*contentSubview_);
    } else if (current == MNAccountStatusActive) {
        hideProgress();
        lastBackupLabel_->setHidden(false);
        updateLastBackupUI();
        auto& defaults = foundation::UserDefaults::standard();
        if (defaults.boolForKey(shouldShowBackupListKey)) {
            // The flag is cleared before the data check, so it is used up even when data exists
            // and no list is offered.
            defaults.setBool(shouldShowBackupListKey, false);
            // The list is offered only where neither periods nor notes are stored. listBackups()
            // puts the overlay back on, so it has to come after hideProgress() above.
            if (!Period::hasData() && !MNNote2::hasData()) listBackups();
        }
    } else {
        hideProgress();
    }
    // Needed for every status, because the number of sections, the status line and the footer all
    // depend on it.
    onlineTableView_->reloadData();
    // The automatic log-in has nobody else to tell why it failed.
    if (current == MNAccountStatusLoginFailed && MNAccountService::sharedService().takeUnreportedLoginFailure())
        ShowNetworkFailureAlert();
}

// Takes the date from the user defaults and not from its caller, so the same method serves
// updateUI() and a finished backup. Without a stored date the English text reads "Last Backup:
// Never".
void BackupRestoreViewController::updateLastBackupUI() {
    std::string when = Localized("Never");
    if (auto last = foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey)) {
        foundation::DateFormatter formatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short);
        when = formatter.stringFromDate(*last);
    }
    lastBackupLabel_->setText(FillFormat("%@: %@", {Localized("Last Backup"), when}));
}

void BackupRestoreViewController::backupOnline() {
    // Either kind of data is enough to go on: notes without periods are backed up too. The check
    // comes before the overlay, so this early return has nothing to remove.
    if (!Period::hasData() && !MNNote2::hasData()) {
        showAlert("", Localized("You have no data to backup."));
        return;
    }
    showProgress(*contentSubview_);
    ui::Weak<BackupRestoreViewController> weak(this);
    // No task is kept for this request, unlike the two in the holders; cleanUpRequests() stops it
    // through cancelBackup(). Three callbacks follow: success, failure with an error, and a device
    // date that is wrong.
    MNBackupService::sharedService().backupOnCompletion(
        [weak] {
            // The callback may arrive after the screen is gone, so each callback asks the weak
            // reference first and does nothing if it is empty.
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            self->updateLastBackupUI();
            showAlert(Localized("Backup Successful!"), "");
        },
        [weak](const foundation::Error& error) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            // The domain is tested before the code, as a code has a meaning only within its
            // domain. A record is looked for only with this one error; if none is found, the plain
            // failure alert below is shown instead.
            const auto record = error.domain == MNBackupServiceErrorDomain &&
                                        error.code == MNBackupServiceErrorDayBeyondRecordDays
                                    ? UncarriedRecordOfError(error)
                                    : std::nullopt;
            // Once the record is gone, the backup she asked for is made.
            if (record)
                ShowUncarriedRecordAlert("Backup Failed", "", *record, UncarriedDoor::OnlineBackup, [weak] {
                    // Starts over from the top, including the check for data: if the removed
                    // record was the last of the data, the user is told there is nothing to back
                    // up.
                    if (auto* screen = weak.get()) screen->backupOnline();
                });
            else if (error.domain == MNBackupServiceErrorDomain)
                showAlert("Backup Failed", "");
            else
                showAlert(MNServiceErrorAlertTitle, MNServiceErrorAlertMessage);
        },
        [weak] {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            showAlert(Localized("Backup Error"),
                      Localized("Your backup could not be completed because your device's date is incorrect. Please go "
                                "to your device's Settings/General/Date&Time to correct your date and try again."));
        });
}

void BackupRestoreViewController::listBackups() {
    showProgress(*contentSubview_);
    ui::Weak<BackupRestoreViewController> weak(this);
    // The holder keeps the task so that cleanUpRequests() can reach it while the request is under
    // way.
    getBackupsTask_.set(MNBackupService::sharedService().getBackupsOnCompletion(
        [weak](const nlohmann::json& items) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            // A reply that is empty or not an array ends quietly: the overlay goes and no question
            // is asked.
            if (!items.is_array() || items.empty()) return;
            // This screen is the alert's delegate, so the answer arrives in
            // didDismissWithButtonIndex().
            auto alert = std::make_shared<ui::AlertView>("", Localized("Would you like to view a list of your online backups?"),
                                                         self, Localized("Cancel"), std::vector<std::string>{Localized("OK")});
            // Set before the alert is shown, as the tag is how the answer is matched to this
            // question.
            alert->setTag(kBackupListAlertTag);
            alert->show();
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            ShowNetworkFailureAlert();
        }));
}

void BackupRestoreViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 0 is Cancel and index 1 is OK, the first of the other buttons. Another alert that uses
    // this screen as delegate needs a tag of its own.
    if (alert.tag() == kBackupListAlertTag && buttonIndex == 1) loadOnlineRestoreVC();
}

void BackupRestoreViewController::resendActivationLink() {
    // Covers the whole view, where the backup requests cover only the content area.
    showProgress(*view());
    ui::Weak<BackupRestoreViewController> weak(this);
    // The callback keeps its own copy of the address, so the message names the one the request was
    // made for even if the setting changes meanwhile.
    const std::string email = foundation::UserDefaults::standard().stringForKey(onlineBackupEmailKey);
    resendActivationTask_.set(MNAccountService::sharedService().resendActivationWithEmail(
        email,
        [weak, email](const nlohmann::json&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            std::make_shared<ui::AlertView>("", FillFormat(Localized("Please check your email %@ for the activation link."), {email}),
                                            nullptr, Localized("OK"), std::vector<std::string>{})
                ->show();
        },
        [weak](const foundation::Error&) {
            auto* self = weak.get();
            if (!self) return;
            self->hideProgress();
            ShowNetworkFailureAlert();
        }));
}

// Also called from the destructor, where the views may never have been made, so it works on the
// holders and the service alone and touches no view.
void BackupRestoreViewController::cleanUpRequests() {
    getBackupsTask_.set(nullptr);
    resendActivationTask_.set(nullptr);
    MNBackupService::sharedService().cancelBackup();
}

// ---- Screens opened -------------------------------------------------------------------------

void BackupRestoreViewController::loadOnlineAccountInfo() {
    auto account = std::make_shared<OnlineAccountInfoViewController>("OnlineAccountInfoViewController");
    // The account screen does not decide what happens to this one: the delegate methods at the end
    // close it and, after a logout or a deletion, pop this screen as well.
    account->setDelegate(this);
    presentViewController(std::make_shared<ui::NavigationController>(account), true);
}

void BackupRestoreViewController::loadLoginVC() {
    // Opened from the account row when the account is invalid. The form starts with the stored
    // address and password, so they can be corrected and need not be typed afresh.
    auto form = std::make_shared<MNLoginViewController>("MNLoginViewController");
    form->setShowBackupSchedule(true);
    form->setShowLogoutOption(true);
    form->setDelegate(this);
    auto& defaults = foundation::UserDefaults::standard();
    form->setEmail(defaults.stringForKey(onlineBackupEmailKey));
    form->setPassword(MNAccountService::sharedService().storedPassword());
    presentViewController(std::make_shared<ui::NavigationController>(form), true);
}

void BackupRestoreViewController::loadBackupDescription() {
    auto chooser = std::make_shared<BackupDescriptionViewController>();
    chooser->setIsPush(true);
    // Outside a navigation controller there is nothing to push onto, and the tap has no effect.
    if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

void BackupRestoreViewController::loadOnlineRestoreVC() {
    // Logged here and not in didSelectRow(), so the way through the backup list alert is counted
    // too.
    logEvent("view_settings_restore");
    auto list = std::make_shared<RestoreViewController>();
    if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

void BackupRestoreViewController::loadEmailPreferencesVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNEmailPreferencesTableViewController>(ui::TableViewStyle::Grouped), true);
}

// ---- Table ------------------------------------------------------------------------------------

int BackupRestoreViewController::numberOfSections(ui::TableView&) { return status() == MNAccountStatusActive ? 2 : 1; }

int BackupRestoreViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return 2;
    // The third action, the e-mail preferences, is offered only in an English locale. It is the
    // last one, so leaving it out does not shift the other rows.
    return IsEnglishLocale() ? 3 : 2;
}

std::shared_ptr<ui::TableViewCell> BackupRestoreViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    std::shared_ptr<ui::TableViewCell> cell;
    if (ip.section == 0) {
        // The two sections use separate identifiers because their cells differ in style: only the
        // Value1 cells of this section are given a detail text.
        cell = table.dequeueReusableCell("AccountInfoIdentifier");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "AccountInfoIdentifier");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
        auto& defaults = foundation::UserDefaults::standard();
        if (ip.row == 0) {
            cell->textLabel()->setText(Localized("Account"));
            cell->detailTextLabel()->setText(defaults.stringForKey(onlineBackupEmailKey));
        } else {
            cell->textLabel()->setText(Localized("Backup Schedule"));
            // A true flag means Manual; false means Monthly.
            cell->detailTextLabel()->setText(Localized(defaults.boolForKey(onlineBackupScheduleKey) ? "Manual" : "Monthly"));
        }
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setMinimumScaleFactor(0.5);
    } else {
        cell = table.dequeueReusableCell("OnlineBackupActionsID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "OnlineBackupActionsID");
        // The order has to match the switch in didSelectRow(), and the array needs an entry for
        // each row numberOfRows() can report.
        static const char* const kActions[] = {"Backup Now", "Restore From a Backup", "Email Preferences"};
        cell->textLabel()->setText(Localized(kActions[ip.row]));
        cell->textLabel()->setTextColor(kBlue);
        // "Backup Now" acts on this screen, so it has no arrow; the other actions open a screen.
        cell->setAccessoryType(ip.row == 0 ? ui::TableViewCellAccessory::None : ui::TableViewCellAccessory::DisclosureIndicator);
    }
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    // Long translations may shrink to half the font size before they are cut off.
    cell->textLabel()->setMinimumScaleFactor(0.5);
    return cell;
}

std::shared_ptr<ui::View> BackupRestoreViewController::accountStatusView() {
    // Built once and handed out again at later reloads; viewForHeader() only changes the text of
    // the label inside. With a width of 320 that label runs from 10 to 310.
    if (!accountStatusView_) {
        accountStatusView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width_, 30});
        auto label = std::make_shared<ui::Label>(ui::Rect{10, 10, width_ - 20, 17});
        label->setFont(ui::Font::systemFont(13));
        label->setTextColor(kBlue);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setTag(kStatusLabelTag);
        accountStatusView_->addSubview(label);
    }
    return accountStatusView_;
}

std::shared_ptr<ui::Button> BackupRestoreViewController::resendActivationButton() {
    // The early return also makes sure the target is added only once, so one tap sends one
    // request.
    if (resendActivationButton_) return resendActivationButton_;
    resendActivationButton_ = ui::Button::make(ui::ButtonType::Custom, {0, 0, 320, 24});
    resendActivationButton_->setTitle(Localized("Resend Activation Email"));
    resendActivationButton_->titleLabel().setFont(ui::Font::systemFont(15));
    resendActivationButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
    resendActivationButton_->titleLabel().setMinimumScaleFactor(0.5);
    resendActivationButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    resendActivationButton_->setTitleColor(kBlue);
    resendActivationButton_->setTitleColor(kBlue.withAlpha(0.3), ui::ControlState::Highlighted);
    resendActivationButton_->setTitleColor(kBlue.withAlpha(0.3), ui::ControlState::Selected);
    resendActivationButton_->addTarget(this, &BackupRestoreViewController::resendActivationLink,
                                       ui::ControlEvent::TouchUpInside);
    return resendActivationButton_;
}

std::shared_ptr<ui::View> BackupRestoreViewController::viewForHeader(ui::TableView&, int section) {
    if (section != 0) return nullptr;
    auto header = accountStatusView();
    // The label is found by its tag and its text set at each request for the header, which is how
    // updateUI() brings the status line up to date. For a status without text the line is blank.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(header->viewWithTag(kStatusLabelTag)))
        label->setText(statusText(status()));
    return header;
}

std::optional<double> BackupRestoreViewController::heightForFooter(ui::TableView&, int) {
    // 50 leaves room for the resend button, 24 high. The test has to agree with the one in
    // viewForFooter(), or the button would be squeezed into a footer of 10.
    return status() == MNAccountStatusWaitingForActivation ? 50 : 10;
}

std::shared_ptr<ui::View> BackupRestoreViewController::viewForFooter(ui::TableView&, int section) {
    if (section == 0 && status() == MNAccountStatusWaitingForActivation) return resendActivationButton();
    return nullptr;
}

void BackupRestoreViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        // The schedule row opens the same screen for every status. The account row leads to the
        // login form if the account is invalid and to the account details otherwise.
        if (ip.row == 1)
            loadBackupDescription();
        else if (status() == MNAccountStatusInvalidAccount)
            loadLoginVC();
        else
            loadOnlineAccountInfo();
        return;
    }
    // Row numbers follow kActions; the default case is the e-mail preferences row.
    switch (ip.row) {
    case 0: backupOnline(); break;
    case 1: loadOnlineRestoreVC(); break;
    default: loadEmailPreferencesVC(); break;
    }
}

// ---- Reports of the screens opened ----------------------------------------------------------

void BackupRestoreViewController::closePresentedThenPop() {
    ui::Weak<BackupRestoreViewController> weak(this);
    // The pop waits for the dismissal to complete, so the two transitions do not overlap. The
    // dismissal is not animated, so only the pop is seen to move.
    dismissViewController(false, [weak] {
        auto* self = weak.get();
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->popViewController(true);
    });
}

bool BackupRestoreViewController::onlineAccountInfoViewControllerDidFinish(OnlineAccountInfoViewController&) {
    // Only the presented screen is closed; this one stays, unlike after a logout or a deletion.
    dismissViewController(true);
    return true;
}

bool BackupRestoreViewController::onlineAccountInfoViewControllerDidLogout(OnlineAccountInfoViewController&) {
    closePresentedThenPop();
    return true;
}

bool BackupRestoreViewController::onlineAccountInfoViewControllerDidDeleteAccount(OnlineAccountInfoViewController&) {
    closePresentedThenPop();
    return true;
}

bool BackupRestoreViewController::loginViewControllerDidLogin(MNLoginViewController&) {
    dismissViewController(true);
    return true;
}

bool BackupRestoreViewController::loginViewControllerDidLogout(MNLoginViewController&) {
    closePresentedThenPop();
    return true;
}
