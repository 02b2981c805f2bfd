// The in-app browsers on the real engine: a local page shows, and its picture holds the text;
// another site's page starts below the bar, which names the site; what the person opens in a new
// window shows in the browser itself.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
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

    // The browser's bar button titled `title`, on either side; null when it has none.
    static ui::BarButtonItemRef barButton(ui::InAppBrowserViewController& browser, const std::string& title) {
        auto* item = browser.navigationBar().topItem();
        if (!item) return nullptr;
        for (const auto* side : {&item->leftBarButtonItems(), &item->rightBarButtonItems()})
            for (const auto& button : *side)
                if (button->title() == title) return button;
        return nullptr;
    }
    // Whether Back and Forward are there and enabled as `back` and `forward` say.
    static testing::AssertionResult history(ui::InAppBrowserViewController& browser, bool back, bool forward) {
        auto b = barButton(browser, "Back"), f = barButton(browser, "Forward");
        if (!b || !f) return testing::AssertionFailure() << "the bar has no Back or no Forward";
        if (b->isEnabled() != back || f->isEnabled() != forward)
            return testing::AssertionFailure() << "Back " << (b->isEnabled() ? "enabled" : "disabled") << ", Forward "
                                               << (f->isEnabled() ? "enabled" : "disabled");
        return testing::AssertionSuccess();
    }
    // A page titled "Start" holding `body`, served at `path` and opened in a browser presented over
    // `root`; null when it never showed.
    std::shared_ptr<ui::InAppBrowserViewController> openStart(testsupport::LocalHttpServer& site, ui::ViewController& root,
                                                              const std::string& path, const std::string& body) {
        site.serve(path, "<html><head><title>Start</title></head><body style=\"margin:0\">" + body + "</body></html>", 200,
                   "text/html");
        auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + path.substr(1));
        root.presentViewController(browser, false);
        driver.settle();
        if (!waitFor([&] { return browser->webView()->engine()->title() == "Start"; })) return nullptr;
        driver.settle();
        return browser;
    }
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
        const auto landed = site.requestCount("/landing.html");
        auto browser = openStart(site, *root, path, c.body);
        ASSERT_TRUE(browser);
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

// Wherever the person went from the page they opened, in it or to a new window, Back brings
// them to that page again and Forward returns; each is enabled only when there is somewhere
// to go.
TEST_F(InAppBrowserTest, BackAndForwardFollowTheHistoryOfWhatThePersonOpened) {
    testsupport::LocalHttpServer site;
    site.serve("/landing.html", "<html><head><title>Landed</title></head><body>Landed</body></html>", 200, "text/html");
    const std::string cover = " style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px; display: block\"";
    const struct {
        std::string name, body;
    } cases[] = {
        {"a link", "<a href=\"landing.html\"" + cover + ">Next</a>"},
        {"a link to a new window", "<a href=\"landing.html\" target=\"_blank\"" + cover + ">New</a>"},
        {"a click opening a window", "<button onclick=\"window.open('landing.html')\"" + cover + ">Open</button>"},
        {"a form posted to a new window",
         "<form method=\"post\" action=\"landing.html\" target=\"_blank\"><input type=\"hidden\" name=\"day\" value=\"3\">"
         "<button" + cover + ">Send</button></form>"},
    };
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/from-" + std::to_string(++n) + ".html";
        const std::string start = site.baseURL() + path.substr(1);
        auto browser = openStart(site, *root, path, c.body);
        ASSERT_TRUE(browser);
        auto page = [&] { return browser->webView()->engine()->title(); };
        EXPECT_TRUE(history(*browser, false, false));

        ASSERT_TRUE(testsupport::ok(driver.tapAt(browser->webView()->convert(ui::Point{100, 60}, nullptr))));
        ASSERT_TRUE(waitFor([&] { return page() == "Landed"; }));
        driver.settle();
        EXPECT_TRUE(history(*browser, true, false));

        ASSERT_TRUE(testsupport::ok(driver.tap("Back")));
        EXPECT_TRUE(waitFor([&] { return page() == "Start" && !browser->webView()->isLoading(); }));
        driver.settle();
        EXPECT_EQ(browser->webView()->url(), start);
        EXPECT_TRUE(history(*browser, false, true));

        ASSERT_TRUE(testsupport::ok(driver.tap("Forward")));
        EXPECT_TRUE(waitFor([&] { return page() == "Landed" && !browser->webView()->isLoading(); }));
        driver.settle();
        EXPECT_TRUE(history(*browser, true, false));
        EXPECT_EQ(root->presentedViewController(), browser.get());
        browser->done();
        driver.settle();
    }
}

// The bar holds Back, Forward, the site's name and Done, each readable whole, on a phone's
// screen and on a narrow one.
TEST_F(InAppBrowserTest, TheBarHoldsBackForwardTheSiteAndDoneAtEverySize) {
    testsupport::LocalHttpServer site;
    site.serve("/page.html", "<html><head><title>Page</title></head><body>Page</body></html>", 200, "text/html");
    const struct {
        std::string name;
        ui::Size size;
    } sizes[] = {{"a phone's screen", {375, 667}}, {"a narrow screen", {320, 480}}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        ui::Screen::setSize(c.size);
        auto root = std::make_shared<ui::ViewController>();
        auto window = show(root);
        auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + "page.html");
        root->presentViewController(browser, false);
        driver.settle();
        ASSERT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Page"; }));
        driver.settle();
        for (const char* text : {"Back", "Forward", "127.0.0.1", "Done"}) EXPECT_TRUE(driver.shows(text)) << text;
        EXPECT_EQ(driver.layoutFlaws(), std::vector<std::string>{});
        const std::string name = "in-app-browser-" + std::to_string(static_cast<int>(c.size.width)) + ".png";
        fs::path shot = folder_.path() / name;
        if (const char* shots = std::getenv("MENOLIA_SHOTS")) shot = fs::path(shots) / name;
        EXPECT_TRUE(driver.snapshot(shot));
        browser->done();
        driver.settle();
        window.reset();
        ui::Screen::reset();
    }
}

// What the engine cannot show goes to the desktop, which opens it with the program the person
// chose: a mail address, a file to download. An address that nothing opens is said to be so;
// one the page goes to by itself opens nothing.
TEST_F(InAppBrowserTest, WhatThePageCannotShowGoesToTheDesktop) {
    testsupport::LocalHttpServer site;
    testsupport::LocalHttpServer::Reply attachment;
    attachment.body = "day,flow\n1,light\n";
    attachment.contentType = "text/csv";
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"../../cycle.csv\""}};
    site.serve("/cycle.csv", attachment);
    testsupport::LocalHttpServer::Reply pageAsFile;
    pageAsFile.body = "<html><body>Saved</body></html>";
    pageAsFile.contentType = "text/html";
    pageAsFile.headers = {{"Content-Disposition", "attachment; filename=\"saved.html\""}};
    site.serve("/saved.html", pageAsFile);
    site.serve("/archive.zip", std::string("PK\x03\x04", 4), 200, "application/zip");
    const std::string cover = " style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px; display: block\"";
    const struct {
        std::string name, body;
        bool tapped;
        std::string opened; // what the desktop is asked to open; "" for nothing
        bool alert = false; // the person hears that nothing opens it
    } cases[] = {
        {"a mail link", "<a href=\"mailto:help@example.org?subject=Cycle\"" + cover + ">Mail</a>", true,
         "mailto:help@example.org?subject=Cycle"},
        {"a telephone link", "<a href=\"tel:+15550100\"" + cover + ">Call</a>", true, "tel:+15550100"},
        {"a file sent as an attachment", "<a href=\"cycle.csv\"" + cover + ">Download</a>", true, site.baseURL() + "cycle.csv"},
        {"a page sent as an attachment", "<a href=\"saved.html\"" + cover + ">Save</a>", true, site.baseURL() + "saved.html"},
        {"a file of a type no page shows", "<a href=\"archive.zip\"" + cover + ">Zip</a>", true, site.baseURL() + "archive.zip"},
        {"a link of a scheme nothing opens", "<a href=\"nothing-opens-this:here\"" + cover + ">Odd</a>", true, "", true},
        {"the page going to a mail address by itself",
         "<script>setTimeout(function () { location.href = 'mailto:self@example.org'; }, 0);</script>", false, ""},
    };
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/page-" + std::to_string(++n) + ".html";
        const std::string start = site.baseURL() + path.substr(1);
        const auto openedBefore = ui::Application::shared().openedURLs().size();
        auto browser = openStart(site, *root, path, c.body);
        ASSERT_TRUE(browser);
        if (c.tapped) {
            ASSERT_TRUE(testsupport::ok(driver.tapAt(browser->webView()->convert(ui::Point{100, 60}, nullptr))));
        }
        const auto opened = [&] {
            const auto& all = ui::Application::shared().openedURLs();
            return std::vector<std::string>(all.begin() + static_cast<long>(openedBefore), all.end());
        };
        if (!c.opened.empty()) {
            EXPECT_TRUE(waitFor([&] { return !opened().empty(); }));
        } else if (c.alert) {
            EXPECT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));
        } else {
            waitFor([&] { return !opened().empty() || driver.alert() != nullptr; });
        }
        driver.settle();
        EXPECT_EQ(opened(), c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
        EXPECT_EQ(driver.alert() != nullptr, c.alert);
        if (driver.alert()) {
            ASSERT_TRUE(testsupport::ok(driver.pressAlertButton("OK")));
        }
        // The page that had the link stays.
        EXPECT_EQ(browser->webView()->engine()->title(), "Start");
        EXPECT_EQ(browser->webView()->url(), start);
        browser->done();
        driver.settle();
    }
}

// A form the person sends from a site arrives as the site sent it, from its origin and page with
// its cookies (one of them only for the site's own requests), whether it opens in place or in a
// new window.
TEST_F(InAppBrowserTest, AFormSentToANewWindowArrivesFromTheSiteWithItsCookies) {
    testsupport::LocalHttpServer site;
    site.serve("/landing.html", "<html><head><title>Landed</title></head><body>Landed</body></html>", 200, "text/html");
    const std::string host = "http://localhost:" + std::to_string(site.port());
    const std::string cover = " style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px; display: block\"";
    const struct {
        std::string name, target;
    } cases[] = {{"in place", "_self"}, {"to a new window", "_blank"}};
    auto root = std::make_shared<ui::ViewController>();
    auto window = show(root);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/form-" + std::to_string(++n) + ".html";
        testsupport::LocalHttpServer::Reply page;
        page.body = "<html><head><title>Start</title></head><body style=\"margin:0\"><form method=\"post\" action=\"landing.html\" "
                    "target=\"" + c.target + "\"><input type=\"hidden\" name=\"day\" value=\"3\"><button" + cover +
                    ">Send</button></form></body></html>";
        page.contentType = "text/html";
        page.headers = {{"Set-Cookie", "sid=s1; Path=/; SameSite=Lax"}, {"Set-Cookie", "plain=p1; Path=/"}};
        site.serve(path, page);
        const auto landed = site.requestCount("/landing.html");
        auto browser = std::make_shared<ui::InAppBrowserViewController>(host + path);
        root->presentViewController(browser, false);
        driver.settle();
        ASSERT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Start"; }));
        driver.settle();
        ASSERT_TRUE(testsupport::ok(driver.tapAt(browser->webView()->convert(ui::Point{100, 60}, nullptr))));
        EXPECT_TRUE(waitFor([&] { return browser->webView()->engine()->title() == "Landed"; }));
        driver.settle();
        ASSERT_EQ(site.requestCount("/landing.html") - landed, 1u);
        auto sent = site.lastRequest("/landing.html");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, "POST");
        EXPECT_EQ(sent->body, "day=3");
        EXPECT_EQ(sent->header("Origin"), host);
        EXPECT_EQ(sent->header("Referer"), host + path);
        EXPECT_EQ(sent->header("Cookie"), "sid=s1; plain=p1");
        browser->done();
        driver.settle();
    }
}

} // namespace
