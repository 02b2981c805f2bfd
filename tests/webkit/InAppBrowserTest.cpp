// The in-app browsers on the real engine: a local page shows, and its picture holds the text;
// another site's page starts below the bar, which names the site; what the person opens in a new
// window shows in the browser itself.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitWebView.h"
#include "views/QVBlogViewController.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/PageWait.h"

namespace fs = std::filesystem;

namespace {

class InAppBrowserTest : public testsupport::UITest {
protected:
    void SetUp() override { ui::WebView::setEngineFactory(nullptr); }

    bool waitFor(const std::function<bool()>& condition) { return testsupport::waitForPage(driver, condition); }
};

TEST_F(InAppBrowserTest, ShowsALocalPageAndHidesItsIndicator) {
    const fs::path page = folder_.path() / "site" / "help.html";
    fs::create_directories(page.parent_path());
    std::ofstream(page) << R"(<html><head><title>Help</title></head>
<body style="margin:0; padding:12px; font: 30px sans-serif; background: white; color: black">
<h1 style="margin:0">Cycle help page</h1><p>Answers for every day.</p></body></html>)";

    auto browser = std::make_shared<QVBlogViewController>();
    browser->setURLString(web::fileURLForPath(page));
    browser->setTitle("Help");
    auto window = show(std::make_shared<ui::NavigationController>(browser));
    driver.settle();
    ASSERT_TRUE(waitFor([&] { return browser->progressIndicator()->isHidden(); }));
    EXPECT_EQ(browser->webView()->title(), "Help");

    fs::path shot = folder_.path() / "browser.png";
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) shot = fs::path(shots) / "browser.png";
    ASSERT_TRUE(driver.snapshot(shot));
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    // The heading sits just below the bars (64 points): dark text pixels there.
    const double scale = picture->scale();
    int dark = 0;
    for (int y = static_cast<int>(64 * scale); y < static_cast<int>(120 * scale); y += 2)
        for (int x = 0; x < static_cast<int>(300 * scale); x += 2)
            if (picture->pixelAt(x, y).red < 0.3) ++dark;
    EXPECT_GT(dark, 50) << "the page's text is not in the picture";
}

TEST_F(InAppBrowserTest, PageOfAnotherSiteStartsBelowTheBarThatNamesTheSite) {
    testsupport::LocalHttpServer site;
    // A black band along the page's top edge, and a link to the same server under another name.
    const std::string next = "http://localhost:" + std::to_string(site.port()) + "/next.html";
    site.serve("/band.html",
               "<html><head><title>Band</title></head><body style=\"margin:0; background:white\">"
               "<div style=\"height:40px; background:black\"></div><a id=\"next\" href=\"" + next + "\">Next</a></body></html>",
               200, "text/html");
    site.serve("/next.html", "<html><head><title>Next</title></head><body>Next</body></html>", 200, "text/html");
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + "band.html");
    root->presentViewController(browser, false);
    driver.settle();
    ASSERT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Band"; }));
    driver.settle();

    EXPECT_EQ(browser->navigationBar().topItem()->title(), "127.0.0.1");
    const ui::Rect bar = browser->navigationBar().frame();
    const ui::Rect page = browser->webView()->frame();
    EXPECT_EQ(page.y, bar.y + bar.height);
    EXPECT_EQ(page.y + page.height, browser->view()->bounds().height);

    fs::path shot = folder_.path() / "in-app-browser.png";
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) shot = fs::path(shots) / "in-app-browser.png";
    ASSERT_TRUE(driver.snapshot(shot));
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    // The band shows right under the bar, across the screen.
    const double scale = picture->scale();
    const double bandTop = bar.y + bar.height;
    for (double y : {bandTop + 4, bandTop + 36})
        for (double x : {10.0, 180.0, 360.0}) {
            auto pixel = picture->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
            EXPECT_LT(pixel.red + pixel.green + pixel.blue, 0.3) << x << ", " << y;
        }
    auto below = picture->pixelAt(static_cast<int>(180 * scale), static_cast<int>((bandTop + 60) * scale));
    EXPECT_GT(below.red + below.green + below.blue, 2.7);

    // Another site: the bar follows.
    ASSERT_EQ(browser->webView()->engine()->evaluate("document.getElementById('next').click(); true"), "true");
    ASSERT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Next"; }));
    driver.settle();
    EXPECT_EQ(browser->navigationBar().topItem()->title(), "localhost");
}

// A phone's in-app browser has one page: a window the person opens (a link's target, a click's
// window.open) shows in it. A window the page opens by itself, and a script or data address
// meant for a new window, open nothing.
TEST_F(InAppBrowserTest, WhatThePersonOpensInANewWindowShowsInTheBrowser) {
    testsupport::LocalHttpServer site;
    site.serve("/landing.html", "<html><head><title>Landed</title></head><body>Landed</body></html>", 200, "text/html");
    const std::string landing = site.baseURL() + "landing.html";
    const std::string cover = " style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px; display: block\"";
    // What the page would load, if a script or data address were shown anywhere.
    const std::string scripted = "javascript:location.href='" + landing + "'";
    const std::string data = "data:text/html,<img src='" + landing + "'>";
    const struct {
        std::string name, body;
        bool tapped; // the person taps the page's top
        bool opens;  // the landing page shows in the browser
        std::string posted = {}; // the body the landing page is sent, if a form posts it
    } cases[] = {
        {"a link to a new window", "<a href=\"landing.html\" target=\"_blank\"" + cover + ">New</a>", true, true},
        {"a click opening a window", "<button onclick=\"window.open('landing.html')\"" + cover + ">Open</button>", true, true},
        {"a form posted to a new window",
         "<form method=\"post\" action=\"landing.html\" target=\"_blank\"><input type=\"hidden\" name=\"day\" value=\"3 &amp; 4\">"
         "<button" + cover + ">Send</button></form>",
         true, true, "day=3+%26+4"},
        {"the page opening a window by itself", "<script>setTimeout(function () { window.open('landing.html'); }, 0);</script>",
         false, false},
        {"a link to a script address in a new window", "<a href=\"" + scripted + "\" target=\"_blank\"" + cover + ">Run</a>", true,
         false},
        {"a click opening a script address in a window",
         "<button onclick=\"window.open(&quot;" + scripted + "&quot;)\"" + cover + ">Run</button>", true, false},
        {"a link to a data address in a new window", "<a href=\"" + data + "\" target=\"_blank\"" + cover + ">Data</a>", true, false},
        {"a click opening a data address in a window",
         "<button onclick=\"window.open(&quot;" + data + "&quot;)\"" + cover + ">Data</button>", true, false},
    };
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/start-" + std::to_string(++n) + ".html";
        site.serve(path, "<html><head><title>Start</title></head><body style=\"margin:0\">" + c.body + "</body></html>", 200,
                   "text/html");
        const auto landed = site.requestCount("/landing.html");
        auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + path.substr(1));
        root->presentViewController(browser, false);
        driver.settle();
        ASSERT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Start"; }));
        driver.settle();
        if (c.tapped) {
            ASSERT_TRUE(testsupport::ok(driver.tapAt(browser->webView()->convert(ui::Point{100, 60}, nullptr))));
        }
        waitFor([&] { return browser->webView()->engine()->title() == "Landed"; });
        driver.settle();
        EXPECT_EQ(site.requestCount("/landing.html") - landed, c.opens ? 1u : 0u);
        if (c.opens) {
            auto sent = site.lastRequest("/landing.html");
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->method, c.posted.empty() ? "GET" : "POST");
            EXPECT_EQ(sent->body, c.posted);
        }
        EXPECT_EQ(browser->webView()->engine()->title(), c.opens ? "Landed" : "Start");
        EXPECT_EQ(browser->webView()->engine()->url(), c.opens ? landing : site.baseURL() + path.substr(1));
        // Still the one browser, over the screen that opened it, naming the site.
        EXPECT_EQ(root->presentedViewController(), browser.get());
        EXPECT_EQ(browser->viewControllers().size(), 1u);
        EXPECT_EQ(browser->navigationBar().topItem()->title(), "127.0.0.1");
        browser->done();
        driver.settle();
    }
}

} // namespace
