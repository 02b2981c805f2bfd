/*
 * Shows a community website inside native screens and keeps its session in step with the
 * application's account. Account notifications set accountStatus, and updateUI turns that into a
 * sign-in or a first page. Sign-in, account switching and form posts run in hidden web views: a
 * local page is loaded, a script posts from it, and the server's redirect is caught.
 * presentVisitableForSession then shows the target through the one navigator. Flags such as
 * hasAuthenticated and requestForPosting tell the callbacks which step is under way, so they have
 * to be set before the load they describe.
 */
#include "community/WebSocialController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>

#include "community/web/Reachability.h"
#include "community/web/WebSocialNotifications.h"
#include "community/web/WebSocialVisitableViewController.h"
#include "model/TtcCalls.h"
#include "online/MNAccountService.h"
#include "online/MNServiceConfiguration.h"
#include "platform/device/Device.h"
#include "platform/encoding/Percent.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/Label.h"
#include "platform/web/RootAddress.h"

namespace {

// The native action that makes presentVisitableForSession swap the embedded page; other values go
// through the navigation controller.
constexpr const char* kContentReplace = "content_replace";

// For "a.php?x=1#top" and the flag "inactive=1" the base is "a.php?x=1", which already has a
// query, so the result is "a.php?x=1&inactive=1#top". From "a.php" it is "a.php?inactive=1".
std::string addingFlag(const std::string& url, const std::string& flag) {
    // The flag goes into the query, before any fragment.
    const auto hash = url.find('#');
    std::string base = hash == std::string::npos ? url : url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    base += (base.find('?') == std::string::npos ? "?" : "&") + flag;
    return base + fragment;
}

// The path of an address: after the authority, before the query and the fragment.
std::string pathOf(const std::string& url) {
    const auto scheme = url.find("://");
    const auto start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (start == std::string::npos) return {};
    const auto end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The scheme as written, before the first ":" (empty when there is none).
std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    const std::string scheme = url.substr(0, colon);
    // The first colon may belong to something else: in "/page?t=1:2" the text before it holds a
    // slash, which no scheme may contain, so the result is empty.
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    return scheme;
}

// The host of an address "scheme://host/...", as written; empty without one.
std::string hostOf(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    const auto end = url.find_first_of("/?#", start + 3);
    return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

bool isWebScheme(const std::string& scheme) {
    // Schemes are case-insensitive, so "HTTPS" has to count as well. The cast to unsigned char
    // keeps tolower defined for bytes above 127.
    std::string lower;
    for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

std::string queryOf(const std::string& url) {
    const auto q = url.find('?');
    if (q == std::string::npos) return {};
    const auto hash = url.find('#', q);
    // The question mark itself is left out: "p.php?action=logout#x" gives "action=logout", the
    // form pageNavigatorRequestDidFinish compares with.
    return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

} // namespace

// ---- Life ----

WebSocialController::WebSocialController() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observers hold no reference: they end with the controller.
    observers_.push_back(center.addObserver(MNAccountStatusChangedNotification,
                                            [this](const foundation::Notification& n) { accountStatusChanged(n); }));
    // Going to the background gives the retry limit in handleAuthenticationError a fresh count.
    observers_.push_back(center.addObserver(ui::ApplicationDidEnterBackgroundNotification,
                                            [this](const foundation::Notification&) { resetRevisitAttemptCount(); }));
    // A page screen that resumes is a chance to apply a status change that came in while the
    // community was not visible.
    observers_.push_back(center.addObserver(MNWebSocialVisitableViewControllerDidResumeNotification,
                                            [this](const foundation::Notification&) { processChangeInAccountStatus(); }));
}

WebSocialController::~WebSocialController() {
    observers_.clear();
    // The web views hold their delegates weakly; the navigator's own handler goes with it.
    if (session_) session_->setDelegate({});
}

bool WebSocialController::isUsingModeratorAccount() const {
    // The stored choice counts only while canModerate is true, so a moderator setting left from an
    // earlier account has no effect for one that may not moderate.
    return canModerate && foundation::UserDefaults::standard().integerForKey(kAccountTypeKey) ==
                              static_cast<long>(SocialAccountType::moderator);
}

// ---- Made on first use ----

std::shared_ptr<web::WebViewConfiguration> WebSocialController::webViewConfiguration() {
    // One configuration serves the navigator and the views from makeWebView, so the script handler
    // and the user agent suffix are set up once and hold for them all.
    if (!configuration_) {
        configuration_ = std::make_shared<web::WebViewConfiguration>();
        configuration_->addScriptMessageHandler(NativeAppInterface::kName, nativeAppInterface_);
        configuration_->applicationNameForUserAgent = "iOSMenoliaApp/" + device::ApplicationInfo::main().shortVersion();
    }
    return configuration_;
}

std::shared_ptr<web::PageNavigator> WebSocialController::session() {
    if (!session_) {
        session_ = web::PageNavigator::make(webViewConfiguration(), webHost);
        // shared_from_this needs a shared_ptr that already owns the controller, so session() must
        // not be called from the constructor. The cast is there because it yields the view
        // controller base, not the delegate interface.
        session_->setDelegate(std::dynamic_pointer_cast<web::PageNavigatorDelegate>(shared_from_this()));
        // The navigator's page loads get the same cache headers and timeout as the menu's own
        // load.
        session_->setRequestMaker(&WebSocialController::pageRequest);
    }
    return session_;
}

std::shared_ptr<ui::WebView> WebSocialController::makeWebView() {
    auto view = std::make_shared<ui::WebView>(ui::Rect{0, 0, 0, 0});
    view->setConfiguration(webViewConfiguration());
    view->setDelegate(std::dynamic_pointer_cast<web::WebViewDelegate>(shared_from_this()));
    return view;
}

std::shared_ptr<ui::WebView> WebSocialController::menubarWebView() {
    if (!menubarWebView_) {
        // Made outside the shared configuration: the menu page posts nothing to the application.
        menubarWebView_ = std::make_shared<ui::WebView>(ui::Rect{0, 0, 0, 0});
        menubarWebView_->setScrollEnabled(false);
        menubarWebView_->setBounces(false);
        menubarWebView_->setUserInteractionEnabled(false);
        // Its link taps are the menu's (they open pages below it, or switch accounts).
        menubarWebView_->setDelegate(std::dynamic_pointer_cast<web::WebViewDelegate>(shared_from_this()));
    }
    return menubarWebView_;
}

std::shared_ptr<ui::WebView> WebSocialController::authenticationWebView() {
    if (!authenticationWebView_) authenticationWebView_ = makeWebView();
    return authenticationWebView_;
}
std::shared_ptr<ui::WebView> WebSocialController::switchAccountWebView() {
    if (!switchAccountWebView_) switchAccountWebView_ = makeWebView();
    return switchAccountWebView_;
}
std::shared_ptr<ui::WebView> WebSocialController::postRequestWebView() {
    if (!postRequestWebView_) postRequestWebView_ = makeWebView();
    return postRequestWebView_;
}

std::shared_ptr<ui::View> WebSocialController::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 0, 0});
        contentView_->setBackgroundColor(gfx::Color::whiteColor());
    }
    return contentView_;
}

std::shared_ptr<ui::Label> WebSocialController::loadingTitleLabel() {
    if (!loadingTitleLabel_) {
        loadingTitleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 0});
        loadingTitleLabel_->setBackgroundColor(gfx::Color::whiteColor());
        loadingTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
        loadingTitleLabel_->setFont(ui::Font::boldSystemFont(17));
    }
    return loadingTitleLabel_;
}

std::shared_ptr<ui::View> WebSocialController::loadingView() {
    if (!loadingView_) {
        loadingView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 0, 0});
        loadingView_->setBackgroundColor(gfx::Color::whiteColor());
        auto spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        spinner->startAnimating();
        // The spinner has to stay the first subview: viewDidLayoutSubviews finds it by its
        // position, not by a member.
        loadingView_->addSubview(spinner);
        loadingView_->addSubview(loadingTitleLabel());
    }
    return loadingView_;
}

// ---- The screen ----

void WebSocialController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    root->setBackgroundColor(gfx::Color::whiteColor());
    // Later ones lie on top.
    root->addSubview(contentView());
    root->addSubview(menubarWebView());
    // This view and the next two keep the zero frame they were made with; viewDidLayoutSubviews
    // places the menu, the content and the cover.
    root->addSubview(switchAccountWebView());
    root->addSubview(postRequestWebView());
    root->addSubview(authenticationWebView());
    root->addSubview(loadingView());
    setView(root);
}

void WebSocialController::viewDidLoad() {
    setTitle(foundation::Localized("Social"));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(foundation::Localized("Home"), ui::BarButtonItemStyle::Plain, this, &WebSocialController::home));
    // The bridge needs both values before it relays anything: with an empty webHost, or without a
    // living menu view, it drops the messages of the pages.
    nativeAppInterface_->menubarWebView = menubarWebView();
    nativeAppInterface_->webHost = webHost;
    // The cover goes up before updateUI, which takes it down at once when it goes straight to
    // following.php. The other way round it would stay up until that page had loaded.
    showLoadingView();
    updateUI();
}

void WebSocialController::viewDidLayoutSubviews() {
    // The menu under the bars, the content down to the bottom edge, the cover over the content.
    const ui::Rect bounds = view()->bounds();
    const double top = topLayoutGuideLength();
    menubarWebView_->setFrame({0, top, bounds.width, kMenuHeight});
    // The maximum keeps the height from turning negative when the view is shorter than the bars
    // and the menu together.
    const ui::Rect content{0, top + kMenuHeight, bounds.width, std::max(0.0, bounds.height - top - kMenuHeight)};
    contentView_->setFrame(content);
    loadingView_->setFrame(content);
    // Spinner centred, the title 10 points above it.
    auto subviews = loadingView_->subviews();
    if (!subviews.empty()) {
        auto& spinner = subviews.front();
        // A spinner without a height yet counts as 20 points. With 500 points of content it then
        // starts at 240, and the 21-point title starts at 240 - 10 - 21 = 209 and ends at 230.
        const double h = spinner->frame().height > 0 ? spinner->frame().height : 20;
        spinner->setFrame({0, (content.height - h) / 2, content.width, h});
        loadingTitleLabel_->setFrame({0, (content.height - h) / 2 - 10 - 21, content.width, 21});
    }
    // The page lies inside contentView, so its origin is zero and only the size is taken over. A
    // page whose view is not loaded is left alone.
    if (topViewController_ && topViewController_->isViewLoaded())
        topViewController_->view()->setFrame({0, 0, content.width, content.height});
}

void WebSocialController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Catches up on a status change that arrived while something else was on screen; without a
    // pending change it does nothing.
    processChangeInAccountStatus();
}

void WebSocialController::showLoadingView() {
    loadingTitleLabel()->setText("");
    loadingView()->setHidden(false);
}

void WebSocialController::hideLoadingView() { loadingView()->setHidden(true); }

void WebSocialController::home() {
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
    // The presenter carries the dismissal out: the navigation controller ignores stray requests.
    ui::ViewController* own = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    if (auto* presenter = own->presentingViewController()) presenter->dismissViewController(true);
}

void WebSocialController::showResponseAfterResendActivation(const std::string& result, const std::string& email) {
    std::string title, message;
    // A result other than the two named here counts as success and leaves the title empty.
    if (result == "result_no_internet") {
        title = "Error";
        message = "No internet connection.";
    } else if (result == "result_error") {
        title = "Error";
        message = "This email does not have an account associated with it.";
    } else {
        message = foundation::Localized("Please check your email %@ for the activation link.");
        // The placeholder is replaced by hand, and the check leaves a translation without it as it
        // stands instead of calling replace with an invalid position.
        if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, email);
    }
    auto alert = std::make_shared<ui::AlertController>(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction({"OK", ui::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

// ---- Status and page choice ----

void WebSocialController::accountStatusChanged(const foundation::Notification& notification) {
    // A notification without a whole-number status from 0 to 7 is dropped before anything changes,
    // so the previous account state stays complete.
    const auto& info = notification.userInfo.json();
    if (!info.is_object()) return;
    const auto found = info.find("accountStatus");
    if (found == info.end() || !found->is_number_integer()) return;
    const std::int64_t status = found->get<std::int64_t>();
    if (status < 0 || status > 7) return;

    // The old token goes with each accepted status. Only status 2 stores a new one, and that is
    // empty when the notification carries no text under loginToken.
    authenticationToken.clear();
    switch (status) {
    case 0:
    case 3:
    case 4:
        // These statuses take back the moderator right and reset the stored account type, so a
        // choice made under one account does not pass to the next. Clearing hasAuthenticated lets
        // a later status 2 sign in again.
        canModerate = false;
        foundation::UserDefaults::standard().setInteger(kAccountTypeKey, static_cast<long>(SocialAccountType::user));
        hasAuthenticated = false;
        break;
    case 1:
        hasAuthenticated = false;
        break;
    case 2: {
        // hasAuthenticated is deliberately not touched in this case: when status 2 is reported
        // again during a signed-in session, updateUI returns early instead of signing in a second
        // time.
        const auto token = info.find("loginToken");
        authenticationToken = token != info.end() && token->is_string() ? token->get<std::string>() : "";
        const auto moderate = info.find("canModerate");
        canModerate = moderate != info.end() && moderate->is_boolean() && moderate->get<bool>();
        // updateUI sets loggedInInactive under status 3. Reaching status 2 after that means the
        // account has become active, and the new flag makes the sign-in redirect lead to the start
        // page.
        if (loggedInInactive) {
            loggedInInactive = false;
            hasTransitionedFromInactiveToActive = true;
        }
        break;
    }
    default:
        break;
    }
    // Stored before updateUI runs, since that decides by it. When the community is not on screen
    // the update is put off until viewDidAppear or until a page screen resumes.
    accountStatus = status;
    if (isWebSocialControllerVisible()) {
        updateUI();
        shouldProcessChangeInAccountStatus = false;
    } else {
        shouldProcessChangeInAccountStatus = true;
    }
}

bool WebSocialController::isWebSocialControllerVisible() {
    auto* nav = navigationController();
    if (!nav) return false;
    // What the user sees: something presented over the navigation controller hides the pages.
    ui::ViewController* visible = nav->presentedViewController() ? nav->presentedViewController() : nav->topViewController();
    if (!visible) return false;
    return dynamic_cast<WebSocialController*>(visible) || dynamic_cast<WebSocialVisitableViewController*>(visible);
}

void WebSocialController::processChangeInAccountStatus() {
    if (!shouldProcessChangeInAccountStatus) return;
    updateUI();
    shouldProcessChangeInAccountStatus = false;
}

void WebSocialController::updateUI() {
    // Nothing is lost by returning here: viewDidLoad calls updateUI itself, and the status is
    // already stored by then.
    if (!isViewLoaded()) return;
    if (accountStatus == 1) return;
    if (accountStatus == 2 && hasAuthenticated) return;
    if (accountStatus == 2) {
        menubarWebView()->setUserInteractionEnabled(false);
        authenticating_ = true;
        // The sign-in goes on in webViewDidFinishLoad, which posts the token once the local page
        // is ready. The redirect that answers it shows the first page and unlocks the menu, which
        // stays locked until then.
        loadPostRequestPage(authenticationWebView());
        return;
    }
    if (accountStatus == 0 && hasLoggedOutNatively) {
        // Cleared before the visit, or the logout would repeat: when the logout page has loaded,
        // pageNavigatorRequestDidFinish sets status 0 and calls updateUI again. With the flag down
        // that second call goes on to the logged-out start page.
        hasLoggedOutNatively = false;
        presentVisitableForSession(session(), urlForPath("login.php?action=logout"), web::VisitAction::Replace, false,
                                   kContentReplace);
        return;
    }
    reloadMenu();
    menubarWebView()->setUserInteractionEnabled(true);
    hideLoadingView();
    // A log-in the user began but did not complete must not decide where a later sign-in leads.
    hasLoggedInNatively = false;
    std::string url = urlForPath("following.php");
    if (accountStatus == 3) {
        loggedInInactive = true;
        url = urlByAddingInactiveToURL(url);
    } else {
        url = urlByAddingLoggedOutToURL(url);
    }
    presentVisitableForSession(session(), url, web::VisitAction::Replace, false, kContentReplace);
}

void WebSocialController::reloadMenu() {
    // A user who may moderate gets "menu.php?can_moderate=1&color=" followed by the skin's colour;
    // with the moderator account in use, "for_moderator=1" stands in place of "can_moderate=1".
    // The site learns both the account type and the colour from this query.
    std::string path = isUsingModeratorAccount() ? "menu.php?for_moderator=1"
                                                 : std::string("menu.php?can_moderate=") + (canModerate ? "1" : "0");
    path += path.find('?') != std::string::npos ? "&color=" : "?color=";
    path += skinNavBarTintColor;
    menubarWebView()->loadRequest(pageRequest(urlForPath(path)));
}

// ---- Pages ----

web::URLRequest WebSocialController::pageRequest(const std::string& url) {
    web::URLRequest request(url);
    request.headers["Cache-Control"] = "no-cache";
    request.headers["Pragma"] = "no-cache";
    request.timeoutInterval = kRequestTimeout;
    return request;
}

std::string WebSocialController::urlByAddingInactiveToURL(const std::string& url) { return addingFlag(url, "inactive=1"); }
std::string WebSocialController::urlByAddingLoggedOutToURL(const std::string& url) {
    return addingFlag(url, "logged_out=1");
}
std::string WebSocialController::urlByAddingShowOnboardingToURL(const std::string& url) {
    return addingFlag(url, "show_onboarding=1");
}

bool WebSocialController::isCommunityURL(const std::string& url) const { return web::isUnderRoot(url, webHost); }

// Shows a page in one of two ways. With kContentReplace the new screen takes the place of the
// embedded one in contentView. Otherwise the navigation controller pushes it, and for Replace it
// first pops back to this controller, so that a single page lies above it. The visit starts last,
// when the screen has been placed.
void WebSocialController::presentVisitableForSession(const std::shared_ptr<web::PageNavigator>& navigator,
                                                     const std::string& url, web::VisitAction action, bool animated,
                                                     const std::string& nativeAction) {
    // Pages stay in the community.
    if (!navigator || !web::isUnderRoot(url, navigator->root())) return;
    auto screen = std::make_shared<WebSocialVisitableViewController>(url);
    // Both values are handed over before the screen is placed, because placing it can load its
    // view.
    screen->setAccountStatus(static_cast<std::uint64_t>(accountStatus));
    screen->setHasAuthenticated(hasAuthenticated);
    if (nativeAction == kContentReplace) {
        if (auto old = topViewController_) {
            // The old screen is taken out in containment order: it is told that its parent is
            // going, its view is removed between the appearance calls, and only then does it leave
            // the parent. Without a loaded view there is nothing to take off the screen.
            old->willMoveToParentViewController(nullptr);
            if (old->isViewLoaded()) {
                // By its own state: it may be on screen, or still appearing with the community.
                const auto state = old->appearanceState();
                const bool shown = state == ui::AppearanceState::Appeared || state == ui::AppearanceState::Appearing;
                if (shown) old->beginAppearanceTransition(false, false);
                old->view()->removeFromSuperview();
                if (shown) old->endAppearanceTransition();
            }
            old->removeFromParentViewController();
        }
        topViewController_ = screen;
        embedInContentView(screen);
    } else if (auto* nav = navigationController()) {
        if (action == web::VisitAction::Advance) {
            nav->pushViewController(screen, animated);
        } else if (action == web::VisitAction::Replace) {
            // Neither step is animated, so the pop and the push look like one change of page.
            nav->popToViewController(this, false);
            nav->pushViewController(screen, false);
        }
    }
    navigator->visit(screen);
}

void WebSocialController::embedInContentView(const std::shared_ptr<ui::ViewController>& controller) {
    addChildViewController(controller);
    const ui::Rect area = contentView()->bounds();
    controller->view()->setFrame({0, 0, area.width, area.height});
    controller->view()->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    // A screen placed while the community is on screen appears now; one placed while it is
    // appearing starts now and completes with it (a sign-in can finish during the presentation);
    // otherwise it appears with the community.
    const auto state = appearanceState();
    if (state == ui::AppearanceState::Appeared || state == ui::AppearanceState::Appearing)
        controller->beginAppearanceTransition(true, false);
    contentView()->addSubview(controller->view());
    if (state == ui::AppearanceState::Appeared) controller->endAppearanceTransition();
    controller->didMoveToParentViewController(this);
}

// Gives the folder, not the file: loadPostRequestPage hands the page over as text with this folder
// as its base, and the callbacks recognise the local page by comparing its address with this one.
// Appending an empty path adds the closing slash, without which the comparison could fail.
std::string WebSocialController::postRequestPageURL() { return web::fileURLForPath(foundation::Folders::resources() / ""); }

void WebSocialController::loadPostRequestPage(const std::shared_ptr<ui::WebView>& webView) {
    const auto page = foundation::Folders::resources() / "PostRequestJS.html";
    std::ifstream in(page, std::ios::binary);
    std::ostringstream text;
    // The page is read anew for each request, so the view starts from a fresh document and not
    // from the answer to an earlier post.
    text << in.rdbuf();
    webView->loadHTMLString(text.str(), page.parent_path());
}

void WebSocialController::showNoInternetAlert() {
    auto alert = std::make_shared<ui::AlertController>("Error", "No internet connection.", ui::AlertControllerStyle::Alert);
    alert->addAction({"OK", ui::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

void WebSocialController::showServerErrorAlert(const std::string& title) {
    auto alert = std::make_shared<ui::AlertController>(title, MNServiceConfiguration::installedOrProduction()->statusPageSentence(),
                                                       ui::AlertControllerStyle::Alert);
    alert->addAction({"OK", ui::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

void WebSocialController::sendHighlight(const std::string& body) {
    // The message a page would post to the menu, relayed the same way.
    if (!menubarWebView_) return;
    // The object has the shape NativeAppInterface accepts from pages, with "to" naming the menu
    // and "body" the instruction, so the menu page needs just one way of reading messages.
    const nlohmann::json message = {{"to", "menu_webview"}, {"body", body}};
    menubarWebView_->evaluateJavaScript("postMessage(" + foundation::jsonForReaders(message, 2) + ")", {});
}

void WebSocialController::clearChatsHighlight() { sendHighlight("remove_highlight_chat_tab"); }
void WebSocialController::clearFollowingHighlight() { sendHighlight("remove_highlight_following_tab"); }

void WebSocialController::disconnectPusher() {
    // Uses the member and not session(): a request to disconnect must not create a navigator.
    if (session_) session_->webView()->evaluateJavaScript("disconnectPusher()", {});
}

// ---- Links ----

void WebSocialController::handleOutsideLink(const std::shared_ptr<web::PageNavigator>& navigator, const std::string& url) {
    handleOutsideLink(navigator, web::URLRequest(url));
}

// The tests go from the particular to the general. A menolia address is an instruction and ends
// here, even with an unknown action. A community address becomes a native page, and what is left
// goes to the in-app browser if its scheme is http or https.
void WebSocialController::handleOutsideLink(const std::shared_ptr<web::PageNavigator>& navigator, const web::URLRequest& request) {
    const std::string& url = request.url;
    const std::string scheme = schemeOf(url);
    if (scheme == "menolia") {
        const std::string action = hostOf(url);
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Used by the three onboarding actions: the page is shown again by its plain address,
        // which no longer carries the show_onboarding flag.
        const auto showInstead = [&](const std::string& path) {
            presentVisitableForSession(navigator, urlForPath(path), web::VisitAction::Replace, false, kContentReplace);
        };
        if (action == "login_in") {
            // Tells handleRedirectFromAuthenticationWebView that the coming sign-in was started
            // from here, so it opens the start page and not the address the server names. The
            // sign-up and other-account actions set it for the same reason.
            hasLoggedInNatively = true;
            center.post(MNWebSocialOpenLoginNotification);
        } else if (action == "sign_up") {
            hasLoggedInNatively = true;
            center.post(MNWebSocialOpenSignupNotification);
        } else if (action == "login_in_or_sign_up") {
            hasLoggedInNatively = true;
            center.post(MNWebSocialOpenLoginSignupNotification);
        } else if (action == "resend_activation") {
            center.post(MNWebSocialOpenResendActivationNotification);
        } else if (action == "login_with_different_account") {
            hasLoggedInNatively = true;
            center.post(MNWebSocialOpenDifferentAccountNotification);
        } else if (action == "logout") {
            showLogoutConfirmation("");
        } else if (action == "hide_following_onboarding") {
            shouldShowFollowingOnboard = false;
            center.post(MNWebSocialHideFollowingOnboardingNotification);
            showInstead("following.php");
        } else if (action == "hide_groups_onboarding") {
            shouldShowGroupOnboard = false;
            center.post(MNWebSocialHideGroupsOnboardingNotification);
            showInstead("group_menu.php");
        } else if (action == "hide_chats_onboarding") {
            shouldShowChatsOnboard = false;
            center.post(MNWebSocialHideChatsOnboardingNotification);
            showInstead("chats.php");
        } else if (action == "invite_friends") {
            inviteFriends();
        } else if (action == "open_push_settings") {
            ui::Application::shared().openURL(ui::Application::OpenSettingsURLString);
        }
        return;
    }
    // A community page by its origin, not by the text it begins with.
    if (isCommunityURL(url)) {
        presentVisitableForSession(navigator, url, web::VisitAction::Advance, true, "");
        return;
    }
    // The in-app browser shows web pages only.
    if (!isWebScheme(scheme)) return;
    // The files a form attaches cannot be passed on to the browser: it is not sent without them.
    if (request.formHasFiles) {
        auto alert = std::make_shared<ui::AlertController>(
            "Form Not Sent", "This form attaches a file, which cannot be passed on to " + web::siteHost(url) + ". Nothing was sent.",
            ui::AlertControllerStyle::Alert);
        alert->addAction({"OK", ui::AlertActionStyle::Default, {}});
        presentViewController(alert, true);
        return;
    }
    openInAppBrowser(request);
}

void WebSocialController::openInAppBrowser(const web::URLRequest& request) {
    // The whole request is passed on, not just its address, so a form post keeps its method and
    // body if it has them.
    auto browser = std::make_shared<ui::InAppBrowserViewController>(request);
    if (auto* nav = navigationController()) browser->setPreferredBarTintColor(nav->navigationBar().barTintColor());
    presentViewController(browser, true);
}

void WebSocialController::showLogoutConfirmation(const std::string& title) {
    auto alert = std::make_shared<ui::AlertController>(title, "Logging out of your account will disable online backups and TTC Mode.",
                                                       ui::AlertControllerStyle::Alert);
    alert->addAction({"Cancel", ui::AlertActionStyle::Cancel, {}});
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->addAction({"Logout", ui::AlertActionStyle::Default, [weak] {
                          auto self = std::dynamic_pointer_cast<WebSocialController>(weak.lock());
                          if (!self) return;
                          // Set before the notification is posted, because its receiver may log
                          // out at once. That leads through accountStatusChanged to updateUI,
                          // which reads this flag to decide on the site's logout page.
                          self->hasLoggedOutNatively = true;
                          foundation::NotificationCenter::defaultCenter().post(MNWebSocialPerformLogoutNotification);
                      }});
    presentViewController(alert, true);
}

// Begins a chain of callbacks. The end of the load makes webViewDidFinishLoad post the switch
// request, and the redirect that answers it shows the new page, lifts the cover and unlocks the
// menu. The account type has to be stored before this runs, since both the menu address and the
// request are built from it.
void WebSocialController::startAccountSwitch() {
    reloadMenu();
    hasSwitchedAccount = false;
    showLoadingView();
    loadPostRequestPage(switchAccountWebView());
}

web::NavigationPolicy WebSocialController::decideMenuNavigation(const web::NavigationAction& action) {
    const std::string& url = action.request.url;
    if (action.type != web::NavigationType::LinkActivated) {
        // The menu's own loads; nothing takes it out of the community.
        return url.empty() || isCommunityURL(url) ? web::NavigationPolicy::Allow : web::NavigationPolicy::Cancel;
    }
    // From here on each path returns Cancel: a tapped link is never followed in the menu view
    // itself, so the menu stays in place while the target opens below it or in the browser.
    const std::string scheme = schemeOf(url);
    if (scheme == "menolia") {
        const std::string host = hostOf(url);
        auto& defaults = foundation::UserDefaults::standard();
        if (host == "switch_to_moderator_account")
            defaults.setInteger(kAccountTypeKey, static_cast<long>(SocialAccountType::moderator));
        else if (host == "switch_to_user_account")
            defaults.setInteger(kAccountTypeKey, static_cast<long>(SocialAccountType::user));
        startAccountSwitch();
        return web::NavigationPolicy::Cancel;
    }
    if (!isCommunityURL(url)) {
        if (isWebScheme(scheme)) openInAppBrowser(web::URLRequest(url));
        return web::NavigationPolicy::Cancel;
    }
    const std::string path = pathOf(url);
    std::string target = url;
    const bool active = accountStatus == 2, inactive = accountStatus == 3;
    // An active account whose onboarding is still due gets "following.php?show_onboarding=1", an
    // inactive one "following.php?inactive=1", and the remaining statuses
    // "following.php?logged_out=1". group_menu.php differs: it gets the onboarding flag for an
    // active account and is otherwise left unchanged.
    const auto flagged = [&](bool onboard) {
        if (active) return onboard ? urlByAddingShowOnboardingToURL(url) : url;
        return inactive ? urlByAddingInactiveToURL(url) : urlByAddingLoggedOutToURL(url);
    };
    if (endsWith(path, "/following.php")) target = flagged(shouldShowFollowingOnboard);
    else if (endsWith(path, "/chats.php")) target = flagged(shouldShowChatsOnboard);
    else if (endsWith(path, "/group_menu.php")) target = active && shouldShowGroupOnboard ? urlByAddingShowOnboardingToURL(url) : url;
    else if (endsWith(path, "/more_menu.php")) target = flagged(false);
    presentVisitableForSession(session(), target, web::VisitAction::Replace, false, kContentReplace);
    return web::NavigationPolicy::Cancel;
}

// ---- The navigator's reports ----

void WebSocialController::pageNavigatorDidProposeVisit(web::PageNavigator& navigator, const std::string& url,
                                                       web::VisitAction action) {
    // The navigator merely proposes; the visit happens because presentVisitableForSession makes a
    // screen and calls visit on it. session() supplies the shared pointer which that method takes,
    // where the callback has just a reference.
    presentVisitableForSession(session(), url, action, true, "");
}

void WebSocialController::pageNavigatorDidOpenExternalURL(web::PageNavigator& navigator, const std::string& url) {
    handleOutsideLink(session(), url);
}

void WebSocialController::pageNavigatorDidOpenExternalRequest(web::PageNavigator&, const web::URLRequest& request) {
    handleOutsideLink(session(), request);
}

void WebSocialController::pageNavigatorRequestDidStart(web::PageNavigator&) {
    ui::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void WebSocialController::pageNavigatorRequestDidFinish(web::PageNavigator& navigator) {
    auto webView = navigator.webView();
    // Switches off the menu WebKit shows on a long press. It is a style of the document, so it has
    // to be set again after each load.
    webView->evaluateJavaScript("document.body.style.webkitTouchCallout='none';", {});
    ui::Application::shared().setNetworkActivityIndicatorVisible(false);
    hideLoadingView();
    const std::string url = webView->url();
    if (url.empty()) return;
    if (queryOf(url) == "action=logout") {
        // Set here without waiting for a notification, so a logout made on the website itself also
        // leads to the logged-out pages.
        accountStatus = 0;
        updateUI();
    } else if (url.find("following") != std::string::npos) {
        // The page just opened no longer needs its mark in the menu; the chat pages below are
        // treated alike.
        clearFollowingHighlight();
    } else if (url.find("chat") != std::string::npos) {
        clearChatsHighlight();
    }
}

void WebSocialController::pageNavigatorRequestDidFail(web::PageNavigator&, web::VisitableViewController& visitable,
                                                      const foundation::Error& error) {
    if (error.domain != web::PageNavigatorErrorDomain) return;
    // A failure while the device is online points to the server, so the text about its status page
    // is shown; offline, the user is told about the connection instead.
    if (error.code == web::PageNavigatorErrorNetworkFailure) {
        if (!Reachability::isConnectedToNetwork()) showNoInternetAlert();
        else showServerErrorAlert("Network Error");
        return;
    }
    if (error.code != web::PageNavigatorErrorHTTPFailure) return;
    const nlohmann::json& code = error.userInfo["statusCode"];
    // A status that is not a whole number becomes 0 and, with a connection, is shown as "Error 0".
    const long status = code.is_number_integer() ? code.get<long>() : 0;
    if (status == 404) {
        showServerErrorAlert("Page Not Found Error");
    } else if (status == 401) {
        // The page begins to observe before the error is handled, because
        // handleAuthenticationError may post the revisit notification at once, and an observer
        // added later would miss it.
        if (auto* page = dynamic_cast<WebSocialVisitableViewController*>(&visitable)) page->addRevisitObserver();
        didReceiveAuthenticationError = true;
        // Before the sign-in has gone out the error waits for its redirect.
        if (hasAuthenticated) handleAuthenticationError();
    } else if (!Reachability::isConnectedToNetwork()) {
        showNoInternetAlert();
    } else {
        showServerErrorAlert("Error " + std::to_string(status));
    }
}

void WebSocialController::pageNavigatorDidRender(web::PageNavigator&, web::VisitableViewController&) {}

void WebSocialController::pageNavigatorDidLoadWebView(web::PageNavigator& navigator) {
    // The navigator already decides its view's navigations; no link previews on the pages.
    navigator.webView()->engine()->setContextMenuEnabled(false);
}

// ---- Signing the session in, switching accounts ----

namespace {

// An id of the open page data: a JSON integer, or a number without a fraction, in the signed
// 64-bit range.
std::optional<std::int64_t> openPageId(const nlohmann::json& data, const char* key) {
    const auto found = data.find(key);
    if (found == data.end()) return std::nullopt;
    // In this library is_number_integer is also true for unsigned values, so they are excluded
    // here and checked separately below. There a value above 2^63 - 1 is refused, where a plain
    // conversion would turn it negative.
    if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_float()) {
        // Here 7.0 gives 7, while 7.5, infinity and 1e19 give none. The lower limit, minus 2^63,
        // is itself accepted, because it fits the signed type.
        const double value = found->get<double>();
        // 2^63 itself is out of range; every double below it in magnitude converts exactly.
        if (!std::isfinite(value) || std::trunc(value) != value || value < -9223372036854775808.0 ||
            value >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

// The query of the open-page request; none when an id the type needs is missing or no id.
std::optional<std::string> openPageQuery(const nlohmann::json& data, const std::string& type) {
    // Lists the ids each type needs; they enter the query in this order. A new type needs just a
    // new row.
    static const std::vector<std::pair<std::string, std::vector<const char*>>> kTypes = {
        {"post", {"post_id"}},
        {"post_conversation", {"post_id", "conversation_id"}},
        {"post_answer", {"post_id", "answer_id"}},
        {"post_comment", {"post_id", "comment_id"}},
        {"post_answer_conversation", {"post_id", "answer_id", "conversation_id"}},
        {"post_comment_conversation", {"post_id", "comment_id", "conversation_id"}},
        {"profile", {"user_id"}},
    };
    for (const auto& [name, keys] : kTypes) {
        if (name != type) continue;
        std::string query = "type=" + type;
        for (const char* key : keys) {
            const auto id = openPageId(data, key);
            if (!id) return std::nullopt;
            // For "post_answer" with the ids 12 and 5 the query becomes
            // "type=post_answer&post_id=12&answer_id=5". The ids are written from integers, so
            // nothing but digits and a sign can enter the address through them.
            query += std::string("&") + key + "=" + std::to_string(*id);
        }
        return query;
    }
    // Another type: the site decides what an empty query shows.
    return std::string();
}

} // namespace

void WebSocialController::visitOpenPage() {
    if (!openPageData) return;
    // The data is used once, whatever follows.
    const nlohmann::json data = std::move(*openPageData);
    openPageData.reset();
    if (!data.is_object()) return;
    const auto type = data.find("type");
    if (type == data.end() || !type->is_string()) return;
    const auto query = openPageQuery(data, type->get<std::string>());
    if (!query) return;
    // Set before the load starts, because decidePolicyForNavigation reads it to let open_page.php
    // through and to turn the address that follows into a pushed page.
    requestForPosting = "open_page";
    // A plain request: the cache as usual, a minute to answer.
    web::URLRequest request(urlForPath("open_page.php?" + *query));
    request.timeoutInterval = kRequestTimeout;
    postRequestWebView()->loadRequest(request);
}

void WebSocialController::authenticateIfNeeded() {
    // The authentication view can finish more than one load, and this keeps the token from being
    // posted twice. The flag means that the form has been sent, not that it was accepted:
    // authenticationDidFail clears it again, which allows a new attempt.
    if (hasAuthenticated) return;
    makeAuthenticatePostRequest(urlForPath(isUsingModeratorAccount() ? "abuse_report.php" : "following.php"));
    hasAuthenticated = true;
    authenticating_ = true;
}

void WebSocialController::makeAuthenticatePostRequest(const std::string& redirectURL) {
    // Every value is a script string literal: the token comes from the server and the host
    // from the settings, and neither may end the literal.
    const std::string script = "post(" + TtcCalls::ScriptJSON(urlForPath("authenticate.php")) +
                               ", {authentication_token: " + TtcCalls::ScriptJSON(authenticationToken) +
                               ", redirect_url: " + TtcCalls::ScriptJSON(redirectURL) +
                               ", for_moderator: " + TtcCalls::ScriptJSON(isUsingModeratorAccount() ? "1" : "0") + "});";
    authenticationWebView()->evaluateJavaScript(script, {});
}

void WebSocialController::makeSwitchAccountPostRequest() {
    // No fields are posted here: the account type, already stored by decideMenuNavigation, travels
    // in the query, 1 for the moderator and 0 for the user.
    const std::string address =
        urlForPath(std::string("switch_account.php?for_moderator=") + (isUsingModeratorAccount() ? "1" : "0"));
    switchAccountWebView()->evaluateJavaScript("post(" + TtcCalls::ScriptJSON(address) + ");", {});
}

web::NavigationPolicy WebSocialController::handleRedirectFromAuthenticationWebView(const std::string& url) {
    if (url.empty()) return web::NavigationPolicy::Allow;
    // The form's own target has to go through, or the token would never reach the server. The next
    // address is the server's answer, and coming to it means that the sign-in is over.
    if (endsWith(pathOf(url), "authenticate.php")) return web::NavigationPolicy::Allow;
    authenticating_ = false;
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialHasAuthenticated);
    hideLoadingView();
    menubarWebView()->setUserInteractionEnabled(true);
    if (hasLoggedInNatively || hasTransitionedFromInactiveToActive) {
        // Back from the application's own log-in: the start page, whatever the server named.
        hasLoggedInNatively = false;
        hasTransitionedFromInactiveToActive = false;
        reloadMenu();
        std::string target = urlForPath("following.php");
        if (shouldShowFollowingOnboard) target = urlByAddingShowOnboardingToURL(target);
        session()->reload();
        presentVisitableForSession(session(), target, web::VisitAction::Replace, false, kContentReplace);
    } else if (!topViewController_) {
        // No page is embedded yet, so the address named by the server becomes the first one. The
        // open-page request comes after it, so that its page is pushed above the content and not
        // replaced by it.
        reloadMenu();
        std::string target = url;
        if (endsWith(pathOf(url), "/following.php") && shouldShowFollowingOnboard)
            target = urlByAddingShowOnboardingToURL(target);
        presentVisitableForSession(session(), target, web::VisitAction::Replace, false, kContentReplace);
        visitOpenPage();
    } else if (didReceiveAuthenticationError) {
        // A page was refused with 401 before the sign-in had gone out; now that the session exists
        // it is tried again. When none of the three cases applies, the page on screen simply
        // stays.
        handleAuthenticationError();
    }
    // The hidden view never loads the page: the navigator's view shows it with the session.
    return web::NavigationPolicy::Cancel;
}

void WebSocialController::handleAuthenticationError() {
    didReceiveAuthenticationError = false;
    // With the count at 0, 1 or 2 the revisit is posted and the count rises; at 3 the alert is
    // shown and the count starts over. Without the limit a page that keeps answering 401 would be
    // loaded again and again.
    if (revisitAttemptCount >= 3) {
        resetRevisitAttemptCount();
        showServerErrorAlert("Not Authenticated Error");
        return;
    }
    ++revisitAttemptCount;
    postRevisitLink();
}

void WebSocialController::postRevisitLink() {
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialRevisitLink);
}

void WebSocialController::authenticationDidFail() {
    // The callers test authenticating_ first, so clearing it here reports a failure once, even
    // when the same load reaches them through more than one callback. Clearing hasAuthenticated
    // lets the next attempt post the token again.
    authenticating_ = false;
    hasAuthenticated = false;
    hideLoadingView();
    menubarWebView()->setUserInteractionEnabled(false);
    if (!Reachability::isConnectedToNetwork()) showNoInternetAlert();
    else showServerErrorAlert("Not Authenticated Error");
    // Signs in again when the community or a page screen next comes on screen.
    shouldProcessChangeInAccountStatus = true;
}

// ---- Inviting friends from the contacts ----

void WebSocialController::inviteFriends() {
    contacts::ContactStore store;
    switch (contacts::ContactStore::authorizationStatus()) {
    case contacts::AuthorizationStatus::notDetermined: {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        store.requestAccess([weak](bool granted, const std::optional<foundation::Error>&) {
            // The answer comes on a worker thread; the controller is touched on the main loop only.
            foundation::dispatchMain([weak, granted] {
                auto self = std::dynamic_pointer_cast<WebSocialController>(weak.lock());
                if (self && granted) self->showInviteFriends();
            });
        });
        break;
    }
    case contacts::AuthorizationStatus::authorized:
        showInviteFriends();
        break;
    // Without permission nothing is shown, and the page the user came from stays as it is.
    case contacts::AuthorizationStatus::denied:
    case contacts::AuthorizationStatus::restricted:
        break;
    }
}

void WebSocialController::showInviteFriends() {
    // Both values are set before the load. webViewDidFinishLoad sends the contacts only for this
    // request and only while invitationSent_ is false, and the redirect handler uses the request
    // name to push the page that answers.
    requestForPosting = "show_invite_friends";
    invitationSent_ = false;
    loadPostRequestPage(postRequestWebView());
}

void WebSocialController::sendInviteFriendsRequest() { makeInviteFriendsPostRequest(contactsForInviteFriends()); }

std::vector<contacts::Contact> WebSocialController::retrieveContactsWithStore(const contacts::ContactStore& store) {
    contacts::FetchRequest request({contacts::ContactKey::emailAddresses, contacts::ContactKey::givenName,
                                    contacts::ContactKey::familyName});
    request.sortByGivenName = true;
    std::vector<contacts::Contact> result;
    // A failed enumeration keeps what it delivered; the error is not the user's business.
    store.enumerateContacts(request, [&result](const contacts::Contact& contact) { result.push_back(contact); });
    return result;
}

std::vector<WebSocialController::InviteEntry> WebSocialController::contactsForInviteFriends() {
    contacts::ContactStore store;
    // Asked again, because a page load lies between this point and the check in inviteFriends.
    // Without permission the list is empty, and the request still goes out with three empty
    // fields.
    if (contacts::ContactStore::authorizationStatus() != contacts::AuthorizationStatus::authorized) return {};
    const auto withoutCommas = [](std::string text) {
        // The names are later joined with commas, so a comma inside one could be taken for a
        // separator and shift the names that follow against their addresses.
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return text;
    };
    std::vector<InviteEntry> entries;
    for (const auto& contact : retrieveContactsWithStore(store)) {
        if (contact.emailAddresses.empty()) continue;
        // Only the last address is looked at; it needs an at sign and must not hold a list.
        const std::string& email = contact.emailAddresses.back();
        if (email.find(',') != std::string::npos || email.find('@') == std::string::npos) continue;
        entries.push_back({email, withoutCommas(contact.givenName), withoutCommas(contact.familyName), true});
    }
    return entries;
}

std::string WebSocialController::inviteFriendsPostScript(const std::vector<InviteEntry>& contacts) const {
    // The server can match the three lists by position only, so each selected entry adds one item
    // to each, even an empty one. First names Ann and Bo with the family names Lee and none give
    // "Ann,Bo" and "Lee,": just the last comma is removed, and the one after Lee keeps Bo's empty
    // place.
    std::string emails, firstNames, lastNames;
    for (const auto& entry : contacts) {
        if (!entry.selected) continue;
        emails += encoding::percentEncodeKeepingAlphanumerics(entry.email) + ",";
        firstNames += encoding::percentEncodeKeepingAlphanumerics(entry.firstName) + ",";
        lastNames += encoding::percentEncodeKeepingAlphanumerics(entry.lastName) + ",";
    }
    for (auto* list : {&emails, &firstNames, &lastNames})
        if (!list->empty()) list->pop_back();
    // The encoded lists hold no quote or backslash; the address is a literal like every value.
    return "post(" + TtcCalls::ScriptJSON(urlForPath("show_invite_friends.php")) + ", {emails: '" + emails +
           "', first_names: '" + firstNames + "', last_names: '" + lastNames + "'});";
}

void WebSocialController::makeInviteFriendsPostRequest(const std::vector<InviteEntry>& contacts) {
    postRequestWebView()->evaluateJavaScript(inviteFriendsPostScript(contacts), {});
}

// ---- The hidden views' reports ----

bool WebSocialController::isEngineOf(const web::WebView& engine, const std::shared_ptr<ui::WebView>& view) const {
    // A view that has not been made yet matches no engine.
    return view && view->isEngine(engine);
}

web::NavigationPolicy WebSocialController::decidePolicyForNavigation(web::WebView& view, const web::NavigationAction& action) {
    // The members are passed here and below, not the accessors, which would create a view just to
    // compare it.
    if (isEngineOf(view, menubarWebView_)) return decideMenuNavigation(action);
    const bool authentication = isEngineOf(view, authenticationWebView_);
    const bool switching = isEngineOf(view, switchAccountWebView_);
    const bool posting = isEngineOf(view, postRequestWebView_);
    if (!authentication && !switching && !posting) return web::NavigationPolicy::Allow;
    const std::string& url = action.request.url;
    // Our own post-request page, and navigations without an address, load.
    if (url.empty() || url == postRequestPageURL()) return web::NavigationPolicy::Allow;
    // The hidden views carry the session and stay in the community.
    const bool community = isCommunityURL(url);
    // Frames inside a page are judged by their address alone and go no further, so a frame's load
    // is not mistaken for the server's answer to a sign-in or a post.
    if (!action.mainFrame) return community ? web::NavigationPolicy::Allow : web::NavigationPolicy::Cancel;

    if (authentication) {
        if (!community) {
            if (authenticating_) authenticationDidFail();
            return web::NavigationPolicy::Cancel;
        }
        // The answer to the authenticate form, however the engine types its redirect.
        if (action.type == web::NavigationType::FormSubmitted || action.redirect)
            return handleRedirectFromAuthenticationWebView(url);
        return web::NavigationPolicy::Allow;
    }
    // An open-page request makes two navigations: open_page.php itself, which is allowed, and the
    // address the server answers with, which is cancelled here and shown as a native page instead.
    // Clearing the request name puts later navigations of this view under the general rules below.
    if (posting && requestForPosting == "open_page") {
        if (community && endsWith(pathOf(url), "open_page.php")) return web::NavigationPolicy::Allow;
        // The page the server sends the request on to.
        requestForPosting.clear();
        if (community) presentVisitableForSession(session(), url, web::VisitAction::Advance, true, "");
        else hideLoadingView();
        return web::NavigationPolicy::Cancel;
    }
    if (!community) {
        // A redirect out of the community shows nothing; the cover goes.
        if (action.redirect) hideLoadingView();
        return web::NavigationPolicy::Cancel;
    }
    // This lets the switch and invitation requests and their redirects proceed;
    // webViewDidReceiveServerRedirect picks up the address from there.
    return web::NavigationPolicy::Allow;
}

void WebSocialController::webViewDidReceiveServerRedirect(web::WebView& view, const std::string& url) {
    const bool switching = isEngineOf(view, switchAccountWebView_);
    const bool posting = isEngineOf(view, postRequestWebView_);
    // Redirects of the authentication view are dealt with earlier, in decidePolicyForNavigation,
    // and those of the menu need no work here.
    if (!switching && !posting) return;
    hideLoadingView();
    menubarWebView()->setUserInteractionEnabled(true);
    if (url.empty()) return;
    if (switching) {
        // After a switch the content belongs to another account, so the embedded page is replaced;
        // the invitation page below is pushed on top, and the user can go back from it.
        presentVisitableForSession(session(), url, web::VisitAction::Replace, false, kContentReplace);
    } else if (requestForPosting == "show_invite_friends") {
        requestForPosting.clear();
        presentVisitableForSession(session(), url, web::VisitAction::Advance, true, "");
    }
}

void WebSocialController::webViewDidFinishLoad(web::WebView& view) {
    if (isEngineOf(view, authenticationWebView_)) {
        // The authenticate page itself finished: the server answered without a redirect.
        if (endsWith(pathOf(view.url()), "authenticate.php")) {
            if (authenticating_) authenticationDidFail();
            return;
        }
        // The load begun by updateUI arrives here: the local page is now in place, so its script
        // can post the token.
        authenticateIfNeeded();
    } else if (isEngineOf(view, postRequestWebView_)) {
        // Our own page only, and once per invitation: an answer without a redirect leaves the
        // request pending, and later loads of this view must not receive the contacts.
        if (requestForPosting == "show_invite_friends" && !invitationSent_ && view.url() == postRequestPageURL()) {
            invitationSent_ = true;
            sendInviteFriendsRequest();
        }
    } else if (isEngineOf(view, switchAccountWebView_)) {
        // The server's answer may finish as a load of this view too; without this test it would
        // post the switch again, and so on without end. startAccountSwitch lowers the flag for the
        // next switch.
        if (!hasSwitchedAccount) {
            makeSwitchAccountPostRequest();
            hasSwitchedAccount = true;
        }
    }
}

void WebSocialController::webViewDidFailNavigation(web::WebView& view, const foundation::Error&, web::LoadFailureKind kind) {
    // Our own cancel of a redirect ends the load so; it is no failure.
    if (kind == web::LoadFailureKind::InterruptedByPolicy) return;
    if (isEngineOf(view, authenticationWebView_)) {
        if (authenticating_) authenticationDidFail();
        return;
    }
    if (!isEngineOf(view, switchAccountWebView_) && !isEngineOf(view, postRequestWebView_)) return;
    if (kind == web::LoadFailureKind::Committed && !Reachability::isConnectedToNetwork()) showNoInternetAlert();
}

// ---- Navigation controller ----

void WebSocialNavigationController::dismissViewController(bool animated, std::function<void()> completion) {
    // With nothing presented the call ends here and the completion does not run. Closing the
    // community itself therefore goes through the presenter, as home() does it.
    if (!presentedViewController()) return;
    ui::NavigationController::dismissViewController(animated, std::move(completion));
}

// ---- The script bridge ----

void NativeAppInterface::didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) {
    if (message.name != kName || !message.body.is_string()) return;
    const auto& text = message.body.get_ref<const std::string&>();
    // Tested before parsing, so an oversized message costs no more than this comparison.
    if (text.size() > kMaxMessageLength) return;
    // Only the community's own pages speak to the menu.
    if (webHost.empty() || !web::isUnderRoot(message.pageURL, webHost)) return;
    // Parsing runs without exceptions, and invalid text gives a discarded value. The result serves
    // the checks alone: the text goes into the script unchanged, so it has to be one complete JSON
    // object for the call to be well formed.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return;
    const auto to = parsed.find("to");
    if (to == parsed.end() || !to->is_string() || to->get_ref<const std::string&>() != "menu_webview") return;
    // The menu view is held weakly, so a page that still posts after the menu has gone is ignored
    // and does not keep the view alive.
    auto menu = menubarWebView.lock();
    if (!menu) return;
    // The text as it came, whitespace and all: the menu page gets the whole object.
    menu->evaluateJavaScript("postMessage(" + text + ")", {});
}
