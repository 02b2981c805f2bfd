/*
 * Leads a freshly logged-in user through the partner steps, from the account's status to an
 * optional password screen, the invitation alert and an accept, decline or log-out request. Alerts
 * and the password screen answer through delegate methods, and those choose the next step. Replies
 * to requests go through later(), which moves them to the main loop and drops them if run_ has
 * changed since the request began. Both start() and cancel() raise run_, so one counter retires
 * everything still pending. Outcomes go to the delegate through tell(), whose result says whether
 * the delegate took the message.
 */
#include "online/MNPartnerLoginFlow.h"

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNCompanionNotifications.h"
#include "online/MNDataShareService.h"
#include "online/MNPartnerFailureAlert.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "views/MNLoadingView.h"

using foundation::Localized;

// The last alert may still be on screen and outlive the flow, so its delegate is cleared;
// otherwise a later tap would call a destroyed object.
MNPartnerLoginFlow::~MNPartnerLoginFlow() {
    cancel();
    if (alert_) alert_->setDelegate(nullptr);
}

// Made on first use. The frame given here is provisional, since addLoadingView() resizes it to the
// top screen.
MNLoadingView& MNPartnerLoginFlow::loadingView() {
    if (!loadingView_) loadingView_ = std::make_shared<MNLoadingView>(ui::Rect{0, 0, 320, 480});
    return *loadingView_;
}

// Without a navigation controller or a top screen this does nothing, and the caller's request goes
// ahead with no loading view.
void MNPartnerLoginFlow::addLoadingView() {
    auto* nav = navigationController();
    if (!nav || !nav->topViewController()) return;
    auto top = nav->topViewController()->view();
    // This call also creates loadingView_ when needed, so it has to come before the member is
    // added as a subview.
    loadingView().setFrame(top->bounds());
    top->addSubview(loadingView_);
}

void MNPartnerLoginFlow::removeLoadingView() {
    if (loadingView_) loadingView_->removeFromSuperview();
}

// Remembers the run number at the moment of the call, so a request must fetch its stepper when it
// begins, not when its reply comes. For example, with run_ at 3 the stepper keeps 3; a cancel()
// makes it 4, and a reply arriving afterwards finds 3 != 4 and is dropped.
std::function<void(std::function<void(MNPartnerLoginFlow&)>)> MNPartnerLoginFlow::later() {
    const std::uint64_t run = run_;
    ui::Weak<MNPartnerLoginFlow> weak(this);
    return [weak, run](std::function<void(MNPartnerLoginFlow&)> step) {
        foundation::dispatchMain([weak, run, step = std::move(step)] {
            // Tested inside the dispatched block, so that a cancel or a destruction between the
            // reply and its turn on the main loop counts too.
            if (auto* self = weak.get(); self && self->run_ == run) step(*self);
        });
    };
}

void MNPartnerLoginFlow::start() {
    // Raised before later() reads it: steps of an earlier run become stale while the one queued
    // below carries the new number.
    ++run_;
    later()([](MNPartnerLoginFlow& f) { f.doPostLoginProcess(); });
}

void MNPartnerLoginFlow::cancel() {
    // Raised first, so whatever the dropped tasks still deliver already belongs to an old run.
    ++run_;
    setAcceptDeclineTask(nullptr);
    setLogoutTask(nullptr);
    removeLoadingView();
}

// Every path either tells the delegate that the flow is finished or opens a screen or alert whose
// answer carries on. Without a current user there is nothing to ask, so it finishes at once.
void MNPartnerLoginFlow::doPostLoginProcess() {
    const auto user = MNAccountService::sharedService().currentUserInfo();
    if (!user) {
        tellFinish();
        return;
    }
    if (user->companionStatus == 0) {
        tellFinish();
        showStandardAccountAlert();
        return;
    }
    // In an English locale any status other than 0 and 2 counts as an open invitation. Status 1
    // therefore leads to the password screen or the invitation alert there, but in another
    // language it falls through to the plain finish, as status 2 does everywhere.
    if (IsEnglishLocale() && user->companionStatus != 2) {
        if (user->requirePasswordChange)
            loadNewPasswordVC();
        else
            showInvitationAlert();
        return;
    }
    tellFinish();
}

void MNPartnerLoginFlow::showStandardAccountAlert() {
    // The alert has no delegate because its one button leads nowhere; the flow has already
    // reported its finish.
    std::make_shared<ui::AlertView>(
        "",
        Localized("You have a standard Menolia account that is able to share data with a partner but is not able to "
                  "view data from another person. To share data, invite your partner on the Data Share with Partner "
                  "page in Settings."),
        nullptr, std::nullopt, std::vector<std::string>{Localized("OK")})
        ->show();
}

void MNPartnerLoginFlow::showInvitationAlert() {
    // No separate cancel title is passed, so the list alone numbers the buttons: Cancel is 0 and
    // OK is 1. didDismissWithButtonIndex() relies on this order.
    alert_ = std::make_shared<ui::AlertView>(
        "",
        Localized("You are signing in with a companion account. This will change your app into a view-only app that "
                  "allows you to view your partner's data and send and receive messages from her."),
        this, std::nullopt, std::vector<std::string>{Localized("Cancel"), Localized("OK")});
    alert_->setTag(kInvitationAlertTag);
    alert_->show();
}

void MNPartnerLoginFlow::showDeclineConfirmationAlert() {
    // Here "Yes" is passed as the cancel title and takes index 0, which leaves "No" at 1. Swapping
    // them would turn a refusal into a decline.
    alert_ = std::make_shared<ui::AlertView>("", Localized("Are you sure you want to decline the invite?"), this,
                                             Localized("Yes"), std::vector<std::string>{Localized("No")});
    alert_->setTag(kDeclineConfirmationAlertTag);
    alert_->show();
}

// Both alerts share this delegate method and are told apart by tag alone, so each must get its tag
// before it is shown. An alert with another tag is ignored.
void MNPartnerLoginFlow::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kInvitationAlertTag) {
        if (buttonIndex == 1)
            acceptInvite();
        else
            showDeclineConfirmationAlert();
    } else if (alert.tag() == kDeclineConfirmationAlertTag) {
        if (buttonIndex == 0)
            declineInvite();
        else
            logout();
    }
}

void MNPartnerLoginFlow::loadNewPasswordVC() {
    auto* nav = navigationController();
    if (!nav) return;
    // The back button of a pushed screen takes its title from the item of the screen beneath, so
    // it is set on the current top before the push.
    if (auto* top = nav->topViewController())
        top->navigationItem().setBackBarButtonItem(
            std::make_shared<ui::BarButtonItem>(Localized("Back"), ui::BarButtonItemStyle::Plain));
    if (nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, false);
    auto screen = std::make_shared<MNNewPasswordTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDelegate(this);
    nav->pushViewController(screen, true);
}

void MNPartnerLoginFlow::newPasswordTableViewControllerDidFinish(MNNewPasswordTableViewController& screen) {
    // Pops only if the password screen is still on top, so that no other screen is removed by
    // mistake.
    if (auto* nav = navigationController(); nav && nav->topViewController() == &screen) nav->popViewController(false);
    showInvitationAlert();
}

void MNPartnerLoginFlow::newPasswordTableViewControllerDidCancel(MNNewPasswordTableViewController&) { tellCancel(); }

void MNPartnerLoginFlow::showFailure(const foundation::Error& error) { ShowPartnerRequestFailureAlert(error); }

// The delegate hears of success first; only if it does not take the message does the flow dismiss
// the navigation controller itself. A failure just removes the loading view and shows an alert.
void MNPartnerLoginFlow::acceptInvite() {
    addLoadingView();
    auto step = later();
    setAcceptDeclineTask(MNDataShareService::sharedService().acceptInvitationOnCompletion(
        [step](const nlohmann::json&) {
            step([](MNPartnerLoginFlow& f) {
                f.removeLoadingView();
                if (f.tellFinish()) return;
                if (auto* nav = f.navigationController()) nav->dismissViewController(true);
            });
        },
        [step](const foundation::Error& error) {
            step([error](MNPartnerLoginFlow& f) {
                f.removeLoadingView();
                f.showFailure(error);
            });
        }));
}

void MNPartnerLoginFlow::declineInvite() {
    addLoadingView();
    auto step = later();
    setAcceptDeclineTask(MNDataShareService::sharedService().declineInvitationOnCompletion(
        [step](const nlohmann::json&) {
            step([](MNPartnerLoginFlow& f) {
                f.removeLoadingView();
                auto& account = MNAccountService::sharedService();
                // The local account data is cleared before anyone is told, so the delegate and the
                // notification's observers find the user already signed out.
                account.clearAllAccountInfo();
                account.removeAccountInfoSavedInUserDefaults();
                if (f.tellDecline()) return;
                // The notification may be posted only after the dismissal completes, when the flow
                // may be gone. The weak reference then yields null as the sender instead of a
                // dangling pointer.
                ui::Weak<MNPartnerLoginFlow> weak(&f);
                auto post = [weak] {
                    foundation::NotificationCenter::defaultCenter().post(MNCompanionDeclinedNotification, nullptr, weak.get());
                };
                if (auto* nav = f.navigationController())
                    nav->dismissViewController(false, post);
                else
                    post();
            });
        },
        [step](const foundation::Error& error) {
            step([error](MNPartnerLoginFlow& f) {
                f.removeLoadingView();
                f.showFailure(error);
            });
        }));
}

// Reached by answering "No" to the decline question. Success and failure share one ending, so the
// delegate is told even when the log-out request fails.
void MNPartnerLoginFlow::logout() {
    addLoadingView();
    auto step = later();
    auto done = [step] {
        step([](MNPartnerLoginFlow& f) {
            f.removeLoadingView();
            f.tellCancelDecline();
        });
    };
    setLogoutTask(MNAccountService::sharedService().logoutOnCompletion([done](const nlohmann::json&) { done(); },
                                                                        [done](const foundation::Error&) { done(); }));
}

// The delegate's default methods set notTaken_, so clearing it before the call and reading it
// afterwards shows whether an override answered. An override that also calls the base method
// counts as not taken. The delegate must outlive the call, as the flag is read from it.
bool MNPartnerLoginFlow::tell(void (MNPartnerLoginFlowDelegate::*message)(MNPartnerLoginFlow&)) {
    auto* d = delegate();
    if (!d) return false;
    d->notTaken_ = false;
    (d->*message)(*this);
    return !d->notTaken_;
}

bool MNPartnerLoginFlow::tellFinish() { return tell(&MNPartnerLoginFlowDelegate::partnerLoginFlowDidFinish); }
bool MNPartnerLoginFlow::tellDecline() {
    return tell(&MNPartnerLoginFlowDelegate::partnerLoginFlowDidDeclineInvitation);
}
bool MNPartnerLoginFlow::tellCancelDecline() {
    return tell(&MNPartnerLoginFlowDelegate::partnerLoginFlowDidCancelDeclineInvitation);
}
bool MNPartnerLoginFlow::tellCancel() { return tell(&MNPartnerLoginFlowDelegate::partnerLoginFlowDidCancel); }
