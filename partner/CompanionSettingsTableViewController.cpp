/*
 * Runs the account screen of a companion: a header chosen by the account state, one or two rows
 * for leaving, and the confirmed log-out or deletion behind them. An account change arrives as a
 * notification and goes through updateUIWithUserState, which reloads the rows and then lets a
 * cover take the screen or picks a header. A row leads to a confirmation alert, whose tag selects
 * logout or deleteAccount. Both give the data-share service callbacks wrapped by later(), which
 * run on the main queue and only while run_ is unchanged. cancelAllNetworkRequests changes run_,
 * so replies still on their way when the screen goes are dropped.
 */
#include "partner/CompanionSettingsTableViewController.h"

#include "model/Environment.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNDataShareService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"
#include "views/MNLoggingInView.h"
#include "views/MNNoInternetView.h"

using foundation::Localized;

namespace {
MNAccountService& account() { return MNAccountService::sharedService(); }
MNDataShareService& dataShare() { return MNDataShareService::sharedService(); }
// The line limit of the header text, given both to the label and to its measurement, so that the
// computed height fits what the label draws.
constexpr int kLines = 1000;
} // namespace

CompanionSettingsTableViewController::CompanionSettingsTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {
    // Held weakly, so the observer does not keep the screen alive; a notification that finds the
    // screen gone does nothing.
    ui::Weak<CompanionSettingsTableViewController> self(this);
    statusObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNAccountStatusChangedNotification, [self](const auto&) {
            if (auto* s = self.get()) s->updateUIWithUserState();
        });
}

CompanionSettingsTableViewController::~CompanionSettingsTableViewController() {
    // The subscription ends first, so no account change reaches a screen being torn down. The
    // partner log-in flow is cancelled here and not in viewDidDisappear, which stops only the two
    // leaving requests.
    statusObserver_.reset();
    cancelAllNetworkRequests();
    if (partnerLoginFlow_) partnerLoginFlow_->cancel();
}

void CompanionSettingsTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    setTitle(Localized("Settings"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered,
                                                                  this, &CompanionSettingsTableViewController::done));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // A failed log-in is tried again on opening, ahead of the first update, so that update reads
    // the status as login() leaves it.
    if (account().accountStatus() == MNAccountStatusLoginFailed) account().login();
    updateUIWithUserState();
}

void CompanionSettingsTableViewController::viewDidLayoutSubviews() {
    ui::TableViewController::viewDidLayoutSubviews();
    covers_.layOut(*this);
}

void CompanionSettingsTableViewController::viewDidDisappear(bool animated) {
    ui::TableViewController::viewDidDisappear(animated);
    cancelAllNetworkRequests();
}

void CompanionSettingsTableViewController::done() { dismissViewController(true); }

void CompanionSettingsTableViewController::updateUIWithUserState() {
    // The observer is set up in the constructor, so a change can come before the view exists. It
    // is skipped here, and viewDidLoad catches up with its own call.
    if (!isViewLoaded()) return;
    // The number of rows depends on the status, so they are reloaded even when a cover is about to
    // hide them.
    tableView()->reloadData();
    const auto status = account().accountStatus();
    // When a cover takes this status, the header stays as it was. Otherwise an earlier cover is
    // taken off before the header is chosen.
    if (covers_.cover(status, *this)) return;
    covers_.remove();
    if (status == MNAccountStatusActive) {
        // An active account with companionStatus 1 is still treated as pending: it gets the
        // account line alone and the partner log-in flow starts. An active account without user
        // information takes the ordinary header.
        const auto user = account().currentUserInfo();
        if (user && user->companionStatus == 1) {
            tableView()->setTableHeaderView(pendingHeaderView());
            startPartnerLoginFlow();
        } else {
            tableView()->setTableHeaderView(headerView());
        }
    } else if (status == MNAccountStatusInvalidAccount) {
        tableView()->setTableHeaderView(invalidHeaderView());
    } else {
        // The remaining states share the pending header. A failed log-in adds an alert, which
        // appears again at each update that still finds this status.
        tableView()->setTableHeaderView(pendingHeaderView());
        if (status == MNAccountStatusLoginFailed) ShowAlert(Localized("Error"), NetworkFailureMessage());
    }
}

void CompanionSettingsTableViewController::startPartnerLoginFlow() {
    // The flow is made once and started again on later calls. It gets the navigation controller
    // and this delegate as weak references, so the screen that owns the flow is not owned by it in
    // return.
    if (!partnerLoginFlow_) {
        partnerLoginFlow_ = std::make_shared<MNPartnerLoginFlow>();
        if (auto* nav = navigationController())
            partnerLoginFlow_->setNavigationController(ui::Weak<ui::NavigationController>(nav));
        partnerLoginFlow_->setDelegate(ui::Weak<MNPartnerLoginFlowDelegate>(this));
    }
    partnerLoginFlow_->start();
}

// ---- Headers ----------------------------------------------------------------------------------

std::string CompanionSettingsTableViewController::accountInfoLabel() const {
    const auto user = account().currentUserInfo();
    // The address kept in the user defaults stands in when there is no user information or its
    // e-mail is empty, so the line can name the account before a log-in has succeeded.
    std::string email = user ? user->email : "";
    if (email.empty()) email = foundation::UserDefaults::standard().stringForKey(onlineBackupEmailKey);
    return FillFormat("%@: %@", {Localized("Your account"), email});
}

std::string CompanionSettingsTableViewController::infoLabel() const {
    const auto user = account().currentUserInfo();
    const auto companion = account().companionInfo();
    // The sharing sentence is filled with the partner's e-mail first and then becomes the third
    // value of the outer format. The result is the account line, a blank line, then the sentence,
    // a colon and the shared types. A missing user or companion leaves its places empty.
    return FillFormat("%@: %@\n\n%@: %@",
                      {Localized("Your account"), user ? user->email : "",
                       FillFormat(Localized("%@ is sharing the following data with you"), {companion ? companion->email : ""}),
                       companion ? companion->sharedDataTypesDescription() : ""});
}

std::string CompanionSettingsTableViewController::invalidInfoLabel() { return Localized("Invalid email or password"); }

// Stacks the optional red notice and the text, then gives the header its height from where the
// text ends. With a table 375 wide the labels are 335 wide. A text 18 high gives 20 + 18 + 20 =
// 58; with the notice the text starts at 42 and the header is 80 high.
std::shared_ptr<ui::View> CompanionSettingsTableViewController::makeHeader(const std::string& text, bool invalid) {
    const double width = tableView()->bounds().width;
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, 0});
    header->setBackgroundColor(ui::Color::clear());
    const auto font = ui::Font::systemFont(15);
    const double labelWidth = width - 40;
    double y = 20;
    if (invalid) {
        auto red = std::make_shared<ui::Label>();
        red->setBackgroundColor(ui::Color::clear());
        red->setFont(font);
        red->setTextColor(ui::Color::redColor());
        red->setText(invalidInfoLabel());
        red->setFrame({20, y, labelWidth, 22});
        header->addSubview(red);
        y += 22;
    }
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(font);
    label->setTextColor(ui::Color::black());
    label->setNumberOfLines(kLines);
    label->setText(text);
    label->setFrame({20, y, labelWidth, TextSizeForLabel(text, font, kLines, labelWidth).height});
    header->addSubview(label);
    header->setFrame({0, 0, width, label->frame().maxY() + 20});
    return header;
}

// Each header is built with the texts of its first showing; the texts are read again when the
// account changes, so a rebuilt header stays in step with it.
std::shared_ptr<ui::View> CompanionSettingsTableViewController::headerView() {
    // A new view is made at each call, from the texts and the table width of that moment; the
    // member holds the latest one.
    headerView_ = makeHeader(infoLabel(), false);
    return headerView_;
}

std::shared_ptr<ui::View> CompanionSettingsTableViewController::pendingHeaderView() {
    pendingHeaderView_ = makeHeader(accountInfoLabel(), false);
    return pendingHeaderView_;
}

std::shared_ptr<ui::View> CompanionSettingsTableViewController::invalidHeaderView() {
    invalidHeaderView_ = makeHeader(accountInfoLabel(), true);
    return invalidHeaderView_;
}

// ---- Rows -------------------------------------------------------------------------------------

int CompanionSettingsTableViewController::numberOfRows(ui::TableView&, int) {
    // Deletion is offered only while the account is active. Log Out is row 0 in both cases, which
    // cellForRow and didSelectRow rely on.
    return account().accountStatus() == MNAccountStatusActive ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> CompanionSettingsTableViewController::cellForRow(ui::TableView&, ui::IndexPath ip) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CompanionCell");
    cell->textLabel()->setText(Localized(ip.row == 0 ? "Log Out" : "Delete Account"));
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    return cell;
}

void CompanionSettingsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row == 0)
        showLogoutConfirmationalert();
    else
        showDeleteConfirmationalert();
}

// Chooses only the wording of the two confirmations; logout and deleteAccount run the same way
// whatever it returns. All conditions must hold: an active account with one backup that has
// restored shared data promises the old data back, while the same account with no backups is told
// the app will appear empty.
bool CompanionSettingsTableViewController::leavingRestoresOwnData() {
    const auto user = account().currentUserInfo();
    return account().accountStatus() == MNAccountStatusActive && user && user->backupsCount >= 1 &&
           dataShare().hasEverRestoredSharedData();
}

void CompanionSettingsTableViewController::showLogoutConfirmationalert() {
    const std::string message =
        leavingRestoresOwnData()
            ? Localized("Logging out of your companion account will stop access to all of your partner's data. Your app "
                        "data will be restored to how it was before you signed into your companion account.")
            : Localized("Logging out of your companion account will stop access to all of your partner's data and your "
                        "app will appear empty.");
    alert_ = std::make_shared<ui::AlertView>("", message, this, Localized("Cancel"),
                                             std::vector<std::string>{Localized("Log Out")});
    alert_->setTag(kLogoutAlertTag);
    alert_->show();
}

void CompanionSettingsTableViewController::showDeleteConfirmationalert() {
    const std::string message =
        leavingRestoresOwnData()
            ? Localized("Deleting your companion account will stop access to all of your partner's data. Your app data "
                        "will be restored to how it was before you signed into your companion account.")
            : Localized("Deleting your companion account will stop access to all of your partner's data and your app "
                        "will appear empty.");
    alert_ = std::make_shared<ui::AlertView>("", message, this, Localized("Cancel"),
                                             std::vector<std::string>{Localized("Delete Account")});
    alert_->setTag(kDeleteAlertTag);
    alert_->show();
}

void CompanionSettingsTableViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is the single button beside Cancel, so any other index leaves the account alone.
    // Both alerts report here, and the tag set before showing is what tells them apart.
    if (buttonIndex != 1) return;
    if (alert.tag() == kLogoutAlertTag) logout();
    else if (alert.tag() == kDeleteAlertTag) deleteAccount();
}

// ---- Leaving ----------------------------------------------------------------------------------

std::function<void(std::function<void(CompanionSettingsTableViewController&)>)> CompanionSettingsTableViewController::later() {
    // Remembers the run in which a request starts. If logout starts in run 3 and the screen then
    // disappears, run_ becomes 4 and the reply made for 3 is dropped.
    const std::uint64_t run = run_;
    ui::Weak<CompanionSettingsTableViewController> weak(this);
    return [weak, run](std::function<void(CompanionSettingsTableViewController&)> step) {
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            // Both tests are made on the main queue when the step is due, not when the reply
            // arrives, so a cancel between the two still counts. The loading view goes first, on
            // success and failure alike, so no step has to remove it.
            if (auto* self = weak.get(); self && self->run_ == run) {
                self->removeLoadingView();
                step(*self);
            }
        });
    };
}

void CompanionSettingsTableViewController::addLoadingView() {
    MNShowLoadingView(loadingView_, *view());
}

void CompanionSettingsTableViewController::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}

void CompanionSettingsTableViewController::logout() {
    addLoadingView();
    // A running download or backup is cancelled before the restore is requested.
    dataShare().cancelDownloadData();
    MNBackupService::sharedService().cancelBackup();
    auto step = later();
    auto failed = [step] { step([](CompanionSettingsTableViewController& s) { s.postFailedLogoutOrDeleteTasks(); }); };
    // The callbacks go by position: success, a failed restore, then two further failures. The
    // restore failure shows its own error through the service, while the last two drop theirs and
    // end in the same network alert.
    dataShare().restoreDataAndDeregisterAndLogoutCompanionOnCompletion(
        [step] { step([](CompanionSettingsTableViewController& s) { s.postSucessfulLogoutOrDeleteTasks(); }); },
        [step](const foundation::Error& error) {
            step([error](CompanionSettingsTableViewController&) {
                dataShare().showCompanionRestoreDataFailedAlertWithError(error);
            });
        },
        [failed](const std::optional<foundation::Error>&) { failed(); },
        [failed](const foundation::Error&) { failed(); });
}

void CompanionSettingsTableViewController::deleteAccount() {
    addLoadingView();
    dataShare().cancelDownloadData();
    MNBackupService::sharedService().cancelBackup();
    auto step = later();
    // Works as in logout, but with one callback fewer: success, a failed restore with its own
    // alert, and one other failure.
    dataShare().restoreDataAndDeleteCompanionOnCompletion(
        [step] { step([](CompanionSettingsTableViewController& s) { s.postSucessfulLogoutOrDeleteTasks(); }); },
        [step](const foundation::Error& error) {
            step([error](CompanionSettingsTableViewController&) {
                dataShare().showCompanionRestoreDataFailedAlertWithError(error);
            });
        },
        [step](const foundation::Error&) {
            step([](CompanionSettingsTableViewController& s) { s.postFailedLogoutOrDeleteTasks(); });
        });
}

void CompanionSettingsTableViewController::postSucessfulLogoutOrDeleteTasks() {
    auto keep = std::dynamic_pointer_cast<CompanionSettingsTableViewController>(shared_from_this());
    // With neither periods nor notes left, the screen closes without animation and the logged-out
    // notification follows once it is gone. A single note is enough for the plain animated close,
    // which posts nothing.
    if (!Period::hasData() && !MNNote2::hasData()) {
        // The screen is held until the receivers have seen it as the sender.
        dismissViewController(false, [keep] {
            foundation::NotificationCenter::defaultCenter().post(
                MNCompanionLoggedOutNotification, nullptr,
                std::any(static_cast<CompanionSettingsTableViewController*>(keep.get())));
        });
    } else {
        dismissViewController(true);
    }
}

// The screen stays open with its rows, so the user can try again.
void CompanionSettingsTableViewController::postFailedLogoutOrDeleteTasks() { ShowNetworkFailureAlert(); }

void CompanionSettingsTableViewController::cancelAllNetworkRequests() {
    // Makes every step handed out so far stale, so a reply that gets past the cancels below has no
    // effect.
    ++run_;
    dataShare().cancelRestoreDataAndDeleteCompanion();
    dataShare().cancelRestoreDataAndDeregisterAndLogoutCompanion();
}
