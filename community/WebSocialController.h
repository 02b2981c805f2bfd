#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/contacts/ContactStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageNavigator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace ui {
class Label;
}

// Posted when the community screen was closed with "Home".
inline constexpr const char* MNWebSocialDismissedNotification = "MNWebSocialDismissedNotification";

// Which of a moderator's two community accounts the web session uses (user default
// "SocialAccountType"; missing reads as user).
enum class SocialAccountType : std::int64_t { user = 0, moderator = 1 };

// Takes the messages the community pages post to the application and relays those addressed to
// the menu page into it. Only a text of at most 64 KiB posted by a page of the community, which
// reads as a JSON object whose "to" is "menu_webview", is relayed; everything else is dropped.
class NativeAppInterface : public web::ScriptMessageHandler {
public:
    static constexpr const char* kName = "NativeAppInterface";
    static constexpr std::size_t kMaxMessageLength = 64 * 1024;

    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) override;
    std::weak_ptr<ui::WebView> menubarWebView;
    // The community's address: the pages that may post.
    std::string webHost;
};

// The web community: a 36-point menu page on top, the community pages below (one page screen
// at a time, shown by the page navigator), a loading cover over them and hidden views for form
// posts. It follows the account status and chooses the pages from it.
class WebSocialController : public ui::ViewController,
                            public web::PageNavigatorDelegate,
                            public web::WebViewDelegate {
public:
    static constexpr double kMenuHeight = 36;
    static constexpr double kRequestTimeout = 60;
    static constexpr const char* kNativeAppInterfaceName = "NativeAppInterface";
    static constexpr const char* kAccountTypeKey = "SocialAccountType";

    WebSocialController();
    ~WebSocialController() override;

    // ---- Set by the home screen ----
    std::string webHost;
    std::string authenticationToken;
    std::int64_t accountStatus = 0;
    bool canModerate = false;
    std::optional<nlohmann::json> openPageData;
    bool shouldShowFollowingOnboard = false;
    bool shouldShowGroupOnboard = false;
    bool shouldShowChatsOnboard = false;
    std::string skinNavBarTintColor;

    // ---- Session state ----
    bool hasAuthenticated = false;
    bool hasSwitchedAccount = false;
    bool hasLoggedOutNatively = false;
    std::string requestForPosting;
    bool hasLoggedInNatively = false;
    bool loggedInInactive = false;
    bool hasTransitionedFromInactiveToActive = false;
    bool shouldProcessChangeInAccountStatus = false;
    std::int64_t revisitAttemptCount = 0;
    bool didReceiveAuthenticationError = false;

    bool isUsingModeratorAccount() const;

    // ---- Made on first use ----
    std::shared_ptr<web::WebViewConfiguration> webViewConfiguration();
    std::shared_ptr<web::PageNavigator> session();
    std::shared_ptr<ui::WebView> menubarWebView();
    std::shared_ptr<ui::WebView> authenticationWebView();
    std::shared_ptr<ui::WebView> switchAccountWebView();
    std::shared_ptr<ui::WebView> postRequestWebView();
    std::shared_ptr<ui::View> contentView();
    std::shared_ptr<ui::View> loadingView();
    std::shared_ptr<ui::Label> loadingTitleLabel();
    std::shared_ptr<ui::ViewController> topViewController() const { return topViewController_; }
    const std::shared_ptr<NativeAppInterface>& nativeAppInterface() const { return nativeAppInterface_; }

    // ---- The screen ----
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void home();
    void showResponseAfterResendActivation(const std::string& result, const std::string& email);
    bool shouldAutorotate() const { return false; }
    unsigned supportedInterfaceOrientations() const { return 2; } // portrait

    void showLoadingView();
    void hideLoadingView();

    // ---- Status and page choice ----
    void accountStatusChanged(const foundation::Notification& notification);
    bool isWebSocialControllerVisible();
    void processChangeInAccountStatus();
    void updateUI();
    void reloadMenu();

    // ---- Pages ----
    // A page address: the web host, "/" and the path.
    std::string urlForPath(const std::string& path) const { return webHost + "/" + path; }
    static std::string urlByAddingInactiveToURL(const std::string& url);
    static std::string urlByAddingLoggedOutToURL(const std::string& url);
    static std::string urlByAddingShowOnboardingToURL(const std::string& url);
    // Whether `url` is a page of the community (its origin and under `webHost`).
    bool isCommunityURL(const std::string& url) const;
    // Makes a page screen for `url` and places it by the native action; an address outside the
    // community makes none.
    void presentVisitableForSession(const std::shared_ptr<web::PageNavigator>& session, const std::string& url,
                                    web::VisitAction action, bool animated, const std::string& nativeAction);
    void embedInContentView(const std::shared_ptr<ui::ViewController>& controller);
    // A link the navigator does not visit: an application action, a community page (pushed), or
    // another site's http(s) page (in the in-app browser, a form that sends with its method and
    // fields); other schemes do nothing.
    void handleOutsideLink(const std::shared_ptr<web::PageNavigator>& session, const std::string& url);
    void handleOutsideLink(const std::shared_ptr<web::PageNavigator>& session, const web::URLRequest& request);
    void showLogoutConfirmation(const std::string& title);
    // Closes the realtime connection of the page shown (the application is going away).
    void disconnectPusher();
    void clearChatsHighlight();
    void clearFollowingHighlight();
    void loadPostRequestPage(const std::shared_ptr<ui::WebView>& webView);
    // Opens the page a push message named (`openPageData`, used once): the site sends the
    // hidden post-request view on to the page, which is pushed over the community.
    void visitOpenPage();
    void showNoInternetAlert();
    void showServerErrorAlert(const std::string& title);
    // A page request: no cached copy, failing after the time-out.
    static web::URLRequest pageRequest(const std::string& url);

    // ---- Signing the session in, switching accounts ----
    void authenticateIfNeeded();
    void makeAuthenticatePostRequest(const std::string& redirectURL);
    void makeSwitchAccountPostRequest();
    web::NavigationPolicy handleRedirectFromAuthenticationWebView(const std::string& url);
    void handleAuthenticationError();
    void postRevisitLink();
    void resetRevisitAttemptCount() { revisitAttemptCount = 0; }

    // ---- Inviting friends from the contacts ----
    // One invitable contact.
    struct InviteEntry {
        std::string email, firstName, lastName;
        bool selected = true;
    };
    // Asks for the contacts when the user has not decided yet, then loads the post-request page.
    void inviteFriends();
    void showInviteFriends();
    // The post-request page has loaded: posts the contacts to the site's invitation page.
    void sendInviteFriendsRequest();
    // Every contact whose last address is usable, in the store's order; none without access.
    std::vector<InviteEntry> contactsForInviteFriends();
    static std::vector<contacts::Contact> retrieveContactsWithStore(const contacts::ContactStore& store);
    void makeInviteFriendsPostRequest(const std::vector<InviteEntry>& contacts);
    // The script that posts the entries' three lists to the invitation page.
    std::string inviteFriendsPostScript(const std::vector<InviteEntry>& contacts) const;

    // ---- The hidden views' reports ----
    web::NavigationPolicy decidePolicyForNavigation(web::WebView& view, const web::NavigationAction& action) override;
    void webViewDidReceiveServerRedirect(web::WebView& view, const std::string& url) override;
    void webViewDidFinishLoad(web::WebView& view) override;
    void webViewDidFailNavigation(web::WebView& view, const foundation::Error& error, web::LoadFailureKind kind) override;

    // ---- The navigator's reports ----
    void pageNavigatorDidLoadWebView(web::PageNavigator&) override;
    void pageNavigatorDidProposeVisit(web::PageNavigator&, const std::string& url, web::VisitAction) override;
    void pageNavigatorDidOpenExternalURL(web::PageNavigator&, const std::string& url) override;
    void pageNavigatorDidOpenExternalRequest(web::PageNavigator&, const web::URLRequest& request) override;
    void pageNavigatorRequestDidStart(web::PageNavigator&) override;
    void pageNavigatorRequestDidFinish(web::PageNavigator&) override;
    void pageNavigatorRequestDidFail(web::PageNavigator&, web::VisitableViewController&, const foundation::Error&) override;
    void pageNavigatorDidRender(web::PageNavigator&, web::VisitableViewController&) override;

private:
    std::shared_ptr<ui::WebView> makeWebView();
    void sendHighlight(const std::string& body);
    // A link tapped in the menu page: never followed there.
    web::NavigationPolicy decideMenuNavigation(const web::NavigationAction& action);
    void startAccountSwitch();
    void openInAppBrowser(const web::URLRequest& request);
    // Which hidden view an engine belongs to (none: another view's).
    bool isEngineOf(const web::WebView& engine, const std::shared_ptr<ui::WebView>& view) const;
    // The address the post-request page loads under.
    static std::string postRequestPageURL();
    // The sign-in failed: no session, the cover down, the menu still off, and another try the
    // next time the community comes on screen.
    void authenticationDidFail();
    // A sign-in is under way in the authentication view: its failures are the sign-in's.
    bool authenticating_ = false;
    // The contacts of the pending invitation went out: they are posted once, into our own page.
    bool invitationSent_ = false;

    std::shared_ptr<NativeAppInterface> nativeAppInterface_ = std::make_shared<NativeAppInterface>();
    std::shared_ptr<web::WebViewConfiguration> configuration_;
    std::shared_ptr<web::PageNavigator> session_;
    std::shared_ptr<ui::WebView> menubarWebView_, authenticationWebView_, switchAccountWebView_, postRequestWebView_;
    std::shared_ptr<ui::View> contentView_, loadingView_;
    std::shared_ptr<ui::Label> loadingTitleLabel_;
    std::shared_ptr<ui::ViewController> topViewController_;
    std::vector<foundation::ObserverToken> observers_;
};

// The navigation controller the community is presented in. A dismiss request while it presents
// nothing is ignored (pages' scripts and pickers send stray ones); Home is dismissed by the
// presenter and is not affected.
class WebSocialNavigationController : public ui::NavigationController {
public:
    using NavigationController::NavigationController;
    void dismissViewController(bool animated, std::function<void()> completion = {}) override;
};
