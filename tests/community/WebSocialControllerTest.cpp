// The community screen on the fake engine: the page and menu each account status leads to,
// deferred changes, the logout page, addresses, placement, request reports, alerts and Home.
#include <gtest/gtest.h>

#include "community/WebSocialController.h"
#include "community/web/WebSocialNotifications.h"
#include "community/web/WebSocialVisitableViewController.h"
#include "online/MNAccountService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

constexpr const char* kHost = "https://c.test";

// Gives a test the fake engine behind a web view, where requests, HTML loads and evaluated scripts
// are recorded and navigations can be simulated. The cast yields null if the view was made with
// another kind of engine, so the factory set in SetUp() must be in place before the controller
// creates its views.
std::shared_ptr<web::FakeWebView> fake(const std::shared_ptr<ui::WebView>& view) {
    return std::dynamic_pointer_cast<web::FakeWebView>(view->engine());
}

// Holds one community at a time. open() builds a new window, controller and navigation controller,
// and the helpers below read whichever set was built last. A test then acts through a
// notification, a fake engine or a direct call, runs the loop, and compares addresses, flags and
// recorded scripts. Account kind, network status and engine factory are process-wide, so a test
// that needs certain values has to set them itself.
class WebSocialControllerTest : public testsupport::UITest {
protected:
    void SetUp() override {
        // The factory has to be set before open(), since fake() depends on the engines it makes.
        // The requested size is ignored. The network is then set to reachable, because an offline
        // status left by another test would change which alerts appear.
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
    void TearDown() override {
        // Tests such as PageAddresses never call open(), so there may be no window to hide.
        if (window) window->setHidden(true);
        // The factory is static state of the web view class. Clearing it keeps fake engines out of
        // tests that run later in the same process.
        ui::WebView::setEngineFactory(nullptr);
    }

    // Presents the community over a plain screen, as the home screen does.
    void open(std::int64_t status, bool canModerate = false, const std::string& color = "E86A8E",
              bool hasAuthenticated = false) {
        // Each call replaces all four objects, so pointers and engines taken from an earlier
        // open() belong to the previous community. Tests that open in a loop therefore fetch their
        // engines again after each call.
        root = std::make_shared<ui::ViewController>();
        window = show(root);
        social = std::make_shared<WebSocialController>();
        // The properties are set before the controller is put on screen, because its first page,
        // its menu and the decision to sign in follow from them. Set afterwards, they would act
        // only on a later event, which is what MenuTapsChooseTheContentPage relies on when it
        // changes the status.
        social->webHost = kHost;
        social->skinNavBarTintColor = color;
        social->accountStatus = status;
        social->canModerate = canModerate;
        social->hasAuthenticated = hasAuthenticated;
        // Copied from the fixture's member at the time of opening. A test that needs another token
        // must change the member before it calls open(), as ScriptValuesAreStringLiterals does.
        social->authenticationToken = token;
        nav = std::make_shared<WebSocialNavigationController>(social);
        root->presentViewController(nav, false);
        // Lets the work queued by the presentation run, so that the first assertions see the
        // opened state and not one halfway there.
        driver.runLoop();
    }
    void post(const nlohmann::json& info) {
        // The payload may be any JSON value, which lets tests send arrays and wrongly typed
        // members as well as proper dictionaries. Running the loop afterwards lets the reaction
        // finish before the caller looks at the result.
        foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification, info);
        driver.runLoop();
    }
    std::string content() const {
        // Looks at the community's own content screen, not at screens pushed on the navigation
        // controller above it. A pushed page therefore leaves this value unchanged, and tests of
        // pushing look at nav's stack instead. No screen, or one that is not a page screen, reads
        // as "none".
        auto page = std::dynamic_pointer_cast<web::VisitableViewController>(social->topViewController());
        return page ? page->visitableURL() : "none";
    }
    std::string menu() const {
        // Reports the newest menu request, so it tells which menu was asked for last and not how
        // often. Tests that care about repeated loads compare the number of requests themselves.
        auto engine = fake(social->menubarWebView());
        return engine->requests.empty() ? "none" : engine->requests.back().url;
    }
    // The stored kind is 1 for the moderator account and 0 for the user account. It lives in the
    // user defaults and not in the controller, so it outlasts an open() and carries over into the
    // next row of a table.
    long storedKind() const { return foundation::UserDefaults::standard().integerForKey(WebSocialController::kAccountTypeKey); }
    // Null when nothing is presented and also when the presented screen is not an alert. The
    // pointer does not own the alert, so fetch it again after anything that may close it.
    ui::AlertController* alert() const { return dynamic_cast<ui::AlertController*>(social->presentedViewController()); }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebSocialController> social;
    std::shared_ptr<WebSocialNavigationController> nav;
    std::string token = "tok";
};

// Runs each row in the same order: store the kind, open with a status, post a change if there is
// one, then compare. For example, kind 1 with the moderator right opens with for_moderator=1.
// Status 4 then clears both, so the menu is requested again with can_moderate=0 and the stored
// kind reads 0. Statuses 5, 6 and 7 show the same logged-out page but leave the kind and the right
// alone.
TEST_F(WebSocialControllerTest, PageAndMenuFollowTheAccountStatus) {
    const std::string loggedOut = std::string(kHost) + "/following.php?logged_out=1";
    const std::string menu0 = std::string(kHost) + "/menu.php?can_moderate=0&color=E86A8E";
    struct Case {
        std::string name;
        std::int64_t openStatus;
        bool canModerate;
        long kind;              // stored before the change
        nlohmann::json change;  // posted after opening; null: none
        std::string content, menu;
        long kindAfter;
        bool inactive;
    };
    // The malformed rows start from kind 1 with the moderator right on purpose. If the 4 inside
    // the array or the text "4" were taken for a status, the kind would drop to 0 and the menu
    // would change, so a wrong acceptance is visible. From kind 0 it would look the same as being
    // ignored.
    const std::vector<Case> cases = {
        {"logged out", 0, false, 0, nullptr, loggedOut, menu0, 0, false},
        {"waiting for activation", 3, false, 0, nullptr, std::string(kHost) + "/following.php?inactive=1", menu0, 0, true},
        {"moderator on the moderator account", 0, true, 1, nullptr, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"moderator on the user account", 0, true, 0, nullptr, loggedOut,
         std::string(kHost) + "/menu.php?can_moderate=1&color=E86A8E", 0, false},
        {"invalid account resets the kind and the right", 0, true, 1, {{"accountStatus", 4}}, loggedOut, menu0, 0, false},
        {"logged out by notification resets them too", 0, true, 1, {{"accountStatus", 0}}, loggedOut, menu0, 0, false},
        {"login failed keeps the kind", 0, true, 1, {{"accountStatus", 5}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"offline keeps the kind", 0, true, 1, {{"accountStatus", 6}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"not started keeps the kind", 0, true, 1, {{"accountStatus", 7}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"status 3 by notification", 0, false, 0, {{"accountStatus", 3}}, std::string(kHost) + "/following.php?inactive=1",
         menu0, 0, true},
        // Malformed notifications change nothing.
        {"user info not a dictionary", 0, true, 1, nlohmann::json::array({4}), loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"status out of range", 0, true, 1, {{"accountStatus", 8}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"status as text", 0, true, 1, {{"accountStatus", "4"}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
        {"negative status", 0, true, 1, {{"accountStatus", -1}}, loggedOut,
         std::string(kHost) + "/menu.php?for_moderator=1&color=E86A8E", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before open(), because the first menu request already depends on the kind.
        // Setting it for each row also undoes what the previous row stored.
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, c.kind);
        open(c.openStatus, c.canModerate);
        // A row whose change was given as nullptr holds JSON null and checks the state right after
        // opening.
        if (!c.change.is_null()) post(c.change);
        EXPECT_EQ(content(), c.content);
        EXPECT_EQ(menu(), c.menu);
        EXPECT_EQ(storedKind(), c.kindAfter);
        EXPECT_EQ(social->loggedInInactive, c.inactive);
        // These statuses need no sign-in, so in each row the cover is down and the menu takes
        // taps. The authentication view has loaded nothing, since no row arrives at status 2.
        EXPECT_TRUE(social->loadingView()->isHidden());
        EXPECT_TRUE(social->menubarWebView()->isUserInteractionEnabled());
        EXPECT_TRUE(fake(social->authenticationWebView())->htmlLoads.empty());
        window->setHidden(true);
    }
}

// Status 2 without an earlier sign-in loads a small page into the zero-sized authentication view.
// Until the server answers with a redirect there is no content page and no menu request, the cover
// stays up and the menu ignores taps. This test stops at that waiting state;
// SignInPostsTheTokenAndShowsTheRedirectTarget carries it on to the end.
TEST_F(WebSocialControllerTest, ActiveAccountStartsTheSignInUnderTheCover) {
    open(2);
    EXPECT_EQ(content(), "none");
    EXPECT_FALSE(social->loadingView()->isHidden());
    EXPECT_FALSE(social->menubarWebView()->isUserInteractionEnabled());
    const auto& loads = fake(social->authenticationWebView())->htmlLoads;
    ASSERT_EQ(loads.size(), 1u);
    // The loaded page has to define this function, because the scripts evaluated later call
    // post(...) with the address and the form fields. Renaming it on one side would leave the
    // sign-in unsent.
    EXPECT_NE(loads[0].first.find("function post(address, fields)"), std::string::npos);
    EXPECT_EQ(menu(), "none");

    // Signed in already, or logging in: nothing new.
    for (std::int64_t status : {2, 1}) {
        // With hasAuthenticated already true, status 2 starts no second sign-in. Status 1 likewise
        // leaves the authentication view untouched and places no page.
        open(status, false, "E86A8E", true);
        EXPECT_EQ(content(), "none");
        EXPECT_TRUE(fake(social->authenticationWebView())->htmlLoads.empty());
        window->setHidden(true);
    }
}

// Follows an account that is activated while the community is open. Status 3 marks it inactive;
// status 2 clears that mark, takes the token and the right from the notification, and records the
// transition. The recorded transition matters later: RedirectTargetByOnboardingAndNativeLogIn
// shows that it sends the next sign-in to the following page.
TEST_F(WebSocialControllerTest, StatusTwoTakesTokenAndRightAndEndsTheInactiveState) {
    open(3);
    ASSERT_TRUE(social->loggedInInactive);
    post({{"accountStatus", 2}, {"loginToken", "tok"}, {"canModerate", true}});
    EXPECT_EQ(social->authenticationToken, "tok");
    EXPECT_TRUE(social->canModerate);
    EXPECT_FALSE(social->loggedInInactive);
    EXPECT_TRUE(social->hasTransitionedFromInactiveToActive);
    // Without the token and the right they read empty and false.
    post({{"accountStatus", 2}});
    // Each status 2 notification overwrites both values, so one that leaves them out clears them
    // and does not keep the earlier ones. Whoever posts status 2 has to include the token every
    // time.
    EXPECT_EQ(social->authenticationToken, "");
    EXPECT_FALSE(social->canModerate);
}

TEST_F(WebSocialControllerTest, EmptyColourLeavesTheMenuEndingInColor) {
    // The parameter is still sent when there is no colour, with nothing after the equals sign.
    open(0, false, "");
    EXPECT_EQ(menu(), std::string(kHost) + "/menu.php?can_moderate=0&color=");
    // Menu and pages: no cached copy, and a time-out.
    for (const auto& request : {fake(social->menubarWebView())->requests.back(), fake(social->session()->webView())->requests.back()}) {
        // A cached menu or page could show the state of a previous account, so both kinds of
        // request ask for a fresh copy. The 60 seconds are the limit that
        // PageThatDoesNotAnswerInAMinuteFailsAsANetworkFailure runs into.
        EXPECT_EQ(request.headers.at("Cache-Control"), "no-cache");
        EXPECT_EQ(request.timeoutInterval, 60);
    }
}

// While another screen covers the community, status changes are only noted in
// shouldProcessChangeInAccountStatus. Once the cover has gone, the latest status is handled a
// single time. Here the three notifications 1, 2, 2 end in one sign-in page, where handling each
// as it came would have loaded it early or twice.
TEST_F(WebSocialControllerTest, ChangesWhileCoveredAreShownOnceAfterwards) {
    open(0);
    const std::string before = content();
    auto cover = std::make_shared<ui::ViewController>();
    nav->presentViewController(cover, false);
    driver.runLoop();
    for (int status : {1, 2, 2}) post({{"accountStatus", status}, {"loginToken", "tok"}, {"canModerate", false}});
    EXPECT_EQ(content(), before);
    EXPECT_TRUE(social->shouldProcessChangeInAccountStatus);
    EXPECT_TRUE(fake(social->authenticationWebView())->htmlLoads.empty());

    nav->dismissViewController(false);
    driver.runLoop();
    EXPECT_FALSE(social->shouldProcessChangeInAccountStatus);
    // One load for three notifications, and the flag is down again, so the next appearance does
    // not repeat the work. The content is still the old page because no redirect has answered the
    // sign-in yet.
    EXPECT_EQ(fake(social->authenticationWebView())->htmlLoads.size(), 1u);
    EXPECT_EQ(content(), before);
}

// After a logout from the native side the page navigator first loads the logout address and then
// the logged-out page, in that order. Going straight to the second page would skip the request
// that tells the site about the logout.
TEST_F(WebSocialControllerTest, NativeLogoutVisitsTheLogoutPageFirst) {
    // Opening as already signed in loads no page, so the navigator's request list starts empty and
    // the comparison below can name the complete history.
    open(2, false, "E86A8E", true);
    social->hasLoggedOutNatively = true;
    post({{"accountStatus", 0}, {"didLogout", true}});
    // post() has already run the loop once. This further pass gives the visit that follows the
    // logout page time to take place.
    driver.runLoop();
    std::vector<std::string> visited;
    for (const auto& r : fake(social->session()->webView())->requests) visited.push_back(r.url);
    EXPECT_EQ(visited, (std::vector<std::string>{std::string(kHost) + "/login.php?action=logout",
                                                 std::string(kHost) + "/following.php?logged_out=1"}));
    EXPECT_EQ(content(), std::string(kHost) + "/following.php?logged_out=1");
    // The flag is used up by the visit. Left set, it would send a later change through the logout
    // page again.
    EXPECT_FALSE(social->hasLoggedOutNatively);
    EXPECT_TRUE(social->loadingView()->isHidden());
}

TEST_F(WebSocialControllerTest, PageAddresses) {
    const struct {
        std::string url, inactive, loggedOut;
    } cases[] = {
        {"https://c.test/a", "https://c.test/a?inactive=1", "https://c.test/a?logged_out=1"},
        {"https://c.test/a?x", "https://c.test/a?x&inactive=1", "https://c.test/a?x&logged_out=1"},
        {"https://c.test/a?x#f", "https://c.test/a?x&inactive=1#f", "https://c.test/a?x&logged_out=1#f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebSocialController::urlByAddingInactiveToURL(c.url), c.inactive);
        EXPECT_EQ(WebSocialController::urlByAddingLoggedOutToURL(c.url), c.loggedOut);
    }
    // Adding the parameter twice gives it twice: the function does not look for one already
    // present. Callers should apply it to the plain address and not to one that has been through
    // it.
    EXPECT_EQ(WebSocialController::urlByAddingInactiveToURL(WebSocialController::urlByAddingInactiveToURL("https://c.test/a?x#f")),
              "https://c.test/a?x&inactive=1&inactive=1#f");
    // A bare controller, hiding the fixture's member of the same name. No window is needed, since
    // address building depends only on the host that is set here.
    WebSocialController social;
    social.webHost = "https://c.test/";
    EXPECT_EQ(social.urlForPath("following.php"), "https://c.test//following.php");
}

// Two inputs decide where a page goes. The native action "content_replace" swaps the community's
// own content screen and leaves the navigation stack as it is. Otherwise the visit action decides:
// Advance pushes, Replace first pops back to the community. The stack starts at one screen, the
// community itself.
TEST_F(WebSocialControllerTest, PlacementByNativeActionAndVisitAction) {
    open(0);
    auto session = social->session();
    const std::string page = std::string(kHost) + "/chats.php";
    auto stack = [&] { return nav->viewControllers().size(); };

    social->presentVisitableForSession(session, page, web::VisitAction::Advance, false, "");
    social->presentVisitableForSession(session, page, web::VisitAction::Advance, false, "");
    driver.runLoop();
    // One community screen plus two pushed ones. Both visits had the same address, so an address
    // that is already on the stack is pushed again and not reused.
    EXPECT_EQ(stack(), 3u);
    // content_replace keeps pushed screens and replaces only the content screen.
    auto before = social->topViewController();
    social->presentVisitableForSession(session, page, web::VisitAction::Advance, true, "content_replace");
    driver.runLoop();
    EXPECT_EQ(stack(), 3u);
    // The address alone would not show a replacement, so the test compares the screen objects and
    // checks that the old one has been detached from its parent.
    EXPECT_NE(social->topViewController(), before);
    EXPECT_EQ(before->parentViewController(), nullptr);
    EXPECT_EQ(content(), page);
    // Replace pops to the community and pushes the new screen.
    social->presentVisitableForSession(session, page, web::VisitAction::Replace, true, "Content_replace");
    driver.runLoop();
    // The action is compared with its case: "Content_replace" with a capital C is not recognised,
    // so the visit action applies. The stack goes from three screens back to one and then to two,
    // and the content screen underneath keeps its page.
    ASSERT_EQ(stack(), 2u);
    EXPECT_EQ(nav->viewControllers()[0], social);
    EXPECT_EQ(content(), page);
    // Outside the community no screen is made.
    social->presentVisitableForSession(session, "https://c.test.evil/x", web::VisitAction::Advance, false, "");
    social->presentVisitableForSession(session, "https://other.test/x", web::VisitAction::Replace, false, "content_replace");
    driver.runLoop();
    // Neither the look-alike host, which merely begins with the community's name, nor the
    // unrelated one changed anything, although the second came with a valid native action.
    EXPECT_EQ(stack(), 2u);
    EXPECT_EQ(content(), page);
}

// When a page request finishes, the page gets the script that turns off the long-press callout,
// and the menu is told to drop the highlight of the tab that page belongs to. The match is on the
// path and its case: following.php?x=chat counts as the following tab despite "chat" in its query,
// and Following.php matches nothing.
TEST_F(WebSocialControllerTest, RequestFinishRunsTheCalloutScriptAndHighlightMessages) {
    const struct {
        std::string url, highlight;
    } cases[] = {
        {"https://c.test/following.php?x=chat", "remove_highlight_following_tab"},
        {"https://c.test/chats.php", "remove_highlight_chat_tab"},
        {"https://c.test/Following.php", ""},
        {"https://c.test/login.php?action=logout&x=1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        open(0);
        auto engine = fake(social->session()->webView());
        // The load is kept from finishing by itself and the finish is reported by hand below.
        // Otherwise the engine's own finish could add scripts and the counts would no longer
        // describe a single call.
        engine->finishesLoadsItself = false;
        engine->loadRequest(web::URLRequest(c.url));
        auto menuEngine = fake(social->menubarWebView());
        // Opening the community has already evaluated scripts of its own. Clearing both lists
        // leaves just those caused by the reported finish.
        menuEngine->evaluations.clear();
        engine->evaluations.clear();
        const auto status = social->accountStatus;
        social->pageNavigatorRequestDidFinish(*social->session());
        driver.runLoop();
        EXPECT_EQ(engine->evaluations, std::vector<std::string>{"document.body.style.webkitTouchCallout='none';"});
        // The message a page would relay: the whole object handed to the menu's postMessage.
        ASSERT_EQ(menuEngine->evaluations.size(), c.highlight.empty() ? 0u : 1u);
        if (!c.highlight.empty()) {
            const std::string& script = menuEngine->evaluations[0];
            ASSERT_TRUE(script.starts_with("postMessage(") && script.ends_with(")")) << script;
            // "postMessage(" is 12 characters long and the closing bracket is one more, hence
            // start 12 and length size minus 13. Comparing parsed JSON makes the check independent
            // of member order and spacing.
            EXPECT_EQ(nlohmann::json::parse(script.substr(12, script.size() - 13)),
                      (nlohmann::json{{"to", "menu_webview"}, {"body", c.highlight}}));
        }
        EXPECT_EQ(social->accountStatus, status);
        window->setHidden(true);
    }
}

// The network status is looked at before the error's own details: a 500 while offline reads as no
// internet connection, and a 500 while online as "Error 500". A 404 has a title of its own. Errors
// of the kind Other stay silent. A 401 is silent too but is remembered in
// didReceiveAuthenticationError, because no sign-in has taken place yet;
// AuthenticationErrorsRevisitThreeTimesThenAlert has the signed-in case.
TEST_F(WebSocialControllerTest, FailedRequestsShowAlerts) {
    using Status = foundation::Reachability::Status;
    const struct {
        long code;
        int status;
        Status network;
        std::string title; // "" : no alert
        bool statusSentence;
    } cases[] = {
        {web::PageNavigatorErrorHTTPFailure, 404, Status::ViaWiFi, "Page Not Found Error", true},
        {web::PageNavigatorErrorHTTPFailure, 500, Status::ViaWiFi, "Error 500", true},
        {web::PageNavigatorErrorHTTPFailure, 500, Status::NotReachable, "Error", false},
        {web::PageNavigatorErrorNetworkFailure, 0, Status::ViaWiFi, "Network Error", true},
        {web::PageNavigatorErrorNetworkFailure, 0, Status::NotReachable, "Error", false},
        {web::PageNavigatorErrorOther, 0, Status::ViaWiFi, "", false},
        {web::PageNavigatorErrorHTTPFailure, 401, Status::ViaWiFi, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.status));
        open(0);
        // Changed after open(), so that the first page and menu still load with the network up and
        // the reported failure is the one thing that happens offline.
        foundation::Reachability::setInternetStatus(c.network);
        // Stands for the screen whose visit failed. It is not part of the community's hierarchy,
        // so the alert has to be presented by the controller and not by this screen.
        WebSocialVisitableViewController page(std::string(kHost) + "/following.php");
        social->pageNavigatorRequestDidFail(*social->session(), page,
                                            foundation::Error(web::PageNavigatorErrorDomain, c.code, {{"statusCode", c.status}}));
        driver.runLoop();
        if (c.title.empty()) {
            EXPECT_EQ(alert(), nullptr);
        } else {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->title(), c.title);
            // The wording of the status message is left open; what counts is that a reachable
            // network is not blamed on the connection.
            if (c.statusSentence)
                EXPECT_NE(alert()->message(), "No internet connection.");
            else
                EXPECT_EQ(alert()->message(), "No internet connection.");
        }
        EXPECT_EQ(social->didReceiveAuthenticationError, c.status == 401);
        foundation::Reachability::setInternetStatus(Status::ViaWiFi);
        window->setHidden(true);
    }
}

// Two results are treated as errors; any other text, known or not, is reported as success. A new
// failure result from the server would therefore read as "Please check your email" until it gets a
// branch of its own. An empty email is inserted as it is, which leaves two spaces in the sentence.
TEST_F(WebSocialControllerTest, ResendResultAlerts) {
    const struct {
        std::string result, email, title, message;
    } cases[] = {
        {"result_no_internet", "", "Error", "No internet connection."},
        {"result_error", "a@b.c", "Error", "This email does not have an account associated with it."},
        {"result_ok", "a@b.c", "", "Please check your email a@b.c for the activation link."},
        {"result_ok", "", "", "Please check your email  for the activation link."},
        {"anything", "x@y.z", "", "Please check your email x@y.z for the activation link."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        open(0);
        social->showResponseAfterResendActivation(c.result, c.email);
        driver.runLoop();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        ASSERT_EQ(alert()->actions().size(), 1u);
        EXPECT_EQ(alert()->actions()[0].title, "OK");
        window->setHidden(true);
    }
}

// The navigation controller treats a dismiss request differently from a plain one. With nothing
// presented above it, the request would normally pass to the presenter and close the community;
// here it is dropped together with its completion. With an alert up, the alert closes and the
// completion runs. Callers must not count on the completion in the first case.
TEST_F(WebSocialControllerTest, HomeAndStrayDismissRequests) {
    open(0);
    // A stray dismiss leaves the community up and never runs its completion.
    bool ran = false;
    nav->dismissViewController(false, [&] { ran = true; });
    driver.runLoop();
    EXPECT_EQ(root->presentedViewController(), nav.get());
    EXPECT_FALSE(ran);
    // With an alert presented only the alert closes.
    social->showNoInternetAlert();
    driver.runLoop();
    ASSERT_NE(nav->presentedViewController(), nullptr);
    nav->dismissViewController(false, [&] { ran = true; });
    driver.runLoop();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nav.get());
    EXPECT_TRUE(ran);

    // Home tells first, then the presenter closes the community.
    bool presentedWhenPosted = false;
    // The observer looks at the presentation at the moment of the notification, which tells
    // whether listeners hear of the closing while the community is still up. Checking after the
    // fact could not show that order.
    auto observation = foundation::NotificationCenter::defaultCenter().addObserver(
        MNWebSocialDismissedNotification,
        [&](const foundation::Notification&) { presentedWhenPosted = root->presentedViewController() == nav.get(); });
    social->home();
    // Moves time on by a second so that the closing can complete before the presenter is examined.
    advance(1);
    EXPECT_TRUE(presentedWhenPosted);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Going to the background gives the user three new silent attempts after authentication errors.
// The remembered error is kept, because it still has to be dealt with at the next sign-in. The
// count is read without running the loop, so the observer must do its work within the post itself.
TEST_F(WebSocialControllerTest, BackgroundResetsOnlyTheRevisitCount) {
    open(0);
    social->revisitAttemptCount = 3;
    social->didReceiveAuthenticationError = true;
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(social->revisitAttemptCount, 0);
    EXPECT_TRUE(social->didReceiveAuthenticationError);
}

// The menu takes a strip 36 high, the content fills the rest down to the bottom edge, and the
// cover has exactly the content's frame. The cover thus never lies over the menu, which is why
// menu taps are switched off separately whenever the cover goes up.
TEST_F(WebSocialControllerTest, LayoutStacksMenuContentAndCover) {
    open(0);
    const auto bounds = social->view()->bounds();
    const auto menuFrame = social->menubarWebView()->frame();
    const auto contentFrame = social->contentView()->frame();
    EXPECT_EQ(menuFrame.height, 36);
    EXPECT_EQ(menuFrame.width, bounds.width);
    EXPECT_EQ(contentFrame.y, menuFrame.y + 36);
    EXPECT_EQ(contentFrame.y + contentFrame.height, bounds.height);
    EXPECT_EQ(social->loadingView()->frame(), contentFrame);
    for (auto view : {social->authenticationWebView(), social->switchAccountWebView(), social->postRequestWebView()}) {
        // The three form views have no size but still load pages and run scripts. They do the
        // posting, while the visible pages belong to the session's own web view.
        EXPECT_EQ(view->frame().width, 0);
        EXPECT_EQ(view->frame().height, 0);
    }
    EXPECT_EQ(social->title(), "Social");
    EXPECT_FALSE(social->shouldAutorotate());
}

// ---- Signing in, switching accounts, the hidden views' policy ----

std::string authenticateScript(const std::string& flag, const std::string& page) {
    // Builds the expected script for the fixture's default token. The comparison is exact, so
    // member order and spacing count as well. The flag is text, "0" or "1", and the page name
    // comes without a leading slash.
    return "post(\"https://c.test/authenticate.php\", {authentication_token: \"tok\", redirect_url: \"https://c.test/" +
           page + "\", for_moderator: \"" + flag + "\"});";
}

web::NavigationAction navigation(const std::string& url, web::NavigationType type = web::NavigationType::LinkActivated,
                                 bool redirect = false, bool mainFrame = true) {
    // Without further arguments this is a click on a link in the main frame that no redirect
    // caused. Members not set here keep their defaults; the frame test sets startedByPage on top
    // where a frame loads something without a click.
    web::NavigationAction action;
    action.request = web::URLRequest(url);
    action.type = type;
    action.redirect = redirect;
    action.mainFrame = mainFrame;
    return action;
}

// Counts the posts of one notification.
struct Posts {
    // The observer captures this object's address, so a counter must stay where it was created and
    // not be copied or moved. It counts by name alone and ignores the payload. Create it before
    // the action of interest, since earlier posts are missed.
    explicit Posts(const char* name)
        : token(foundation::NotificationCenter::defaultCenter().addObserver(name, [this](const foundation::Notification&) { ++count; })) {}
    // Declared before the token, so it is initialised first and already zero when the observer is
    // registered.
    int count = 0;
    foundation::ObserverToken token;
};

// Walks through a complete sign-in. The loaded page finishes, the script posts the token, the form
// submission is allowed, and the server's redirect is cancelled in the hidden view. Its target
// then goes to the visible page navigator, the cover drops, the menu is requested and the
// notification is posted. Cancelling is the point: followed in the hidden view, the target page
// would load where nobody sees it.
TEST_F(WebSocialControllerTest, SignInPostsTheTokenAndShowsTheRedirectTarget) {
    Posts authenticated(MNWebSocialHasAuthenticated);
    open(2);
    social->openPageData = nlohmann::json{{"type", "post"}};
    auto auth = fake(social->authenticationWebView());
    EXPECT_EQ(auth->evaluations, std::vector<std::string>{authenticateScript("0", "following.php")});
    // Set as soon as the script is sent, not when the server answers. It therefore means "token
    // posted" and keeps a second finish from posting again; a failed sign-in has to reset it.
    EXPECT_TRUE(social->hasAuthenticated);
    EXPECT_FALSE(fake(social->session()->webView())->contextMenuEnabled);

    // The form submission itself goes; the redirect that answers it is caught.
    EXPECT_EQ(auth->simulateNavigation(navigation(std::string(kHost) + "/authenticate.php", web::NavigationType::FormSubmitted)),
              web::NavigationPolicy::Allow);
    // Letting the submission through is no proof of success, so nothing is announced until the
    // redirect arrives.
    EXPECT_EQ(authenticated.count, 0);
    EXPECT_EQ(auth->simulateServerRedirect(std::string(kHost) + "/following.php", web::NavigationType::FormSubmitted),
              web::NavigationPolicy::Cancel);
    driver.runLoop();
    EXPECT_EQ(authenticated.count, 1);
    EXPECT_TRUE(social->loadingView()->isHidden());
    EXPECT_TRUE(social->menubarWebView()->isUserInteractionEnabled());
    EXPECT_EQ(content(), std::string(kHost) + "/following.php");
    // Exactly one subview: the new page is not laid over a leftover of an earlier one.
    EXPECT_EQ(social->contentView()->subviews().size(), 1u);
    EXPECT_EQ(menu(), std::string(kHost) + "/menu.php?can_moderate=0&color=E86A8E");
    EXPECT_FALSE(social->openPageData) << "the push message's page is opened after the sign-in";
    EXPECT_EQ(alert(), nullptr) << "the interrupted redirect is no failure";

    // Another finish sends nothing.
    social->webViewDidFinishLoad(*auth);
    driver.runLoop();
    // Still the single script from the start. The finish found hasAuthenticated set and sent
    // neither the token nor a second notification.
    EXPECT_EQ(auth->evaluations.size(), 1u);
    EXPECT_EQ(authenticated.count, 1);
}

// All four combinations of right and stored kind. The moderator flag and page need both: a user
// without the right but with a leftover kind of 1 signs in as an ordinary user on following.php.
TEST_F(WebSocialControllerTest, ModeratorAccountChoosesTheFlagAndTheRedirectPage) {
    const struct {
        bool canModerate;
        long kind;
        std::string flag, page;
    } cases[] = {
        {true, 1, "1", "abuse_report.php"},
        {true, 0, "0", "following.php"},
        {false, 1, "0", "following.php"},
        {false, 0, "0", "following.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.canModerate) + " kind " + std::to_string(c.kind));
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, c.kind);
        open(2, c.canModerate);
        EXPECT_EQ(fake(social->authenticationWebView())->evaluations, std::vector<std::string>{authenticateScript(c.flag, c.page)});
        window->setHidden(true);
    }
}

TEST_F(WebSocialControllerTest, ScriptValuesAreStringLiterals) {
    // Holds a character for each escaping rule: a single quote, a double quote, a backslash, a
    // newline and the three UTF-8 bytes of U+2028. Unescaped, the double quote would end the
    // literal early, and a raw newline is not allowed inside one. The single quote and the closing
    // script tag stay as they are, because the value sits in double quotes and is evaluated
    // directly.
    token = std::string("a'b\"c\\\n\xE2\x80\xA8</script>");
    open(2);
    EXPECT_EQ(fake(social->authenticationWebView())->evaluations,
              std::vector<std::string>{"post(\"https://c.test/authenticate.php\", {authentication_token: "
                                       "\"a'b\\\"c\\\\\\n\\u2028</script>\", redirect_url: \"https://c.test/following.php\", "
                                       "for_moderator: \"0\"});"});
}

// The server's redirect is followed as sent unless the user has just logged in natively or been
// activated; then the following page is shown whatever the server chose, the navigator reloads
// once and the push message's page stays pending. The onboarding flag is added only when the last
// path component is exactly following.php: /x/following.php?a=1 gains &show_onboarding=1, while
// /notfollowing.php is left alone.
TEST_F(WebSocialControllerTest, RedirectTargetByOnboardingAndNativeLogIn) {
    const std::string following = std::string(kHost) + "/following.php";
    const struct {
        std::string name;
        std::int64_t openStatus; // 2: signs in at once; 0 or 3: a page first, then the log-in
        bool nativeLogIn;
        std::string redirect;
        bool onboard;
        std::string shown;
        bool openPageTaken;
        unsigned reloads;
    } cases[] = {
        {"following with onboarding", 2, false, following, true, following + "?show_onboarding=1", true, 0},
        {"following without", 2, false, following, false, following, true, 0},
        {"the moderator page never has the flag", 2, false, std::string(kHost) + "/abuse_report.php", true,
         std::string(kHost) + "/abuse_report.php", true, 0},
        {"a deeper following page", 2, false, std::string(kHost) + "/x/following.php?a=1", true,
         std::string(kHost) + "/x/following.php?a=1&show_onboarding=1", true, 0},
        {"a path that only ends in the name", 2, false, std::string(kHost) + "/notfollowing.php", true,
         std::string(kHost) + "/notfollowing.php", true, 0},
        {"native log-in: following whatever the server sent", 0, true, std::string(kHost) + "/chats.php", false, following,
         false, 1},
        {"native log-in with onboarding", 0, true, std::string(kHost) + "/chats.php", true,
         following + "?show_onboarding=1", false, 1},
        {"activated since", 3, false, std::string(kHost) + "/chats.php", false, following, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.openStatus);
        // Set after opening and before the redirect, because the address is put together when the
        // redirect arrives.
        social->shouldShowFollowingOnboard = c.onboard;
        // These rows have a page on screen before the account becomes active. The native flag must
        // be set before the notification that starts the sign-in. In the row opened with status 3
        // it stays false, and the transition to active has the same effect.
        if (c.openStatus != 2) {
            social->hasLoggedInNatively = c.nativeLogIn;
            post({{"accountStatus", 2}, {"loginToken", "tok"}, {"canModerate", false}});
        }
        social->openPageData = nlohmann::json{{"type", "post"}};
        auto navigator = fake(social->session()->webView());
        // Compared as a difference, so reloads that happened while opening do not count.
        const unsigned reloadsBefore = navigator->reloads;
        fake(social->authenticationWebView())->simulateServerRedirect(c.redirect, web::NavigationType::FormSubmitted);
        driver.runLoop();
        EXPECT_EQ(content(), c.shown);
        // Taken means the stored data has been consumed. After a native log-in it is still there,
        // waiting for a later occasion.
        EXPECT_EQ(!social->openPageData.has_value(), c.openPageTaken);
        EXPECT_EQ(navigator->reloads - reloadsBefore, c.reloads);
        // Both flags are down after each row, whichever path was taken. If one survived, the next
        // sign-in would again be forced to the following page.
        EXPECT_FALSE(social->hasLoggedInNatively);
        EXPECT_FALSE(social->hasTransitionedFromInactiveToActive);
        window->setHidden(true);
    }
}

// Once signed in, a 401 asks for the link to be visited again without bothering the user, up to
// three times. The fourth error shows the alert instead and sets the count back to 0, so the fifth
// starts a new round: the notifications go 1, 2, 3, 3, 4 and the counter 1, 2, 3, 0, 1.
TEST_F(WebSocialControllerTest, AuthenticationErrorsRevisitThreeTimesThenAlert) {
    open(2, false, "E86A8E", true);
    Posts revisits(MNWebSocialRevisitLink);
    WebSocialVisitableViewController page(std::string(kHost) + "/following.php");
    auto fail401 = [&] {
        social->pageNavigatorRequestDidFail(*social->session(), page,
                                            foundation::Error(web::PageNavigatorErrorDomain, web::PageNavigatorErrorHTTPFailure,
                                                              {{"statusCode", 401}}));
        driver.runLoop();
    };
    for (int error = 1; error <= 3; ++error) {
        fail401();
        EXPECT_EQ(revisits.count, error);
        EXPECT_EQ(social->revisitAttemptCount, error);
        EXPECT_EQ(alert(), nullptr);
    }
    fail401();
    EXPECT_EQ(revisits.count, 3);
    EXPECT_EQ(social->revisitAttemptCount, 0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Not Authenticated Error");
    EXPECT_FALSE(social->didReceiveAuthenticationError);
    // Closes the alert before the next error is reported, so that the new round starts with the
    // community uncovered.
    nav->dismissViewController(false);
    driver.runLoop();
    fail401();
    EXPECT_EQ(revisits.count, 4);
    EXPECT_EQ(social->revisitAttemptCount, 1);
}

// A 401 that came before the sign-in is made good at the redirect by revisiting the link, but only
// if a page was already on screen and the log-in was not a native one. In the other two cases
// there is no old page worth revisiting, and the error stays remembered.
TEST_F(WebSocialControllerTest, ErrorBeforeTheSignInIsHandledAtTheRedirectOnlyOverAShownPage) {
    const struct {
        std::string name;
        std::int64_t openStatus;
        bool nativeLogIn;
        bool handled;
    } cases[] = {
        {"no page shown yet", 2, false, false},
        {"native log-in", 0, true, false},
        {"a page shown", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.openStatus);
        if (c.openStatus != 2) {
            social->hasLoggedInNatively = c.nativeLogIn;
            post({{"accountStatus", 2}, {"loginToken", "tok"}, {"canModerate", false}});
        }
        // Created after opening and after the status change, so it counts only what the redirect
        // causes.
        Posts revisits(MNWebSocialRevisitLink);
        social->didReceiveAuthenticationError = true;
        fake(social->authenticationWebView())->simulateServerRedirect(std::string(kHost) + "/following.php",
                                                                     web::NavigationType::FormSubmitted);
        driver.runLoop();
        EXPECT_EQ(revisits.count, c.handled ? 1 : 0);
        EXPECT_EQ(social->didReceiveAuthenticationError, !c.handled);
        window->setHidden(true);
    }
}

// The switch resembles the sign-in: a page is loaded, its finish sends one script, and the
// redirect names the page to show. The difference lies in the policy, for the redirect is allowed
// to go on in the hidden view while its target is shown as content too. hasSwitchedAccount marks
// the script as sent, and kind 1 gives for_moderator=1.
TEST_F(WebSocialControllerTest, SwitchIsSentOnceAndItsRedirectReplacesTheContent) {
    for (long kind : {1, 0}) {
        SCOPED_TRACE(kind);
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, kind);
        open(2, true, "E86A8E", true);
        auto sw = fake(social->switchAccountWebView());
        // Brings about by hand the state in which a tap on a menu switch link leaves the
        // controller: cover up, menu not taking taps, form page loading.
        social->showLoadingView();
        social->menubarWebView()->setUserInteractionEnabled(false);
        social->loadPostRequestPage(social->switchAccountWebView());
        driver.runLoop();
        EXPECT_EQ(sw->evaluations,
                  std::vector<std::string>{"post(\"https://c.test/switch_account.php?for_moderator=" + std::to_string(kind) + "\");"});
        EXPECT_TRUE(social->hasSwitchedAccount);
        // A further finish of the hidden view, such as the one the redirected page causes, must
        // not send the switch a second time.
        social->webViewDidFinishLoad(*sw);
        EXPECT_EQ(sw->evaluations.size(), 1u);

        const std::string target = std::string(kHost) + (kind ? "/abuse_report.php" : "/following.php");
        EXPECT_EQ(sw->simulateServerRedirect(target, web::NavigationType::FormSubmitted), web::NavigationPolicy::Allow);
        driver.runLoop();
        EXPECT_EQ(content(), target);
        EXPECT_TRUE(social->loadingView()->isHidden());
        EXPECT_TRUE(social->menubarWebView()->isUserInteractionEnabled());
        // Sent already: a later redirect is still shown, in place of the content.
        sw->simulateServerRedirect(std::string(kHost) + "/chats.php", web::NavigationType::FormSubmitted);
        driver.runLoop();
        EXPECT_EQ(content(), std::string(kHost) + "/chats.php");
        // The content was replaced in place both times; a pushed screen would have let the user go
        // back to a page of the other account.
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(sw->evaluations.size(), 1u);
        window->setHidden(true);
    }
}

TEST_F(WebSocialControllerTest, OpenPageDecisionsOfThePostRequestView) {
    const struct {
        std::string url;
        web::NavigationPolicy policy;
        std::string left;
        bool pushed, coverDown;
    } cases[] = {
        {std::string(kHost) + "/x/open_page.php", web::NavigationPolicy::Allow, "open_page", false, false},
        {std::string(kHost) + "/open_page.php2", web::NavigationPolicy::Cancel, "", true, false},
        {"", web::NavigationPolicy::Allow, "open_page", false, false},
        // Out of the community: nothing shown, the cover goes.
        {"https://evil.test/open_page.php", web::NavigationPolicy::Cancel, "", false, true},
        {"https://c.test.evil.net/x", web::NavigationPolicy::Cancel, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        open(0);
        social->requestForPosting = "open_page";
        social->showLoadingView();
        const auto screens = nav->viewControllers().size();
        // Sent as a redirect of the type Other, so the outcome depends on the address and the
        // pending request and not on a click.
        EXPECT_EQ(fake(social->postRequestWebView())->simulateNavigation(navigation(c.url, web::NavigationType::Other, true)),
                  c.policy);
        driver.runLoop();
        EXPECT_EQ(social->requestForPosting, c.left);
        ASSERT_EQ(nav->viewControllers().size(), screens + (c.pushed ? 1 : 0));
        if (c.pushed) {
            EXPECT_EQ(std::dynamic_pointer_cast<web::VisitableViewController>(nav->viewControllers().back())->visitableURL(), c.url);
        }
        // After a push the cover is still up at this point. It comes down at once only when the
        // answer is refused, since no later page would take it down.
        EXPECT_EQ(social->loadingView()->isHidden(), c.coverDown);
        window->setHidden(true);
    }
}

// A redirect in this view means the server has answered, so the cover and the menu lock go
// whatever was asked for, even with no request pending. Only the friends' invitation also pushes a
// screen and clears the request; the other values are left for their own handling.
TEST_F(WebSocialControllerTest, PostRequestRedirectTakesTheCoverDownForAnyRequest) {
    for (const std::string request : {"", "open_page", "show_invite_friends", "other"}) {
        SCOPED_TRACE(request);
        open(0);
        social->requestForPosting = request;
        social->showLoadingView();
        social->menubarWebView()->setUserInteractionEnabled(false);
        const auto screens = nav->viewControllers().size();
        // Calls the controller directly and not through the engine, so the navigation policy has
        // no part in the result.
        social->webViewDidReceiveServerRedirect(*fake(social->postRequestWebView()), std::string(kHost) + "/invited.php");
        driver.runLoop();
        EXPECT_TRUE(social->loadingView()->isHidden());
        EXPECT_TRUE(social->menubarWebView()->isUserInteractionEnabled());
        const bool invitation = request == "show_invite_friends";
        EXPECT_EQ(social->requestForPosting, invitation ? "" : request);
        EXPECT_EQ(nav->viewControllers().size(), screens + (invitation ? 1 : 0));
        window->setHidden(true);
    }
}

TEST_F(WebSocialControllerTest, HiddenViewsStayInTheCommunity) {
    using Policy = web::NavigationPolicy;
    const struct {
        std::string name;
        web::NavigationAction action;
        Policy policy;
        bool coverDown;
    } cases[] = {
        {"a redirect out", navigation("https://evil.test/x", web::NavigationType::FormSubmitted, true), Policy::Cancel, true},
        {"a link out", navigation("https://evil.test/x"), Policy::Cancel, false},
        {"a user-info address", navigation("https://c.test@evil.test/x"), Policy::Cancel, false},
        {"another port", navigation("https://c.test:8443/x"), Policy::Cancel, false},
        {"a frame out", navigation("https://evil.test/x", web::NavigationType::Other, false, false), Policy::Cancel, false},
        {"a script address", navigation("javascript:alert(1)"), Policy::Cancel, false},
        {"a page of the community", navigation(std::string(kHost) + "/chats.php"), Policy::Allow, false},
        {"a frame of the community", navigation(std::string(kHost) + "/f.php", web::NavigationType::Other, false, false),
         Policy::Allow, false},
    };
    for (const auto& c : cases) {
        // 0 stands for the switch view and 1 for the post view; both have to follow the same
        // rules.
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(c.name + (which ? " (post)" : " (switch)"));
            open(0);
            const std::string before = content();
            social->showLoadingView();
            auto view = which ? social->postRequestWebView() : social->switchAccountWebView();
            EXPECT_EQ(fake(view)->simulateNavigation(c.action), c.policy);
            driver.runLoop();
            EXPECT_EQ(social->loadingView()->isHidden(), c.coverDown);
            EXPECT_EQ(content(), before);
            EXPECT_EQ(alert(), nullptr);
            window->setHidden(true);
        }
    }
    // The authentication view lets its other navigations in the community go.
    open(0);
    auto auth = fake(social->authenticationWebView());
    for (auto type : {web::NavigationType::LinkActivated, web::NavigationType::Reload, web::NavigationType::Other})
        EXPECT_EQ(auth->simulateNavigation(navigation(std::string(kHost) + "/chats.php", type)), Policy::Allow);
    // Ordinary navigations of the authentication view are allowed and do not count as a sign-in.
    // That takes a posted token.
    EXPECT_FALSE(social->hasAuthenticated);
}

// The two form views report a failed load only when both conditions hold: the load had been
// committed and the network is down. Provisional failures and loads interrupted by a policy
// decision stay silent even offline. The interruption is something the controller's own cancelling
// brings about, so an alert for it would appear during normal use.
TEST_F(WebSocialControllerTest, FailedLoadsOfTheFormViewsAlertOnlyWhenCommittedAndUnreachable) {
    using Status = foundation::Reachability::Status;
    using Kind = web::LoadFailureKind;
    const struct {
        Kind kind;
        Status network;
        bool alerts;
    } cases[] = {
        {Kind::Committed, Status::NotReachable, true},
        {Kind::Committed, Status::ViaWiFi, false},
        {Kind::Provisional, Status::NotReachable, false},
        {Kind::InterruptedByPolicy, Status::NotReachable, false},
    };
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (which ? " post" : " switch"));
            open(0);
            foundation::Reachability::setInternetStatus(c.network);
            auto view = fake(which ? social->postRequestWebView() : social->switchAccountWebView());
            // Keeps the load pending so that failLoad() has something to end. With automatic
            // finishing it would be over before the failure is reported.
            view->finishesLoadsItself = false;
            view->loadRequest(web::URLRequest(std::string(kHost) + "/switch_account.php"));
            driver.runLoop();
            view->failLoad(foundation::Error(web::WebViewErrorDomain, web::WebViewErrorNetwork), c.kind);
            driver.runLoop();
            if (c.alerts) {
                ASSERT_NE(alert(), nullptr);
                EXPECT_EQ(alert()->title(), "Error");
                EXPECT_EQ(alert()->message(), "No internet connection.");
            } else {
                EXPECT_EQ(alert(), nullptr);
            }
            foundation::Reachability::setInternetStatus(Status::ViaWiFi);
            window->setHidden(true);
        }
    }
}

// A token that was sent may fail in several ways: the load breaks off, the server answers with a
// plain page, or it redirects to another origin. Each of them resets hasAuthenticated, drops the
// cover and shows an alert, which names the connection if the network is down. Only an
// interruption by a policy decision leaves everything waiting, because it comes from the
// controller's own cancel and a redirect is handled separately.
TEST_F(WebSocialControllerTest, FailedSignInTakesTheCoverDownSaysSoAndTriesAgainLater) {
    using Status = foundation::Reachability::Status;
    enum class How { ProvisionalFailure, CommittedFailure, AnsweredWithoutRedirect, RedirectedElsewhere, Interrupted };
    const struct {
        std::string name;
        How how;
        Status network;
        std::string title, message; // "" title and message: no alert
    } cases[] = {
        {"provisional failure", How::ProvisionalFailure, Status::ViaWiFi, "Not Authenticated Error", ""},
        {"provisional failure offline", How::ProvisionalFailure, Status::NotReachable, "Error", "No internet connection."},
        {"committed failure", How::CommittedFailure, Status::ViaWiFi, "Not Authenticated Error", ""},
        {"answered without a redirect", How::AnsweredWithoutRedirect, Status::ViaWiFi, "Not Authenticated Error", ""},
        {"redirected to another origin", How::RedirectedElsewhere, Status::ViaWiFi, "Not Authenticated Error", ""},
        {"only our own interruption", How::Interrupted, Status::ViaWiFi, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(2);
        auto auth = fake(social->authenticationWebView());
        ASSERT_EQ(auth->evaluations.size(), 1u);
        foundation::Reachability::setInternetStatus(c.network);
        if (c.how == How::RedirectedElsewhere) {
            EXPECT_EQ(auth->simulateServerRedirect("https://evil.test/following.php", web::NavigationType::FormSubmitted),
                      web::NavigationPolicy::Cancel);
        } else {
            // Left to finish itself, the load is an answer without a redirect: a second finish
            // after the token was sent, which counts as a failed sign-in. In the other rows it
            // stays pending until failLoad() ends it.
            auth->finishesLoadsItself = c.how == How::AnsweredWithoutRedirect;
            auth->loadRequest(web::URLRequest(std::string(kHost) + "/authenticate.php"));
            driver.runLoop();
            if (c.how != How::AnsweredWithoutRedirect)
                auth->failLoad(foundation::Error(web::WebViewErrorDomain, web::WebViewErrorNetwork),
                               c.how == How::CommittedFailure    ? web::LoadFailureKind::Committed
                               : c.how == How::Interrupted ? web::LoadFailureKind::InterruptedByPolicy
                                                           : web::LoadFailureKind::Provisional);
        }
        driver.runLoop();
        foundation::Reachability::setInternetStatus(Status::ViaWiFi);
        EXPECT_EQ(content(), "none");
        // The interrupted row ends here, with the sign-in still under way: token sent, cover up,
        // no alert. There is nothing to retry, so the second half of the loop is skipped.
        if (c.title.empty()) {
            EXPECT_EQ(alert(), nullptr);
            EXPECT_TRUE(social->hasAuthenticated);
            EXPECT_FALSE(social->loadingView()->isHidden());
            window->setHidden(true);
            continue;
        }
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        if (!c.message.empty()) {
            EXPECT_EQ(alert()->message(), c.message);
        }
        // The flag must be down, or the retry would be taken for done already. The menu stays
        // locked because nobody is signed in yet. The pending change makes the controller try
        // again when it next appears, and not at once, which could repeat the failure in a loop.
        EXPECT_FALSE(social->hasAuthenticated);
        EXPECT_TRUE(social->loadingView()->isHidden());
        EXPECT_FALSE(social->menubarWebView()->isUserInteractionEnabled());
        EXPECT_TRUE(social->shouldProcessChangeInAccountStatus);
        // When the community is on screen again, it signs in again.
        auth->finishesLoadsItself = true;
        nav->dismissViewController(false);
        driver.runLoop();
        nav->presentViewController(std::make_shared<ui::ViewController>(), false);
        driver.runLoop();
        nav->dismissViewController(false);
        driver.runLoop();
        // Closing the alert, then covering and uncovering the community, leads to one retry in
        // all: two page loads and two scripts including the first attempt. The pending mark is
        // gone afterwards.
        EXPECT_EQ(auth->htmlLoads.size(), 2u);
        EXPECT_EQ(auth->evaluations.size(), 2u);
        EXPECT_FALSE(social->shouldProcessChangeInAccountStatus);
        window->setHidden(true);
    }
}

TEST_F(WebSocialControllerTest, PageScreenPlacedWhileTheCommunityAppearsAppearsWithIt) {
    // A sign-in can finish while the community is still being presented.
    root = std::make_shared<ui::ViewController>();
    // The community is added as a child by hand here and not through open(), because open() runs
    // the loop until the presentation is over and the moment in between could not be reached.
    window = show(root);
    social = std::make_shared<WebSocialController>();
    social->webHost = kHost;
    social->accountStatus = 2;
    // Counts as signed in already, so no form page is loaded and the single request checked at the
    // end can only be the page placed below.
    social->hasAuthenticated = true;
    auto holder = std::make_shared<WebSocialNavigationController>(social);
    root->addChildViewController(holder);
    root->view()->addSubview(holder->view());
    // The transition is begun and deliberately left open while the page screen is placed. A screen
    // added at that moment must join the running transition: if it missed it, it would never count
    // as appeared and its page would not be loaded.
    holder->beginAppearanceTransition(true, false);
    social->presentVisitableForSession(social->session(), std::string(kHost) + "/following.php", web::VisitAction::Replace,
                                       false, "content_replace");
    holder->endAppearanceTransition();
    driver.runLoop();
    ASSERT_NE(social->topViewController(), nullptr);
    EXPECT_EQ(social->topViewController()->appearanceState(), ui::AppearanceState::Appeared);
    const auto& loads = fake(social->session()->webView())->requests;
    // One request shows that the page was loaded, and that it was not loaded once on placing and
    // again at the end of the transition.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, std::string(kHost) + "/following.php");
}

// ---- Links, the menu, the bridge ----

const std::vector<const char*> kActionNotifications = {
    MNWebSocialOpenLoginNotification,           MNWebSocialOpenSignupNotification,
    MNWebSocialOpenLoginSignupNotification,     MNWebSocialOpenResendActivationNotification,
    MNWebSocialOpenDifferentAccountNotification, MNWebSocialHideFollowingOnboardingNotification,
    MNWebSocialHideGroupsOnboardingNotification, MNWebSocialHideChatsOnboardingNotification,
    MNWebSocialPerformLogoutNotification,
};

// Each row listens to all nine notifications, so an action that posts the wrong one, or one too
// many, fails as surely as one that posts nothing. The hide actions also turn off their own
// onboarding flag and show their page again without it. Logout and inviting friends post nothing
// yet, since they ask a question first.
TEST_F(WebSocialControllerTest, ApplicationActionLinks) {
    const struct {
        std::string action;
        const char* posted; // null: none
        bool loggedInNatively;
        std::string shown; // the content page afterwards
    } cases[] = {
        {"login_in", MNWebSocialOpenLoginNotification, true, "following.php?logged_out=1"},
        {"sign_up", MNWebSocialOpenSignupNotification, true, "following.php?logged_out=1"},
        {"login_in_or_sign_up", MNWebSocialOpenLoginSignupNotification, true, "following.php?logged_out=1"},
        {"resend_activation", MNWebSocialOpenResendActivationNotification, false, "following.php?logged_out=1"},
        {"login_with_different_account", MNWebSocialOpenDifferentAccountNotification, true, "following.php?logged_out=1"},
        {"logout", nullptr, false, "following.php?logged_out=1"},
        {"hide_following_onboarding", MNWebSocialHideFollowingOnboardingNotification, false, "following.php"},
        {"hide_groups_onboarding", MNWebSocialHideGroupsOnboardingNotification, false, "group_menu.php"},
        {"hide_chats_onboarding", MNWebSocialHideChatsOnboardingNotification, false, "chats.php"},
        {"invite_friends", nullptr, false, "following.php?logged_out=1"},
        {"open_push_settings", nullptr, false, "following.php?logged_out=1"},
        {"unknown_action", nullptr, false, "following.php?logged_out=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        open(0);
        // All three flags start on, so the one that an action turns off stands out and the other
        // two prove untouched.
        social->shouldShowFollowingOnboard = social->shouldShowGroupOnboard = social->shouldShowChatsOnboard = true;
        std::map<std::string, int> posts;
        std::map<std::string, bool> flagWhenPosted;
        std::vector<foundation::ObserverToken> tokens;
        for (const char* name : kActionNotifications)
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(name, [&, name](const foundation::Notification&) {
                ++posts[name];
                // Notes the flag at the moment of posting. Listeners may start the log-in at once,
                // so it has to be set before the notification and not just by the end of the call.
                flagWhenPosted[name] = social->hasLoggedInNatively;
            }));
        // The application's list of opened addresses goes on growing from row to row, so only the
        // increase says something about this action.
        const auto opened = ui::Application::shared().openedURLs().size();
        social->handleOutsideLink(social->session(), "menolia://" + c.action);
        driver.runLoop();
        std::map<std::string, int> expected;
        if (c.posted) expected[c.posted] = 1;
        EXPECT_EQ(posts, expected);
        if (c.posted) {
            EXPECT_EQ(flagWhenPosted[c.posted], c.loggedInNatively);
        }
        EXPECT_EQ(social->hasLoggedInNatively, c.loggedInNatively);
        EXPECT_EQ(content(), std::string(kHost) + "/" + c.shown);
        EXPECT_EQ(social->shouldShowFollowingOnboard, c.action != "hide_following_onboarding");
        EXPECT_EQ(social->shouldShowGroupOnboard, c.action != "hide_groups_onboarding");
        EXPECT_EQ(social->shouldShowChatsOnboard, c.action != "hide_chats_onboarding");
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        const bool settings = c.action == "open_push_settings";
        ASSERT_EQ(ui::Application::shared().openedURLs().size(), opened + (settings ? 1 : 0));
        if (settings) {
            EXPECT_EQ(ui::Application::shared().openedURLs().back(), ui::Application::OpenSettingsURLString);
        }
        // Inviting friends asks for the contacts first (the address book's own prompt).
        EXPECT_EQ(alert() != nullptr, c.action == "logout" || c.action == "invite_friends");
        if (c.action == "invite_friends" && alert()) {
            EXPECT_EQ(alert()->title(), "Allow access to your contacts?");
        }
        window->setHidden(true);
    }
}

// The link merely asks. The flag and the notification follow when Logout is pressed; Cancel,
// Return and Escape leave both untouched. The count stays 0 through three refusals and reaches 1
// at the end, so earlier questions leave nothing behind that fires later.
TEST_F(WebSocialControllerTest, LogoutConfirmation) {
    open(2, false, "E86A8E", true);
    Posts logouts(MNWebSocialPerformLogoutNotification);
    social->handleOutsideLink(social->session(), "menolia://logout");
    driver.runLoop();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "Logging out of your account will disable online backups and TTC Mode.");
    ASSERT_EQ(alert()->actions().size(), 2u);
    EXPECT_EQ(alert()->actions()[0].title, "Cancel");
    EXPECT_EQ(alert()->actions()[1].title, "Logout");
    EXPECT_TRUE(driver.pressAlertButton("Cancel"));
    driver.runLoop();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(social->hasLoggedOutNatively);
    EXPECT_EQ(logouts.count, 0);
    // Return and Escape keep the account: Cancel is the question's cancel button.
    for (ui::Key key : {ui::Key::Return, ui::Key::Escape}) {
        SCOPED_TRACE(key == ui::Key::Return ? "Return" : "Escape");
        social->handleOutsideLink(social->session(), "menolia://logout");
        driver.runLoop();
        ASSERT_NE(alert(), nullptr);
        EXPECT_TRUE(ui::sendKey({key}));
        driver.settle();
        EXPECT_EQ(alert(), nullptr);
        EXPECT_FALSE(social->hasLoggedOutNatively);
        EXPECT_EQ(logouts.count, 0);
    }

    social->handleOutsideLink(social->session(), "menolia://logout");
    driver.runLoop();
    EXPECT_TRUE(driver.pressAlertButton("Logout"));
    driver.runLoop();
    EXPECT_TRUE(social->hasLoggedOutNatively);
    EXPECT_EQ(logouts.count, 1);
}

// The engine reports a frame's navigations apart from the page's: the page shown keeps its
// screen whatever its frames load, and only the community's frames load at all.
TEST_F(WebSocialControllerTest, FramesOfThePageShownLoadInPlaceOrNotAtAll) {
    using Policy = web::NavigationPolicy;
    // What a frame loads by itself, as the view reports it: the person followed nothing.
    const auto byItself = [](web::NavigationAction action) {
        // Separates what a frame loads unprompted from what a person follows in it. Without this
        // mark a frame's navigation to another site opens the browser; with it, it is just
        // cancelled, so an embedded page cannot open a browser unasked.
        action.startedByPage = true;
        return action;
    };
    // The policy tells whether the navigation goes on inside the page; the two flags tell what
    // happens in its place. A community link of the page itself is cancelled and pushed as a
    // screen, while the same address in a frame loads where it is. For other sites the frame's
    // navigation is always cancelled, and followed links go to the browser.
    const struct {
        std::string name;
        web::NavigationAction action;
        Policy policy;
        bool pushed, browser;
    } cases[] = {
        {"a frame of the community", byItself(navigation(std::string(kHost) + "/f.php", web::NavigationType::Other, false, false)),
         Policy::Allow, false, false},
        {"a link in a frame", navigation(std::string(kHost) + "/g.php", web::NavigationType::LinkActivated, false, false),
         Policy::Allow, false, false},
        {"an empty frame", byItself(navigation("about:blank", web::NavigationType::Other, false, false)), Policy::Allow, false, false},
        {"another site's frame", byItself(navigation("https://elsewhere.test/player", web::NavigationType::Other, false, false)),
         Policy::Cancel, false, false},
        {"a frame redirected out", byItself(navigation("https://elsewhere.test/x", web::NavigationType::Other, true, false)),
         Policy::Cancel, false, false},
        {"a look-alike frame", byItself(navigation("https://c.test.evil.net/f.php", web::NavigationType::Other, false, false)),
         Policy::Cancel, false, false},
        {"a script address in a frame", byItself(navigation("javascript:alert(1)", web::NavigationType::Other, false, false)),
         Policy::Cancel, false, false},
        // What the person follows in a frame to another site opens it as from the page; frames
        // show no other site.
        {"a link in a frame out", navigation("https://elsewhere.test/x", web::NavigationType::LinkActivated, false, false),
         Policy::Cancel, false, true},
        {"a click's script in a frame out", navigation("https://elsewhere.test/x", web::NavigationType::Other, false, false),
         Policy::Cancel, false, true},
        {"a link in a frame to a script address", navigation("javascript:alert(1)", web::NavigationType::LinkActivated, false, false),
         Policy::Cancel, false, false},
        // The page's own links, for contrast.
        {"a link of the page", navigation(std::string(kHost) + "/g.php"), Policy::Cancel, true, false},
        {"a link of the page out", navigation("https://elsewhere.test/x"), Policy::Cancel, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(0);
        const size_t screens = nav->viewControllers().size();
        EXPECT_EQ(fake(social->session()->webView())->simulateNavigation(c.action), c.policy);
        driver.runLoop();
        EXPECT_EQ(nav->viewControllers().size(), screens + (c.pushed ? 1 : 0));
        EXPECT_EQ(dynamic_cast<ui::InAppBrowserViewController*>(nav->presentedViewController()) != nullptr, c.browser);
        window->setHidden(true);
    }
}

TEST_F(WebSocialControllerTest, OutsideLinksByOriginAndScheme) {
    const struct {
        std::string url;
        bool pushed, browser;
    } cases[] = {
        {"https://c.test/x.php", true, false},
        {"https://C.TEST/x.php", true, false},
        // Pages that only begin with the host's text are other sites.
        {"https://c.test.evil.net/x", false, true},
        {"https://c.test@evil.net/x", false, true},
        {"https://c.test:8443/x", false, true},
        {"http://c.test/x", false, true},
        {"https://elsewhere.test/", false, true},
        // No other scheme opens anything.
        {"mailto:team@example.com", false, false},
        {"tel:+15551234", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"data:text/html,<p>x</p>", false, false},
        {"menolia:settings", false, false},
        {"menoliaapp://open", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        open(0);
        // Gives the bar a distinctive colour, so that the later comparison shows the browser takes
        // its tint from this bar and not from a default.
        nav->navigationBar().setBarTintColor(gfx::Color{0.9, 0.4, 0.55, 1});
        social->handleOutsideLink(social->session(), c.url);
        driver.runLoop();
        EXPECT_EQ(nav->viewControllers().size(), c.pushed ? 2u : 1u);
        auto* browser = dynamic_cast<ui::InAppBrowserViewController*>(nav->presentedViewController());
        ASSERT_EQ(browser != nullptr, c.browser);
        if (browser) {
            EXPECT_EQ(browser->url(), c.url);
            EXPECT_EQ(browser->preferredBarTintColor(), nav->navigationBar().barTintColor());
            auto page = fake(browser->webView());
            ASSERT_FALSE(page->requests.empty());
            EXPECT_EQ(page->requests.back().url, c.url);
            // Nothing of the community's session or bridge.
            EXPECT_EQ(browser->webView()->configuration()->cookieStore, web::WebViewConfiguration::CookieStore::Private);
            EXPECT_TRUE(browser->webView()->engine()->scriptMessageHandlerNames().empty());
            // Closing is given a second, after which the community must have nothing presented on
            // it.
            EXPECT_TRUE(driver.tap("Done"));
            driver.runLoop();
            advance(1);
            EXPECT_EQ(nav->presentedViewController(), nullptr);
        }
        window->setHidden(true);
    }
}

// The parameter depends on page and status. The following, chats and more pages get inactive=1 at
// status 3 and logged_out=1 at 0 or 5. At status 2 the following, group and chats pages get
// show_onboarding=1 if their flag is on. The group page has no logged-out form, and
// abuse_report.php stays plain. In x.php#a?b/chats.php the name stands in the fragment, not in the
// path, so nothing is added.
TEST_F(WebSocialControllerTest, MenuTapsChooseTheContentPage) {
    const struct {
        std::int64_t status;
        bool onboard;
        std::string tapped, shown;
    } cases[] = {
        {3, false, "chats.php", "chats.php?inactive=1"},
        {0, false, "chats.php", "chats.php?logged_out=1"},
        {2, true, "chats.php", "chats.php?show_onboarding=1"},
        {2, false, "chats.php", "chats.php"},
        {5, false, "chats.php?a=1", "chats.php?a=1&logged_out=1"},
        {3, false, "x.php#a?b/chats.php", "x.php#a?b/chats.php"},
        {2, true, "following.php", "following.php?show_onboarding=1"},
        {3, true, "following.php", "following.php?inactive=1"},
        {0, true, "group_menu.php", "group_menu.php"},
        {3, true, "group_menu.php", "group_menu.php"},
        {2, true, "group_menu.php", "group_menu.php?show_onboarding=1"},
        {2, true, "more_menu.php", "more_menu.php"},
        {3, false, "more_menu.php", "more_menu.php?inactive=1"},
        {0, false, "more_menu.php", "more_menu.php?logged_out=1"},
        {0, false, "abuse_report.php", "abuse_report.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.tapped);
        // Opens with a status that starts nothing unexpected, then sets the real one directly and
        // without a notification. The tap is thus the only thing that reacts to it, and no status
        // change replaces the page first.
        open(c.status == 2 ? 2 : 0, false, "E86A8E", true);
        social->accountStatus = c.status;
        social->shouldShowFollowingOnboard = social->shouldShowGroupOnboard = social->shouldShowChatsOnboard = c.onboard;
        auto menu = fake(social->menubarWebView());
        // The menu cancels its own navigation, otherwise the page would load inside the menu
        // strip. The target replaces the content screen, so the stack stays at one.
        EXPECT_EQ(menu->simulateNavigation(navigation(std::string(kHost) + "/" + c.tapped)), web::NavigationPolicy::Cancel);
        driver.runLoop();
        EXPECT_EQ(content(), std::string(kHost) + "/" + c.shown);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        window->setHidden(true);
    }
    // The menu's own loads go, and nothing else is intercepted; none leaves the community.
    open(0);
    auto menu = fake(social->menubarWebView());
    const std::string before = content();
    for (auto type : {web::NavigationType::Other, web::NavigationType::Reload, web::NavigationType::FormSubmitted})
        EXPECT_EQ(menu->simulateNavigation(navigation(std::string(kHost) + "/menu.php?x", type)), web::NavigationPolicy::Allow);
    EXPECT_EQ(menu->simulateNavigation(navigation("https://evil.test/menu.php", web::NavigationType::Other, true)),
              web::NavigationPolicy::Cancel);
    EXPECT_EQ(fake(social->authenticationWebView())->simulateNavigation(navigation(std::string(kHost) + "/chats.php")),
              web::NavigationPolicy::Allow);
    driver.runLoop();
    // Allowed menu loads, the refused redirect and the authentication view's click all leave the
    // content page alone.
    EXPECT_EQ(content(), before);
    // An outside tap opens the browser; another scheme does nothing.
    EXPECT_EQ(menu->simulateNavigation(navigation("mailto:team@example.com")), web::NavigationPolicy::Cancel);
    driver.runLoop();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(menu->simulateNavigation(navigation("https://elsewhere.test/")), web::NavigationPolicy::Cancel);
    driver.runLoop();
    EXPECT_NE(dynamic_cast<ui::InAppBrowserViewController*>(nav->presentedViewController()), nullptr);
    EXPECT_EQ(content(), before);
}

// The host part of the link sets the stored kind. An unknown host keeps the kind but still goes
// through the whole switch with it: menu reloaded, cover up, form page loaded, script sent. A tap
// on switch_to_moderator_account at kind 0 stores 1, requests the menu with for_moderator=1 and
// posts the same flag.
TEST_F(WebSocialControllerTest, MenuSwitchLinksStartTheSwitch) {
    const struct {
        std::string host;
        long kindBefore, kindAfter;
    } cases[] = {
        {"switch_to_moderator_account", 0, 1},
        {"switch_to_user_account", 1, 0},
        {"anything_else", 1, 1},
        {"anything_else", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, c.kindBefore);
        open(2, true, "E86A8E", true);
        // Stands for a switch made earlier. The tap has to clear this mark, since the finish of
        // the form page sends nothing while it is set and a second switch would hang under the
        // cover.
        social->hasSwitchedAccount = true;
        auto menu = fake(social->menubarWebView());
        const auto menuLoads = menu->requests.size();
        EXPECT_EQ(menu->simulateNavigation(navigation("menolia://" + c.host)), web::NavigationPolicy::Cancel);
        // Checked before the loop runs: the kind, the cover and the new menu request are dealt
        // with inside the tap. The order matters, because the menu address and the script both
        // read the stored kind.
        EXPECT_EQ(storedKind(), c.kindAfter);
        EXPECT_FALSE(social->loadingView()->isHidden());
        ASSERT_EQ(menu->requests.size(), menuLoads + 1);
        EXPECT_EQ(menu->requests.back().url, std::string(kHost) + (c.kindAfter ? "/menu.php?for_moderator=1&color=E86A8E"
                                                                               : "/menu.php?can_moderate=1&color=E86A8E"));
        driver.runLoop();
        auto sw = fake(social->switchAccountWebView());
        EXPECT_EQ(sw->htmlLoads.size(), 1u);
        EXPECT_EQ(sw->evaluations, std::vector<std::string>{"post(\"https://c.test/switch_account.php?for_moderator=" +
                                                            std::to_string(c.kindAfter) + "\");"});
        window->setHidden(true);
    }
}

// A page's message reaches the menu only if it is text, holds a JSON object whose "to" is
// "menu_webview", comes through the right handler from the community's origin, and is not too
// long. The text goes into a script unquoted, which is why it must be valid JSON first: anything
// else would be run as code in the menu.
TEST_F(WebSocialControllerTest, BridgeRelaysOnlyCommunityMessagesToTheMenu) {
    const std::string page = std::string(kHost) + "/following.php";
    // The two long rows lie on either side of 64 KiB. The fixed part around the filler is 31
    // characters, so 65,504 filler characters make 65,535 in all, which is relayed, and 66,560
    // make 66,591, which is not.
    const struct {
        std::string name;
        std::string handler;
        nlohmann::json body;
        std::string from;
        bool relayed;
    } cases[] = {
        {"a text message", "NativeAppInterface", "{\"to\":\"menu_webview\",\"body\":\"remove_highlight_chat_tab\"}", page, true},
        {"whitespace kept", "NativeAppInterface", " \n{ \"to\" : \"menu_webview\" }\t", page, true},
        {"extra members", "NativeAppInterface", "{\"to\":\"menu_webview\",\"body\":1,\"x\":[1,2]}", page, true},
        {"an object body", "NativeAppInterface", "{\"to\":\"menu_webview\",\"body\":{\"a\":[null,true]}}", page, true},
        {"an array body", "NativeAppInterface", "{\"to\":\"menu_webview\",\"body\":[1,\"2\"]}", page, true},
        {"a script object", "NativeAppInterface", {{"to", "menu_webview"}, {"body", "x"}}, page, false},
        {"invalid JSON", "NativeAppInterface", "{\"to\":\"menu_webview\",body:1}", page, false},
        {"a top-level array", "NativeAppInterface", "[{\"to\":\"menu_webview\"}]", page, false},
        {"another target", "NativeAppInterface", "{\"to\":\"content_webview\"}", page, false},
        {"no target", "NativeAppInterface", "{\"body\":\"x\"}", page, false},
        {"a numeric target", "NativeAppInterface", "{\"to\":7}", page, false},
        {"another handler", "Other", "{\"to\":\"menu_webview\"}", page, false},
        {"another origin", "NativeAppInterface", "{\"to\":\"menu_webview\"}", "https://evil.invalid/", false},
        {"a look-alike origin", "NativeAppInterface", "{\"to\":\"menu_webview\"}", "https://c.test.evil.net/", false},
        {"at the limit", "NativeAppInterface",
         "{\"to\":\"menu_webview\",\"body\":\"" + std::string(64 * 1024 - 32, 'x') + "\"}", page, true},
        {"over the limit", "NativeAppInterface", "{\"to\":\"menu_webview\",\"body\":\"" + std::string(65 * 1024, 'x') + "\"}",
         page, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(0);
        auto pageView = fake(social->session()->webView());
        auto menu = fake(social->menubarWebView());
        menu->evaluations.clear();
        pageView->evaluations.clear();
        // Registers the same receiver under a second name. Without it the "another handler" row
        // would pass simply because nobody listens; this way the receiver itself has to check the
        // name.
        pageView->addScriptMessageHandler("Other", social->nativeAppInterface());
        pageView->simulateScriptMessage(c.handler, c.body, c.from);
        driver.runLoop();
        if (c.relayed) {
            ASSERT_EQ(menu->evaluations.size(), 1u);
            // The text is passed on exactly as received, with its own spaces and line breaks, and
            // is not parsed and written out again.
            EXPECT_EQ(menu->evaluations[0], "postMessage(" + c.body.get<std::string>() + ")");
        } else {
            EXPECT_TRUE(menu->evaluations.empty());
        }
        EXPECT_TRUE(pageView->evaluations.empty());
        window->setHidden(true);
    }
}

// The script goes to the page and not to the menu, and it is queued: nothing has been evaluated
// when the call returns. Code that takes the page down right after this call should let the loop
// run first.
TEST_F(WebSocialControllerTest, DisconnectPusherRunsInThePageShown) {
    open(0);
    auto page = fake(social->session()->webView());
    page->evaluations.clear();
    social->disconnectPusher();
    EXPECT_TRUE(page->evaluations.empty()) << "asynchronous";
    driver.runLoop();
    EXPECT_EQ(page->evaluations, std::vector<std::string>{"disconnectPusher()"});
}

// The request's limit is 60 seconds. At 59 the page is still loading, with no alert and the
// activity indicator on; two more seconds make 61, and the time-out is reported like any network
// failure while the network itself is up.
TEST_F(WebSocialControllerTest, PageThatDoesNotAnswerInAMinuteFailsAsANetworkFailure) {
    open(0);
    auto page = fake(social->session()->webView());
    // The page is never answered, so only the time-out can end the request.
    page->finishesLoadsItself = false;
    social->presentVisitableForSession(social->session(), std::string(kHost) + "/chats.php", web::VisitAction::Replace, false,
                                       "content_replace");
    driver.runLoop();
    advance(59);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    advance(2);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Network Error");
    // The request has ended: the activity indicator does not turn on for good.
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
}

} // namespace
