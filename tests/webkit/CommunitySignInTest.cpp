// The community's sign-in on the real engine, against the site stand-in: the hidden view posts
// the token, the redirect is caught and the navigator's view shows the page with the session;
// failed sign-ins say so; a dropped session is revisited.
#include <gtest/gtest.h>

#include "community/WebSocialController.h"
#include "community/web/WebSocialNotifications.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/device/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/WebView.h"
#include "platform/web/VisitableViewController.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/UITest.h"

namespace {

class CommunitySignInTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory(nullptr);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
    void TearDown() override {
        if (window) window->setHidden(true);
    }

    void open(const std::string& token, bool moderator = false) {
        webHost = site.baseURL();
        webHost.pop_back();
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, moderator ? 1 : 0);
        root = std::make_shared<ui::ViewController>();
        window = show(root);
        social = std::make_shared<WebSocialController>();
        social->webHost = webHost;
        social->skinNavBarTintColor = "E86A8E";
        social->accountStatus = 2;
        social->authenticationToken = token;
        social->canModerate = moderator;
        nav = std::make_shared<WebSocialNavigationController>(social);
        root->presentViewController(nav, false);
        driver.settle();
    }
    std::vector<testsupport::CommunitySite::Request> requests(const std::string& path) const {
        std::vector<testsupport::CommunitySite::Request> found;
        for (auto& r : site.requests())
            if (r.path == path) found.push_back(r);
        return found;
    }
    std::string content() const {
        auto page = std::dynamic_pointer_cast<web::VisitableViewController>(social->topViewController());
        return page ? page->visitableURL() : "none";
    }
    ui::AlertController* alert() const { return dynamic_cast<ui::AlertController*>(social->presentedViewController()); }

    testsupport::CommunitySite site;
    std::string webHost;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebSocialController> social;
    std::shared_ptr<WebSocialNavigationController> nav;
};

TEST_F(CommunitySignInTest, SignsInShowsTheRedirectTargetAndRevisitsADroppedSession) {
    // A token that would end a quoted literal, a line, or the script element.
    const std::string token = "a'b\"c\\\xE2\x80\xA8</script>";
    site.acceptToken(token, "ann@example.com");
    int authenticated = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        MNWebSocialHasAuthenticated, [&](const foundation::Notification&) { ++authenticated; });
    open(token);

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

} // namespace
