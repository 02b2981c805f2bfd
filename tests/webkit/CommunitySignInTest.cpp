// The community screen on the real engine, against the site stand-in: the hidden view posts the
// token, the redirect is caught and the navigator's view shows the page with the session; failed
// sign-ins say so; a dropped session is revisited; the menu switches accounts; the pages message
// the menu through the bridge.
#include <algorithm>

#include <gtest/gtest.h>

#include "community/WebSocialController.h"
#include "community/web/WebSocialNotifications.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/device/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/CommunityScreen.h"

namespace {

class CommunitySignInTest : public communitytest::CommunityScreenTest {
protected:
    void open(const std::string& token, bool moderator = false, long kind = -1) {
        showCommunity(kind >= 0 ? kind : moderator ? 1 : 0, [&](WebSocialController& controller) {
            controller.accountStatus = 2;
            controller.authenticationToken = token;
            controller.canModerate = moderator;
        });
    }
    ui::AlertController* alert() const { return dynamic_cast<ui::AlertController*>(social->presentedViewController()); }
};

TEST_F(CommunitySignInTest, SignsInShowsTheRedirectTargetAndRevisitsADroppedSession) {
    // A token that would end a quoted literal, a line, or the script element.
    const std::string token = "a'b\"c\\\xE2\x80\xA8</script>";
    site.acceptToken(token, "ann@example.com");
    int authenticated = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        MNWebSocialHasAuthenticated, [&](const foundation::Notification&) { ++authenticated; });
    open(token);

    // The hidden view has no size and still loaded the page and ran its script.
    EXPECT_EQ(social->authenticationWebView()->frame().width, 0);
    EXPECT_EQ(social->authenticationWebView()->frame().height, 0);
    const auto posts = requests("/authenticate.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].fields, (std::map<std::string, std::string>{{"authentication_token", token},
                                                                   {"redirect_url", webHost + "/following.php"},
                                                                   {"for_moderator", "0"}}));
    // The navigator's view, not the hidden one, fetches the page, once, with the session.
    const auto pages = requests("/following.php");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].method, "GET");
    EXPECT_NE(pages[0].cookie.find(testsupport::CommunitySite::kSessionCookieName), std::string::npos);
    EXPECT_TRUE(pages[0].userAgent.ends_with(" iOSMenoliaApp/" + device::ApplicationInfo::main().shortVersion()))
        << pages[0].userAgent;
    EXPECT_EQ(authenticated, 1);
    EXPECT_EQ(content(), webHost + "/following.php");
    auto page = social->session()->webView();
    EXPECT_EQ(page->url(), webHost + "/following.php");
    EXPECT_NE(page->engine()->evaluate("document.body.innerText").find("Signed in as ann@example.com"), std::string::npos);
    EXPECT_NE(social->authenticationWebView()->url(), webHost + "/following.php");
    EXPECT_TRUE(social->loadingView()->isHidden());
    EXPECT_TRUE(social->menubarWebView()->isUserInteractionEnabled());
    EXPECT_EQ(alert(), nullptr) << "the cancelled redirect is no failure";
    EXPECT_TRUE(site.lastRequest("/menu.php"));

    // The site forgets the session: the page answers 401, and each revisit loads it again until
    // the fourth error shows the alert.
    site.dropSessions();
    social->session()->reload();
    driver.settle();
    EXPECT_EQ(requests("/following.php").size(), 5u);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Not Authenticated Error");
    EXPECT_EQ(social->revisitAttemptCount, 0);
}

TEST_F(CommunitySignInTest, FailedSignInsTakeTheCoverDownAndSaySo) {
    const struct {
        std::string name;
        bool stopped, known, elsewhere;
    } cases[] = {
        {"an unknown token", false, false, false},
        {"a redirect to another origin", false, true, true},
        {"the site stopped", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.known) site.acceptToken("tok", "ann@example.com");
        site.setAuthenticateRedirect(c.elsewhere ? std::optional<std::string>(testsupport::CommunitySite::kOtherOrigin)
                                                 : std::nullopt);
        if (c.stopped) site.stop();
        open(c.known ? "tok" : "unknown");
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "Not Authenticated Error");
        EXPECT_FALSE(social->hasAuthenticated);
        EXPECT_TRUE(social->loadingView()->isHidden());
        EXPECT_FALSE(social->menubarWebView()->isUserInteractionEnabled());
        EXPECT_TRUE(social->shouldProcessChangeInAccountStatus);
        EXPECT_EQ(content(), "none");
        window->setHidden(true);
    }
}

TEST_F(CommunitySignInTest, MenuSwitchesToTheModeratorAccount) {
    site.acceptToken("tok", "ann@example.com");
    open("tok", true, 0);
    ASSERT_EQ(content(), webHost + "/following.php");
    ASSERT_TRUE(driver.tapLink("Mod"));
    driver.settle();
    const auto switches = requests("/switch_account.php");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].method, "POST");
    EXPECT_EQ(switches[0].query, "for_moderator=1");
    EXPECT_EQ(content(), webHost + "/abuse_report.php");
    EXPECT_NE(site.lastRequest("/menu.php")->query.find("for_moderator=1"), std::string::npos);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey(WebSocialController::kAccountTypeKey), 1);
    EXPECT_TRUE(social->loadingView()->isHidden());
    EXPECT_NE(social->session()->webView()->engine()->evaluate("document.body.innerText").find("(moderator)"),
              std::string::npos);
}

TEST_F(CommunitySignInTest, PagesMessageTheMenuThroughTheBridge) {
    site.acceptToken("tok", "ann@example.com");
    open("tok");
    auto menu = social->menubarWebView()->engine();
    auto page = social->session()->webView()->engine();
    auto received = [&] { return nlohmann::json::parse(menu->evaluate("JSON.stringify(window.received)"), nullptr, false); };

    // The text message reaches the menu; the object and the invalid text do not.
    menu->evaluate("window.received = []");
    EXPECT_EQ(page->evaluate("postSamples()"), "true");
    driver.settle();
    EXPECT_EQ(received(), nlohmann::json::array({{{"to", "menu_webview"}, {"body", "text from Following"}}}));

    // Finishing the chats page clears the menu's chats highlight.
    menu->evaluate("window.received = []");
    social->presentVisitableForSession(social->session(), webHost + "/chats.php", web::VisitAction::Replace, false,
                                       "content_replace");
    driver.settle();
    const auto afterChats = received();
    ASSERT_TRUE(afterChats.is_array()) << menu->evaluate("JSON.stringify(window.received)");
    const nlohmann::json highlight = {{"to", "menu_webview"}, {"body", "remove_highlight_chat_tab"}};
    EXPECT_NE(std::find(afterChats.begin(), afterChats.end(), highlight), afterChats.end()) << afterChats.dump();

    // The page closes its realtime connection once.
    social->disconnectPusher();
    driver.settle();
    EXPECT_EQ(page->evaluate("window.pusherDisconnects"), "1");
}

// A page with a frame of its own site and one of another: the page stays one screen, its frame
// shows in place, no browser opens, and the other site's frame, which posts to every handler a
// page may know, never reaches the menu.
TEST_F(CommunitySignInTest, FramesOfAPageStayInItsScreenAndOtherSitesCannotReachTheMenu) {
    testsupport::LocalHttpServer elsewhere;
    elsewhere.serve("/frame.html",
                    "<html><body><script>"
                    "var names = ['NativeAppInterface', 'nativeAppInterface', 'bridge'];"
                    "for (var i = 0; i < names.length; i++) {"
                    " var h = window.webkit && webkit.messageHandlers && webkit.messageHandlers[names[i]];"
                    " if (!h) continue;"
                    " h.postMessage('{\"to\": \"menu_webview\", \"body\": \"from elsewhere\"}');"
                    " h.postMessage({to: 'menu_webview', body: 'object from elsewhere'}); }"
                    "</script></body></html>",
                    200, "text/html");
    site.addPage("inner.php", "Inner", "<p>Inner</p>");
    site.addPage("framed.php", "Framed",
                 "<iframe src=\"inner.php\"></iframe><iframe src=\"" + elsewhere.baseURL() + "frame.html\"></iframe>");
    site.acceptToken("tok", "ann@example.com");
    open("tok");
    auto menu = social->menubarWebView()->engine();
    menu->evaluate("window.received = []");
    const size_t screens = nav->viewControllers().size();

    social->presentVisitableForSession(social->session(), webHost + "/framed.php", web::VisitAction::Advance, false, "");
    driver.settle();
    EXPECT_EQ(nav->viewControllers().size(), screens + 1);
    ASSERT_GT(nav->viewControllers().size(), screens);
    auto screen = std::dynamic_pointer_cast<web::VisitableViewController>(nav->viewControllers()[screens]);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->visitableURL(), webHost + "/framed.php");
    EXPECT_EQ(social->presentedViewController(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    auto page = social->session()->webView()->engine();
    EXPECT_EQ(page->url(), webHost + "/framed.php");
    EXPECT_EQ(page->evaluate("frames[0].document.title"), "Inner");
    EXPECT_TRUE(elsewhere.requests().empty()) << "the other site's frame loaded";

    // The page messages the menu; its frames do not, its own site's included.
    const auto received = nlohmann::json::parse(menu->evaluate("JSON.stringify(window.received)"), nullptr, false);
    ASSERT_TRUE(received.is_array());
    for (const auto& message : received) EXPECT_EQ(message["body"].get<std::string>().find("elsewhere"), std::string::npos) << message;
    const nlohmann::json fromPage = {{"to", "menu_webview"}, {"body", "text from Framed"}};
    const nlohmann::json fromFrame = {{"to", "menu_webview"}, {"body", "text from Inner"}};
    EXPECT_NE(std::find(received.begin(), received.end(), fromPage), received.end()) << received;
    EXPECT_EQ(std::find(received.begin(), received.end(), fromFrame), received.end()) << received;
}

} // namespace
