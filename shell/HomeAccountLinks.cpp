/*
 * Keeps the home screen's account and partner controls in step with the shared account service,
 * and pushes the screens they lead to. An account change enters through accountStatusChanged,
 * which refreshes the badges and may start the partner login. Taps and sync requests have their
 * own entry points, and the pushed screens and the sync manager answer through delegate callbacks.
 * The badge methods do nothing until the view is loaded and setBadges has supplied the account
 * button. startedPartnerLoginFlow_ stays set between the start of a partner login and its ending,
 * so repeated account changes do not start it twice.
 */
#include "shell/HomeAccountLinks.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fertility/MNDataHelper.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/OnlineAccountInfoViewController.h"
#include "partner/GContactsAccount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "shell/HomeServices.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/SettingsViewController.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Covers both an account still waiting and one that became invalid while inactive. An account that
// turned invalid after being active does not count.
bool activationState(const MNAccountService& account) {
    const auto last = account.lastAccountStatus();
    return last == MNAccountStatusWaitingForActivation ||
           (last == MNAccountStatusInvalidAccount && account.wasInactiveBeforeInvalid());
}

} // namespace

HomeAccountLinks::HomeAccountLinks(ui::ViewController& screen, std::function<void()> showGetStarted,
                                   std::function<float()> bottomInset)
    : screen_(screen), showGetStarted_(std::move(showGetStarted)), bottomInset_(std::move(bottomInset)) {}

// Each step reads the account service afresh, so this may be called repeatedly. The messages
// button is not part of it; updateCompanionMessageAlert refreshes that one.
void HomeAccountLinks::accountStatusChanged() {
    updateMessageAlert();
    updateCompanionMessagesUnreadCountLabel();
    updateAccountNotficationCountLabel();
    startPartnerLoginFlowIfInvited();
}

void HomeAccountLinks::screenDidDisappear() {
    // A push still running reports to nobody; the flag is free for the next one.
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // The manager belongs to the application delegate, so it is touched only while this object is
    // its receiver. Otherwise a push started elsewhere would lose its delegate and its flag.
    if (app && app->contactManager() && app->contactManager()->delegate() == this) {
        app->contactManager()->setDelegate(nullptr);
        // With the delegate gone, neither callback below can clear the flag, and
        // syncDataToGContacts would keep returning early.
        app->contactManager()->setSyncing(false);
    }
    if (badges_.progress) badges_.progress->stopAnimating();
}

void HomeAccountLinks::startPartnerLoginFlowIfInvited() {
    ui::NavigationController* nav = screen_.navigationController();
    // An account change can arrive while another screen is on top, so the login waits until this
    // one is visible. When a condition fails the flag stays false, and the next account change
    // tries again.
    if (holdsUnacceptedInvitation(MNAccountService::sharedService()) && nav && nav->visibleViewController() == &screen_ &&
        !startedPartnerLoginFlow_) {
        startPartnerLoginFlow();
        startedPartnerLoginFlow_ = true;
    }
}

void HomeAccountLinks::startPartnerLoginFlow() {
    // The flow is made on first use and kept as a member, so it outlives this call and later
    // starts reuse it.
    if (!partnerLoginFlow_) {
        partnerLoginFlow_ = std::make_shared<MNPartnerLoginFlow>();
        partnerLoginFlow_->setNavigationController(screen_.navigationController());
        partnerLoginFlow_->setDelegate(this);
    }
    partnerLoginFlow_->start();
}

void HomeAccountLinks::updateMessageAlert() {
    // The account button stands for the whole set: setBadges assigns all the pointers together,
    // and the others are used without a check of their own.
    if (!screen_.isViewLoaded() || !badges_.accountButton) return;
    badges_.accountButton->setHidden(!activationState(MNAccountService::sharedService()) ||
                              MNDataHelper::shouldShowNoAccountAlert());
}

void HomeAccountLinks::updateAccountNotficationCountLabel() {
    if (!screen_.isViewLoaded() || !badges_.accountButton) return;
    MNBadgeLabel& badge = *badges_.accountNotification;
    // Text, font size and maximum width go in before resize(), because the placement below works
    // from the resulting width and height.
    badge.setText("1");
    badge.setFontSize(12);
    badge.setMaxWidth(34);
    badge.resize();
    ui::Rect f = badge.frame();
    // This case comes first and wins over the activation state. updateMessageAlert hides the
    // account button on the same condition, so the badge moves to the tab.
    if (MNDataHelper::shouldShowNoAccountAlert()) {
        // Over the settings tab.
        const ui::Rect settings = badges_.settingsTab->frame();
        // With a tab at x 256, 64 wide, and a badge 20 wide: 256 + (32 + 32 - 20) - 2 = 298.
        f.x = settings.x + std::rint(settings.width * 0.5 + 32 - f.width) - 2;
        // Counted up from the bottom edge: height 568, badge height 20 and no inset give 568 - 46
        // - 10 - 2 = 510. A bottom inset lifts the badge by its full amount.
        f.y = ApplicationFrameSize().height - 46 - std::rint(f.height * 0.5) - 2 - bottomInset();
        badge.setFrame(f);
        badge.setHidden(false);
        return;
    }
    // Top right corner, 2 in from the edge: a view 320 wide and a badge 20 wide give x = 298.
    f.x = screen_.view()->bounds().width - f.width - 2;
    f.y = 0;
    badge.setFrame(f);
    badge.setHidden(!activationState(MNAccountService::sharedService()));
}

// A status other than these two makes the tap do nothing.
void HomeAccountLinks::reminderMessageTapped() {
    auto& account = MNAccountService::sharedService();
    if (account.accountStatus() == MNAccountStatusWaitingForActivation) pushOnlineAccountInfo();
    else if (account.lastAccountStatus() == MNAccountStatusInvalidAccount && account.wasInactiveBeforeInvalid())
        pushAccountSetupForExpired();
}

void HomeAccountLinks::pushAccountSetupForExpired() {
    auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    setup->setMessage(Localized(
        "Your account has not been activated and your activation link has expired. This means that your app data is "
        "not being backed up. To back up your data, create your account again and activate your new account within "
        "10 days."));
    setup->setShowRestoreEmailOption(false);
    setup->setHideNavigationBarOnDisappear(true);
    setup->setHideLoginOption(true);
    // The three accountSetupTableViewController callbacks below then handle how this screen ends.
    setup->setDelegate(this);
    pushShowingBar(screen_, setup);
}

void HomeAccountLinks::pushOnlineAccountInfo() {
    auto info = std::make_shared<OnlineAccountInfoViewController>("OnlineAccountInfoViewController");
    info->setIsPushed(true);
    info->setHideNavigationBarOnPop(true);
    pushShowingBar(screen_, info);
}

void HomeAccountLinks::updateCompanionMessageAlert() {
    if (!screen_.isViewLoaded() || !badges_.accountButton) return;
    badges_.messagesButton->setHidden(!MNApplicationConfiguration::isDataSharingToPartner());
}

void HomeAccountLinks::updateCompanionMessagesUnreadCountLabel() {
    if (!screen_.isViewLoaded() || !badges_.accountButton) return;
    MNBadgeLabel& badge = *badges_.unreadCount;
    const bool companion = MNApplicationConfiguration::isCompanionMode();
    const bool sharing = MNApplicationConfiguration::isDataSharingToPartner();
    const long unread = MNAccountService::sharedService().companionMessagesUnreadCount();
    // The count alone is not enough: without sharing or companion mode the badge stays hidden
    // however many messages are unread.
    if (!(sharing || companion) || unread < 1) {
        badge.setHidden(true);
        return;
    }
    badge.setText(std::to_string(unread));
    badge.setFontSize(12);
    badge.setMaxWidth(companion ? 48 : 34);
    badge.resize();
    ui::Rect f = badge.frame();
    // The first tab's own x is not added, so the sum takes the tab to start at the left edge: a
    // tab 64 wide and a badge 20 wide give 32 + 32 - 20 - 5 = 39.
    if (companion) {
        // Over the first tab, "messages".
        f.x = std::rint(badges_.firstTab->frame().width * 0.5 + 32 - f.width) - 5;
        f.y = ApplicationFrameSize().height - 46 - std::rint(f.height * 0.5) - 2 - bottomInset();
    } else {
        // Measured from the button's left edge, so half the badge stands out on the right: a
        // button 44 wide and a badge 20 wide give x = 34.
        f.x = badges_.messagesButton->frame().width - f.width / 2;
        f.y = 0;
    }
    badge.setFrame(f);
    badge.setHidden(false);
}

void HomeAccountLinks::companionMessageReceived() {
    auto& account = MNAccountService::sharedService();
    // The new count is stored before the label is refreshed, so it is kept even when the label
    // method returns early for a view not yet loaded.
    account.setCompanionMessagesUnreadCount(account.companionMessagesUnreadCount() + 1);
    updateCompanionMessagesUnreadCountLabel();
}

// Shared by all four endings of the login. Clearing the flag lets a later account change start the
// login again if the invitation is still not accepted.
void HomeAccountLinks::hideBarAfterPartnerFlow() {
    startedPartnerLoginFlow_ = false;
    if (auto* nav = screen_.navigationController()) nav->setNavigationBarHidden(true, true);
}

void HomeAccountLinks::partnerLoginFlowDidFinish(MNPartnerLoginFlow&) { hideBarAfterPartnerFlow(); }

void HomeAccountLinks::partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) { hideBarAfterPartnerFlow(); }

void HomeAccountLinks::partnerLoginFlowDidCancel(MNPartnerLoginFlow&) { hideBarAfterPartnerFlow(); }

void HomeAccountLinks::partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) { hideBarAfterPartnerFlow(); }

bool HomeAccountLinks::accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) {
    if (auto* nav = screen_.navigationController()) nav->setNavigationBarHidden(true, true);
    return true;
}

bool HomeAccountLinks::accountSetupTableViewControllerDidCancel(MNAccountSetupTableViewController&) {
    if (auto* nav = screen_.navigationController()) nav->setNavigationBarHidden(true, true);
    return true;
}

bool HomeAccountLinks::accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) {
    // The check matters because calling an empty std::function throws.
    if (showGetStarted_) showGetStarted_();
    return true;
}

void HomeAccountLinks::syncDataToGContacts() {
    // Tested before the manager is looked at, so a user without a connection is told so even when
    // no push could start.
    if (!IsInternetReachable()) {
        auto alert = std::make_shared<ui::AlertView>("", Localized("No internet connection."), nullptr, Localized("OK"),
                                                     std::vector<std::string>{});
        alert->setTag(kNoInternetAlertTag);
        alert->show();
        return;
    }
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // A push already running is left alone; its receiver and flag are not replaced.
    if (!app || !app->contactManager() || app->contactManager()->isSyncing()) return;
    app->contactManager()->pushRecordsOfThisDevice(this);
    badges_.progress->startAnimating();
}

void HomeAccountLinks::syncManagerDidPush(GContactsSyncManager&) {
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
    // The time is stored as finished text, not as a date, so a later change of locale does not
    // reformat it.
    const foundation::DateFormatter formatter(foundation::DateFormatter::Style::Short,
                                              foundation::DateFormatter::Style::Short);
    defaults().setString(LastSyncDateKey, formatter.stringFromDate(foundation::Clock::now()));
    badges_.progress->stopAnimating();
}

void HomeAccountLinks::syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) {
    // The flag must be cleared on failure too, or the next attempt would be refused.
    // LastSyncDateKey is left as it was, still naming the last push that succeeded.
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
    badges_.progress->stopAnimating();
    std::make_shared<ui::AlertView>(
        Localized("Sync Error"),
        Localized("There was a problem syncing your data. Please verify username and password if correct."), nullptr,
        Localized("OK"), std::vector<std::string>{})
        ->show();
}
