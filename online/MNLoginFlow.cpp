/*
 * Takes one log-in from a typed address and password to a single message to the delegate.
 * startWithEmail() asks the account service, and each kind of answer goes to its own step:
 * success, invalid account, inactive account or network failure. A success leads into the partner
 * flow for a companion account, otherwise through the optional schedule screen to postLogin(),
 * which may offer the online backups. Answers of the account and backup services carry the run
 * number they were started under, and a new start or cancel() changes that number so late ones
 * fall away. Screens are shown on the weakly held navigation controller, and steps that need it
 * have a way on without it.
 */
#include "online/MNLoginFlow.h"

#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

// ---- Help page ----------------------------------------------------------------------------

std::string LoginHelpViewController::helpText() {
    // Read from the installed configuration on each call, so the link follows the server in use.
    // The address sits between two separately localized pieces, so translations never contain it.
    const std::string address = MNServiceConfiguration::installedOrProduction()->webSite() + "/support/restore-without-backup/";
    return Localized(
               "If you do not have a backup account, do one of the following to restore your past data to this app:\n\n"
               "1. If you still have your old device with your Menolia data still in it:\n"
               "- Connect your old device to wifi.\n"
               "- Go to Menolia\u2019s Settings -> Menolia Account and create an account.\n"
               "- Activate your account.\n"
               "- Go to your old device\u2019s backup page again and press \u201cBackup Now\u201d.\n"
               "- From your new device, log in to your account and select the backup you just did and press "
               "\u201cRestore\u201d.\n"
               "*This will work for any  iOS, Android, Windows 7 device.\n\n"
               "2. If you no longer have your old device but previously emailed yourself a backup file from your iOS "
               "device, follow the instructions in your app\u2019s Settings -> General -> Backup/Restore Via Email.\n\n"
               "3. If you no longer have your old device and never did an online or email backup, there is a chance "
               "that iTunes on your computer has a backup stored in it. Click on this link for instructions on how to "
               "access that file: ") +
           address +
           Localized("\n* Only iOS devices support iTunes backups. If you previously had an Android or Windows7, this "
                     "option is not be available to you.\n\n"
                     "4. If you no longer have your old device and never did a backup, unfortunately, there is no way "
                     "to recover your data. This is because all of your data is stored on your phone. When you do a "
                     "backup, Menolia takes a copy of your backup and stores it on our secure servers for you to "
                     "restore from.");
}

// The text view is made here because viewDidLoad() fills it without a null check.
void LoginHelpViewController::loadView() {
    ui::ViewController::loadView();
    textView_ = std::make_shared<ui::TextView>(view()->bounds());
    textView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    textView_->setEditable(false);
    view()->addSubview(textView_);
}

void LoginHelpViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(Localized("Help"));
    textView_->setTextContainerInset({10, 10, 10, 10});
    textView_->setText(helpText());
}

// ---- Flow ---------------------------------------------------------------------------------

MNLoginFlow::~MNLoginFlow() { cancel(); }

// Made on first use and then kept, so one view serves the whole flow. The 320 by 480 frame is only
// a start value: placeLoadingView() sets the real one.
MNLoadingView& MNLoginFlow::loadingView() {
    if (!loadingView_) loadingView_ = std::make_shared<MNLoadingView>(ui::Rect{0, 0, 320, 480});
    return *loadingView_;
}

// The navigation controller is handed over only when the partner flow is created. Set it on this
// flow before the first call, since a later change does not reach an existing partner flow.
MNPartnerLoginFlow& MNLoginFlow::partnerLoginFlow() {
    if (!partnerLoginFlow_) {
        partnerLoginFlow_ = std::make_shared<MNPartnerLoginFlow>();
        partnerLoginFlow_->setNavigationController(navigationController_);
        partnerLoginFlow_->setDelegate(this);
    }
    return *partnerLoginFlow_;
}

// Covers the top screen, and does nothing without one. loadingView() must run before loadingView_
// is used directly, because it creates the object.
void MNLoginFlow::placeLoadingView() {
    auto* nav = navigationController();
    if (!nav || !nav->topViewController()) return;
    auto top = nav->topViewController()->view();
    loadingView().setFrame(top->bounds());
    top->addSubview(loadingView_);
}

void MNLoginFlow::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}

void MNLoginFlow::startWithEmail(const std::string& email, const std::string& password) {
    // The number is copied into the callbacks. If this start is run 1 and cancel() raises run_ to
    // 2, an answer still holding 1 no longer matches and is dropped.
    const std::uint64_t run = ++run_;
    placeLoadingView();
    // The service may answer before it returns: each answer waits for the main loop and is
    // dropped when a later start or a cancel came in between.
    ui::Weak<MNLoginFlow> weak(this);
    auto later = [weak, run](std::function<void(MNLoginFlow&)> step) {
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            if (auto* self = weak.get(); self && self->run_ == run) step(*self);
        });
    };
    // The callbacks are, in order: success, invalid account, inactive account and request failure.
    // Each passes through later(), so no step runs inside the service's own call.
    setLoginTask(MNAccountService::sharedService().loginWithEmail(
        email, password, [later](const MNUserInfo&) { later([](MNLoginFlow& f) { f.succeeded(); }); },
        [later](const foundation::Error& error) {
            // Only the number is copied out, because the step runs after the error reference may
            // have ended.
            const int code = static_cast<int>(error.code);
            later([code](MNLoginFlow& f) { f.invalidAccount(code); });
        },
        [later] { later([](MNLoginFlow& f) { f.inactiveAccount(); }); },
        [later](const foundation::Error&) { later([](MNLoginFlow& f) { f.failed(); }); }));
}

// A companion account leaves here for the partner flow and touches neither default. For a standard
// account both defaults are written before the schedule screen opens; writing them afterwards
// would overwrite a choice stored in the meantime.
void MNLoginFlow::succeeded() {
    removeLoadingView();
    const auto user = MNAccountService::sharedService().currentUserInfo();
    if (user && user->companionStatus != 0) {
        partnerLoginFlow().start();
        return;
    }
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(shouldShowBackupListKey, true);
    defaults.setBool(onlineBackupScheduleKey, false);
    if (showBackupSchedule_)
        presentSchedule();
    else
        postLogin();
}

// Code 0 means the address has no account and brings an alert with a way to the help page; any
// other code is shown as a wrong password. Either way fail() runs at once, without waiting for the
// alert to be dismissed.
void MNLoginFlow::invalidAccount(int code) {
    removeLoadingView();
    if (code != 0) {
        ShowAlert(Localized("Login Error"), Localized("Wrong Password"));
    } else {
        // There is no cancel title, so the listed buttons count from 0: Help is 0 and OK is 1.
        // didDismissWithButtonIndex() relies on this order.
        alert_ = std::make_shared<ui::AlertView>(
            Localized("Login Error"), Localized("This email does not have an account associated with it."), this,
            std::nullopt, std::vector<std::string>{Localized("Help"), Localized("OK")});
        alert_->setTag(kUnregisteredEmailAlertTag);
        alert_->show();
    }
    fail();
}

// Ends with finish(), not fail(), so the delegate gets the same message as after a completed
// log-in.
void MNLoginFlow::inactiveAccount() {
    removeLoadingView();
    ShowAlert(Localized("Inactive Account"), Localized("Account not yet activated. Go to your email to activate."));
    finish();
}

void MNLoginFlow::failed() {
    removeLoadingView();
    ShowNetworkFailureAlert();
    fail();
}

// Without a navigation controller the schedule is skipped and the flow goes straight on to
// postLogin().
void MNLoginFlow::presentSchedule() {
    auto* nav = navigationController();
    if (!nav) return postLogin();
    auto chooser = std::make_shared<BackupDescriptionViewController>();
    chooser->setIsPush(false);
    chooser->setDelegate(this);
    nav->presentViewController(std::make_shared<ui::NavigationController>(chooser), true);
}

// postLogin() waits until the chooser is dismissed, because it may place the loading view or lead
// to another presentation. The run check stops it if the flow was cancelled or restarted during
// the dismissal.
bool MNLoginFlow::backupDescriptionViewControllerDidFinish(BackupDescriptionViewController&) {
    ui::Weak<MNLoginFlow> weak(this);
    const std::uint64_t run = run_;
    auto after = [weak, run] {
        if (auto* self = weak.get(); self && self->run_ == run) self->postLogin();
    };
    if (auto* nav = navigationController())
        nav->dismissViewController(false, after);
    else
        after();
    return true;
}

// Offers the backups only if the host asked for it, the account is not a companion and the device
// holds neither periods nor notes. Otherwise the flow finishes here.
void MNLoginFlow::postLogin() {
    if (!showBackupList_) return finish();
    // Stays until the hosting screen closes on the finish.
    placeLoadingView();
    const auto user = MNAccountService::sharedService().currentUserInfo();
    if (user && user->companionStatus != 0) return finish();
    // This flow now handles the offer itself, so the flag set in succeeded() is taken back. That
    // happens before the data check, so it is false even when no offer follows. With
    // showBackupList_ off the flag stays true for the other screen.
    foundation::UserDefaults::standard().setBool(shouldShowBackupListKey, false);
    if (Period::hasData() || MNNote2::hasData()) return finish();

    const std::uint64_t run = run_;
    ui::Weak<MNLoginFlow> weak(this);
    auto later = [weak, run](bool any) {
        foundation::dispatchMain([weak, run, any] {
            if (auto* self = weak.get(); self && self->run_ == run) self->backupsArrived(any);
        });
    };
    // Only a non-empty JSON array counts as having backups. An empty array, another JSON type or a
    // failed request all give false, so a failure here shows no alert and simply ends the log-in.
    setGetBackupsTask(MNBackupService::sharedService().getBackupsOnCompletion(
        [later](const nlohmann::json& list) { later(list.is_array() && !list.empty()); },
        [later](const foundation::Error&) { later(false); }));
}

void MNLoginFlow::backupsArrived(bool any) {
    getBackupsTask_.set(nullptr);
    if (!any) return finish();
    alert_ = std::make_shared<ui::AlertView>("", Localized("Would you like to view a list of your online backups?"),
                                             this, Localized("Cancel"), std::vector<std::string>{Localized("OK")});
    // This alert has a cancel title, which takes index 0, so OK is 1. The tag tells it apart from
    // the unregistered-address alert, as both report to the same method.
    alert_->setTag(kBackupListAlertTag);
    alert_->show();
}

// Help only opens a page, since fail() was already sent when that alert appeared. The backup alert
// still owes the delegate an ending: Cancel finishes now, OK finishes after the list closes.
void MNLoginFlow::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kUnregisteredEmailAlertTag) {
        if (buttonIndex == 0) showHelp();
    } else if (alert.tag() == kBackupListAlertTag) {
        if (buttonIndex == 1)
            showBackupList();
        else
            finish();
    }
}

void MNLoginFlow::showHelp() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<LoginHelpViewController>(), true);
}

void MNLoginFlow::showBackupList() {
    auto* nav = navigationController();
    if (!nav) return finish();
    auto list = std::make_shared<RestoreViewController>();
    list->setDelegate(this);
    nav->presentViewController(std::make_shared<ui::NavigationController>(list), true);
}

// The finish is sent from the dismissal's completion, so a delegate that closes the hosting stack
// does so after the list is gone.
void MNLoginFlow::restoreViewControllerDidFinish(RestoreViewController&) {
    ui::Weak<MNLoginFlow> weak(this);
    auto after = [weak] {
        if (auto* self = weak.get()) self->finish();
    };
    if (auto* nav = navigationController())
        nav->dismissViewController(false, after);
    else
        after();
}

// A finished partner flow ends this flow like a standard log-in. The other partner endings are
// passed on under their own messages, so the host can tell them apart.
void MNLoginFlow::partnerLoginFlowDidFinish(MNPartnerLoginFlow&) { finish(); }
void MNLoginFlow::partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) {
    if (auto* d = delegate()) d->loginFlowDidDeclineInvitation(*this);
}
void MNLoginFlow::partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) {
    if (auto* d = delegate()) d->loginFlowDidCancelDeclineInvitation(*this);
}
void MNLoginFlow::partnerLoginFlowDidCancel(MNPartnerLoginFlow&) {
    if (auto* d = delegate()) d->loginFlowDidCancel(*this);
}

void MNLoginFlow::finish() {
    if (auto* d = delegate()) d->loginFlowDidFinish(*this);
}

void MNLoginFlow::fail() {
    if (auto* d = delegate()) d->loginFlowDidFail(*this);
}

// The run number goes up first, so answers already queued on the main loop are dropped too, not
// just requests still running. The delegate hears nothing. The destructor also comes through here.
void MNLoginFlow::cancel() {
    ++run_;
    setLoginTask(nullptr);
    setGetBackupsTask(nullptr);
    if (partnerLoginFlow_) partnerLoginFlow_->cancel();
    removeLoadingView();
}
