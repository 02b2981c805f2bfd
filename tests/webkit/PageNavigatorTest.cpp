// The page navigator on the real engine, over the community site stand-in: one page screen on a
// navigation controller, then each report in turn. One case, so the engine starts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "community/web/WebSocialVisitableViewController.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageNavigator.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/UITest.h"

namespace {

struct NavigatorLog : web::PageNavigatorDelegate {
    std::vector<std::string> events;
    void pageNavigatorDidLoadWebView(web::PageNavigator&) override { events.push_back("web view"); }
    void pageNavigatorDidProposeVisit(web::PageNavigator&, const std::string& url, web::VisitAction action) override {
        events.push_back("propose " + url + (action == web::VisitAction::Advance ? " advance" : " replace"));
    }
    void pageNavigatorDidOpenExternalURL(web::PageNavigator&, const std::string& url) override {
        events.push_back("external " + url);
    }
    void pageNavigatorRequestDidStart(web::PageNavigator&) override { events.push_back("start"); }
    void pageNavigatorRequestDidFinish(web::PageNavigator&) override { events.push_back("finish"); }
    void pageNavigatorRequestDidFail(web::PageNavigator&, web::VisitableViewController&, const foundation::Error& error) override {
        if (error.code == web::PageNavigatorErrorHTTPFailure)
            events.push_back("fail http " + error.userInfo.json().value("statusCode", nlohmann::json(0)).dump());
        else
            events.push_back(error.code == web::PageNavigatorErrorNetworkFailure ? "fail network" : "fail other");
    }
    void pageNavigatorDidRender(web::PageNavigator&, web::VisitableViewController& screen) override {
        events.push_back("render " + screen.title());
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

class PageNavigatorTest : public testsupport::UITest {
protected:
    void SetUp() override { ui::WebView::setEngineFactory(nullptr); }
};

TEST_F(PageNavigatorTest, VisitsProposalsExternalAddressesAndFailuresOnTheSite) {
    testsupport::CommunitySite site;
    auto configuration = std::make_shared<web::WebViewConfiguration>();
    configuration->applicationNameForUserAgent = "MenoliaTests/2.1";
    auto navigator = web::PageNavigator::make(configuration, site.baseURL());
    auto log = std::make_shared<NavigatorLog>();
    navigator->setDelegate(log);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = show(nav);

    // The first visit: start, finish, render with the title, which the bar shows.
    auto following = std::make_shared<WebSocialVisitableViewController>(site.url("following.php"));
    nav->pushViewController(following, false);
    navigator->visit(following);
    driver.settle();
    EXPECT_EQ(log->take(), (Events{"web view", "start", "finish", "render Following"}));
    EXPECT_EQ(following->title(), "Following");
    EXPECT_EQ(nav->navigationBar().topItem()->title(), "Following");
    EXPECT_NE(driver.dump().find("\"Following\""), std::string::npos);
    auto request = site.lastRequest("/following.php");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->userAgent.ends_with(" MenoliaTests/2.1")) << request->userAgent;
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) driver.snapshot(std::filesystem::path(shots) / "community-page.png");
    auto webView = following->visitableWebView();
    ASSERT_TRUE(webView);

    // A link to a page of the site is proposed, not loaded.
    ASSERT_TRUE(driver.tapLink("Chats"));
    EXPECT_EQ(log->take(), (Events{"propose " + site.url("chats.php") + " advance"}));
    EXPECT_FALSE(site.lastRequest("/chats.php"));
    EXPECT_EQ(webView->url(), site.url("following.php"));

    // Another origin and the application's scheme are reported; the page stays.
    ASSERT_TRUE(driver.tapLink("Elsewhere"));
    ASSERT_TRUE(driver.tapLink("Open settings"));
    EXPECT_EQ(log->take(), (Events{"external " + std::string(testsupport::CommunitySite::kOtherOrigin), "external menolia:settings"}));
    EXPECT_EQ(webView->url(), site.url("following.php"));
    EXPECT_FALSE(driver.tapLink("Nowhere"));

    // A server redirect out of the site, on a visit of the navigator's own.
    auto away = std::make_shared<WebSocialVisitableViewController>(site.url("away.php"));
    nav->pushViewController(away, false);
    navigator->visit(away);
    driver.settle();
    // The request it started ends (a finish, no render), so no activity indicator stays on.
    // The screen, which never showed its page, is taken off before the address is reported:
    // the first screen shows its page as it was, not loaded again.
    EXPECT_EQ(log->take(), (Events{"start", "finish", "external " + std::string(testsupport::CommunitySite::kOtherOrigin)}));
    EXPECT_EQ(webView->title(), "Following");
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(nav->topViewController(), following.get());
    EXPECT_EQ(following->visitableWebView(), webView);
    EXPECT_EQ(navigator->currentVisitable(), following);

    // Then the failures, each request ended after its failure as a finished one is (what hides
    // the activity indicator).
    site.setRequiresSession(true);
    navigator->reload();
    driver.settle();
    EXPECT_EQ(log->take(), (Events{"start", "fail http 401", "finish"}));
    cookies::CookieStorage::shared().setCookie(site.sessionCookie());
    following->reloadVisitable();
    driver.settle();
    EXPECT_EQ(log->take(), (Events{"start", "finish", "render Following"}));
    EXPECT_NE(site.lastRequest("/following.php")->cookie.find(testsupport::CommunitySite::kSessionCookieName), std::string::npos);

    for (auto [path, status] : {std::pair{"missing.php", 404}, std::pair{"broken.php", 500}}) {
        auto screen = std::make_shared<WebSocialVisitableViewController>(site.url(path));
        nav->pushViewController(screen, false);
        navigator->visit(screen);
        driver.settle();
        EXPECT_EQ(log->take(), (Events{"start", "fail http " + std::to_string(status), "finish"})) << path;
    }
    site.stop();
    navigator->reload();
    driver.settle();
    EXPECT_EQ(log->take(), (Events{"start", "fail network", "finish"}));
}


// A visit let go to the engine and, before the engine asked about it (its page process still
// starting), a visit of the next screen: both loads are the navigator's own. The newest loads
// and renders; neither is proposed as a visit of its own.
TEST_F(PageNavigatorTest, AVisitRightAfterAVisitLoadsWithoutAProposal) {
    // The engine up: a page made before it has started has no engine view to watch yet.
    web::Engine::shared();
    testsupport::CommunitySite site;
    auto navigator = web::PageNavigator::make(nullptr, site.baseURL());
    auto log = std::make_shared<NavigatorLog>();
    navigator->setDelegate(log);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = show(nav);
    auto following = std::make_shared<WebSocialVisitableViewController>(site.url("following.php"));
    nav->pushViewController(following, false);
    navigator->visit(following);
    auto engine = std::dynamic_pointer_cast<web::WebKitWebView>(navigator->webView()->engine());
    ASSERT_TRUE(engine);
    // A turn of the toolkit's loop at a time, so that nothing of the engine's comes in between.
    ::WebKitWebView* engineView = WEBKIT_WEB_VIEW(engine->gtkWidget());
    web::spinUntil([&] { return webkit_web_view_is_loading(engineView); });
    ASSERT_TRUE(webkit_web_view_is_loading(engineView)) << "the first visit let go";
    auto chats = std::make_shared<WebSocialVisitableViewController>(site.url("chats.php"));
    nav->pushViewController(chats, false);
    navigator->visit(chats);
    driver.settle();
    const Events events = log->take();
    // Where the wait stood when it ended, for a failure seen once on a loaded machine.
    EXPECT_NE(std::find(events.begin(), events.end(), "render Chats"), events.end())
        << testing::PrintToString(events) << "; loading: view " << navigator->webView()->isLoading() << ", engine "
        << webkit_web_view_is_loading(engineView) << ", pending " << web::WebKitWebView::hasPendingWork()
        << ", outside work " << foundation::OutsideWork::count();
    for (const std::string& event : events) EXPECT_EQ(event.rfind("propose", 0), std::string::npos) << event;
    EXPECT_EQ(chats->title(), "Chats");
}

} // namespace
