/*
 * Presents the community pages over the home screen and carries requests between them and the
 * application. The constructor subscribes to the notifications the pages post and turns them into
 * calls on this object, while the account and community services supply the values the pages are
 * loaded with. Both community controllers are held weakly, because the presentation owns them, so
 * code here must expect them to be gone. The heartbeat needs an active account and a living
 * community controller; presentation and account changes try to start it, while dismissal and
 * going to the background stop it.
 */
#include "shell/HomeCommunityLink.h"

#include <string>
#include <utility>

#include "community/MNSocialService.h"
#include "community/web/WebSocialNotifications.h"
#include "community/WebSocialController.h"
#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNAuthenticationStartupViewController.h"
#include "online/MNLoginViewController.h"
#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "shell/HomeServices.h"
#include "shell/MenoliaAppDelegate.h"
#include "views/Skin.h"

HomeCommunityLink::HomeCommunityLink(ui::ViewController& screen, HomeServiceCalls calls)
    : screen_(screen), calls_(std::move(calls)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The notification center holds the handlers, so they take a weak reference: a notification
    // that arrives after this object is gone does nothing.
    ui::Weak<HomeCommunityLink> weak(this);
    // The handler is a plain function pointer, so the lambdas passed below cannot capture anything
    // and receive the object as their argument.
    auto on = [&](const char* name, void (*handler)(HomeCommunityLink&)) {
        observers_.push_back(center.addObserver(name, [weak, handler](const foundation::Notification&) {
            if (auto* self = weak.get()) handler(*self);
        }));
    };
    on(MNWebSocialDismissedNotification, [](HomeCommunityLink& s) { s.webSocialDismissed(); });
    on(MNWebSocialOpenLoginNotification, [](HomeCommunityLink& s) { s.webSocialOpenLoginReceived(); });
    on(MNWebSocialOpenSignupNotification, [](HomeCommunityLink& s) { s.webSocialOpenSignupReceived(); });
    on(MNWebSocialOpenLoginSignupNotification, [](HomeCommunityLink& s) { s.webSocialOpenLoginSignupReceived(); });
    on(MNWebSocialOpenDifferentAccountNotification, [](HomeCommunityLink& s) { s.webSocialOpenLoginSignupReceived(); });
    on(MNWebSocialOpenResendActivationNotification, [](HomeCommunityLink& s) { s.resendActivation(); });
    on(MNWebSocialPerformLogoutNotification, [](HomeCommunityLink& s) { s.logoutHandler().logout(); });
    // These three flags are read back when the pages are next presented, so a message hidden once
    // is not offered again.
    on(MNWebSocialHideFollowingOnboardingNotification,
       [](HomeCommunityLink&) { MNSocialService::sharedService().setHasShownFollowingOnboardMessage(true); });
    on(MNWebSocialHideGroupsOnboardingNotification,
       [](HomeCommunityLink&) { MNSocialService::sharedService().setHasShownGroupOnboardMessage(true); });
    on(MNWebSocialHideChatsOnboardingNotification,
       [](HomeCommunityLink&) { MNSocialService::sharedService().setHasShownChatOnboardMessage(true); });
    on(MNWebSocialUpdateNameOrAgeRequiredNotification,
       [](HomeCommunityLink& s) { s.loadWebBasedSocialWithOpenPageData(std::nullopt); });
    on(ui::ApplicationDidEnterBackgroundNotification, [](HomeCommunityLink& s) { s.didEnterBackground(); });
    // Subscribed directly because this handler needs the notification's userInfo, which the helper
    // above drops.
    observers_.push_back(center.addObserver(MNWebSocialOpenedNotification, [weak](const foundation::Notification& n) {
        if (auto* self = weak.get()) self->webSocialLoadOpenedNotification(n.userInfo.json());
    }));
}

HomeCommunityLink::~HomeCommunityLink() = default;

void HomeCommunityLink::accountStatusChanged() {
    // Starting is harmless when no community is showing: startHeartBeatTimer checks for that and
    // for a timer already running.
    if (MNAccountService::sharedService().accountStatus() == MNAccountStatusActive) startHeartBeatTimer();
    else stopHeartBeatTimer();
}

WebSocialController* HomeCommunityLink::webSocialController() const { return webSocialController_.get(); }

void HomeCommunityLink::loadWebBasedSocialWithOpenPageData(const std::optional<nlohmann::json>& page) {
    auto& account = MNAccountService::sharedService();
    // The invitation has to be settled first. The test stands above the logging, so a refused
    // opening is not counted as a view.
    if (account.accountStatus() == MNAccountStatusActive && holdsUnacceptedInvitation(account)) return;
    analytics::AnalyticsClient::second().logEvent("view_community_feed");
    analytics::AnalyticsClient::first().logEvent("view_websocial_fromhome");

    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // One colour serves both the native bar and the pages, which receive it as a hex string. The
    // current skin supplies it when there is no application delegate.
    const auto barColor = app ? app->navBarColor() : MNSkin::currentNavBarColor();
    auto social = std::make_shared<WebSocialController>();
    // A missing token is passed on as empty text, and the pages still open.
    social->authenticationToken = account.loginToken().value_or("");
    social->accountStatus = static_cast<std::int64_t>(account.accountStatus());
    social->canModerate = account.canModerate();
    // Without a configuration the controller keeps the web host it was constructed with.
    if (auto configuration = MNWebService::sharedService().configuration()) social->webHost = configuration->webHost();
    social->skinNavBarTintColor = HexStringFromColor(barColor);
    auto& community = MNSocialService::sharedService();
    // The service records what was shown and the pages ask what to show, hence the negation.
    social->shouldShowFollowingOnboard = !community.hasShownFollowingOnboardMessage();
    social->shouldShowGroupOnboard = !community.hasShownGroupOnboardMessage();
    social->shouldShowChatsOnboard = !community.hasShownChatOnboardMessage();
    social->openPageData = page;
    // Only a weak reference is kept; the strong one goes to the navigation controller below.
    webSocialController_ = social.get();

    auto nav = std::make_shared<WebSocialNavigationController>(social);
    nav->navigationBar().setBarTintColor(barColor);
    nav->navigationBar().setTranslucent(false);
    webSocialNavController_ = nav.get();
    ui::Weak<HomeCommunityLink> weak(this);
    // The heartbeat starts when the presentation has completed. By then this object may be gone,
    // so the completion takes a weak reference too.
    if (auto* own = screen_.navigationController()) own->presentViewController(nav, true, [weak] {
            if (auto* self = weak.get()) self->startHeartBeatTimer();
        });
    // Paired with the false set in webSocialDismissed; both are needed for the push handler to
    // know whether the community is up.
    MNRemoteNotificationHandler::sharedHandler().setWebSocialLoaded(true);
    ui::Application::shared().setApplicationIconBadgeNumber(0);
}

void HomeCommunityLink::webSocialLoadOpenedNotification(const nlohmann::json& userInfo) {
    // Stays none unless "data" is itself a dictionary: {"data": {"id": 5}} opens with {"id": 5},
    // while {"data": "5"} opens the community without a particular page.
    std::optional<nlohmann::json> page;
    if (userInfo.is_object()) {
        auto data = userInfo.find("data");
        if (data != userInfo.end() && data->is_object()) page = *data;
    }
    ui::NavigationController* own = screen_.navigationController();
    ui::ViewController* presented = own ? own->presentedViewController() : nullptr;
    if (!presented) {
        loadWebBasedSocialWithOpenPageData(page);
        return;
    }
    // Another screen is in the way. It is dismissed first and the community loaded only in the
    // completion, since the navigation controller cannot present a second screen while the first
    // is still up.
    if (!dynamic_cast<WebSocialNavigationController*>(presented)) {
        ui::Weak<HomeCommunityLink> weak(this);
        own->dismissViewController(false, [weak, page] {
            if (auto* self = weak.get()) self->loadWebBasedSocialWithOpenPageData(page);
        });
        return;
    }
    // The community is already showing, so the living controller is sent to the new page and keeps
    // its token and heartbeat.
    if (WebSocialController* social = webSocialController_.get()) {
        social->openPageData = page;
        social->visitOpenPage();
    }
}

void HomeCommunityLink::webSocialDismissed() {
    // Cleared before anything else, so that startHeartBeatTimer refuses until the next
    // presentation.
    webSocialController_.reset();
    MNRemoteNotificationHandler::sharedHandler().setWebSocialLoaded(false);
    stopHeartBeatTimer();
}

// Presents from the community's navigation controller, because the home screen's one is already
// presenting the community. Nothing appears when the community has gone.
void HomeCommunityLink::presentOverCommunity(const std::shared_ptr<ui::ViewController>& root) {
    if (auto* community = webSocialNavController_.get())
        community->presentViewController(std::make_shared<ui::NavigationController>(root), true);
}

void HomeCommunityLink::webSocialOpenLoginReceived() {
    presentOverCommunity(std::make_shared<MNLoginViewController>("MNLoginViewController"));
}

void HomeCommunityLink::webSocialOpenSignupReceived() {
    auto signup = std::make_shared<MNBackupSignupViewController>(ui::TableViewStyle::Grouped);
    // The delegate is needed so that backupSignupViewControllerDidFinish can close the screen.
    signup->setDelegate(this);
    presentOverCommunity(signup);
}

void HomeCommunityLink::webSocialOpenLoginSignupReceived() {
    presentOverCommunity(std::make_shared<MNAuthenticationStartupViewController>(ui::TableViewStyle::Grouped));
}

void HomeCommunityLink::resendActivation() {
    // Copied into the answer, so the page is told the address the request was made for even if the
    // stored one changes meanwhile.
    const std::string email = MNAccountService::sharedService().storedEmail();
    ui::Weak<HomeCommunityLink> weak(this);
    // The web service answers on the main loop already.
    auto ok = [weak, email] {
        // The pages may have closed while the request ran, so both this object and the controller
        // are looked up when the answer comes.
        auto* self = weak.get();
        if (WebSocialController* social = self ? self->webSocialController_.get() : nullptr)
            social->showResponseAfterResendActivation("result_ok", email);
    };
    // The connection is tested when the failure arrives, not when the request is made, to choose
    // between the two results.
    auto failed = [weak] {
        auto* self = weak.get();
        if (WebSocialController* social = self ? self->webSocialController_.get() : nullptr)
            social->showResponseAfterResendActivation(IsInternetReachable() ? "result_error" : "result_no_internet", "");
    };
    // A supplied call takes the place of the account service and reports through the same two
    // callbacks.
    if (calls_.resendActivation) {
        resendActivationTask_.set(calls_.resendActivation(email, ok, failed));
        return;
    }
    resendActivationTask_.set(MNAccountService::sharedService().resendActivationWithEmail(
        email, [ok](const nlohmann::json&) { ok(); }, [failed](const foundation::Error&) { failed(); }));
}

MNLogoutHandler& HomeCommunityLink::logoutHandler() {
    if (!logoutHandler_) {
        logoutHandler_ = std::make_shared<MNLogoutHandler>();
        logoutHandler_->setDelegate(this);
    }
    // Set on each call, since the handler is kept while every presentation builds a new navigation
    // controller.
    logoutHandler_->setNavigationController(webSocialNavController_.get());
    return *logoutHandler_;
}

void HomeCommunityLink::didEnterBackground() {
    if (WebSocialController* social = webSocialController_.get()) social->disconnectPusher();
    stopHeartBeatTimer();
    // Stopping the timer does not affect a heartbeat already sent, so its task is let go as well.
    sendHeartBeatTask_.set(nullptr);
    // A prompt still up when the lock comes waits hidden behind it, as every screen's alerts do.
}

void HomeCommunityLink::startHeartBeatTimer() {
    // Presentation and account changes both call this, in either order; the first test keeps a
    // second timer from running beside the first.
    if (heartBeatTimer_ || MNAccountService::sharedService().accountStatus() != MNAccountStatusActive ||
        !webSocialController_.get())
        return;
    ui::Weak<HomeCommunityLink> weak(this);
    heartBeatTimer_ = foundation::RunLoop::main().scheduleTimer(kHeartBeatInterval, true, [weak](foundation::Timer&) {
        if (auto* self = weak.get()) self->heartBeatTimerHandler();
    });
    // The repeating timer first fires after a full interval, so one heartbeat is sent at once: at
    // 0, 600, 1200 and so on.
    heartBeatTimerHandler();
}

void HomeCommunityLink::stopHeartBeatTimer() {
    if (!heartBeatTimer_) return;
    heartBeatTimer_->invalidate();
    // Invalidating is not enough: startHeartBeatTimer tests the pointer, and a leftover one would
    // block the next start.
    heartBeatTimer_.reset();
}

void HomeCommunityLink::heartBeatTimerHandler() {
    if (calls_.sendHeartBeat) {
        sendHeartBeatTask_.set(calls_.sendHeartBeat());
        return;
    }
    // No callbacks are passed, so a failed heartbeat goes unnoticed here and the timer simply
    // sends the next.
    sendHeartBeatTask_.set(MNAccountService::sharedService().sendHeartBeatOnCompletion(nullptr, nullptr));
}

bool HomeCommunityLink::backupSignupViewControllerDidFinish(MNBackupSignupViewController& signup) {
    // Closes the sign-up without animation.
    signup.dismissViewController(false);
    return true;
}
