// A page's alert, confirm, prompt and print on the real engine, tapped as a person does: in the
// in-app browser the person sees the site's dialogs as the program's alerts and answers them; a
// page of the program's own is answered at once; a print never holds the page.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/OutsideWork.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/PageWait.h"

namespace {

// Links that ask the person something and write the answer into the page's title.
constexpr const char* kDialogsPage = R"(<html><head><title>Asks</title></head>
<body style="margin:0; font: 20px sans-serif">
<p><a href="#" onclick="alert('Saved on the site'); document.title = 'after alert'; return false">Alert</a></p>
<p><a href="#" onclick="document.title = confirm('Leave the group?') ? 'confirmed' : 'declined'; return false">Confirm</a></p>
<p><a href="#" onclick="var t = prompt('Your name?', 'Ann'); document.title = t === null ? 'no name' : 'name ' + t; return false">Prompt</a></p>
<p><a href="#" onclick="window.print(); document.title = 'printed'; return false">Print</a></p>
</body></html>)";

struct PageDialogCase {
    std::string link;
    // The alert the in-app browser shows (none for a print), its buttons, and the person's answer.
    std::optional<std::string> message;
    std::vector<std::string> buttons;
    std::string typed;  // added to a prompt's text before the answer
    std::string answer; // the button pressed, or the key ("Return", "Escape")
    std::string browserTitle; // the page's title after the answer, in the in-app browser
    std::string ownTitle;     // and on a page of the program's own, answered at once
};

const std::vector<PageDialogCase> kPageDialogCases = {
    {"Alert", "Saved on the site", {"OK"}, "", "OK", "after alert", "after alert"},
    {"Confirm", "Leave the group?", {"Cancel", "OK"}, "", "OK", "confirmed", "declined"},
    {"Confirm", "Leave the group?", {"Cancel", "OK"}, "", "Cancel", "declined", "declined"},
    {"Prompt", "Your name?", {"Cancel", "OK"}, " Lee", "OK", "name Ann Lee", "no name"},
    {"Prompt", "Your name?", {"Cancel", "OK"}, " Lee", "Cancel", "no name", "no name"},
    // A browser's keys: Return is OK, Escape cancels.
    {"Alert", "Saved on the site", {"OK"}, "", "Return", "after alert", "after alert"},
    {"Confirm", "Leave the group?", {"Cancel", "OK"}, "", "Return", "confirmed", "declined"},
    {"Confirm", "Leave the group?", {"Cancel", "OK"}, "", "Escape", "declined", "declined"},
    {"Prompt", "Your name?", {"Cancel", "OK"}, " Lee", "Return", "name Ann Lee", "no name"},
    {"Prompt", "Your name?", {"Cancel", "OK"}, " Lee", "Escape", "no name", "no name"},
    {"Print", std::nullopt, {}, "", "", "printed", "printed"},
};

class PageDialogsTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory(nullptr);
        site.serve("/asks.html", kDialogsPage, 200, "text/html");
    }
    void TearDown() override { ui::AlertBox::closeAll(); }

    bool waitFor(const std::function<bool()>& condition) { return testsupport::waitForPage(driver, condition); }

    // The in-app browser over a screen, showing the site's `path` once its title is `title`.
    std::shared_ptr<ui::InAppBrowserViewController> openBrowser(const std::string& path, const std::string& title) {
        auto root = std::make_shared<ui::ViewController>();
        window = show(root);
        auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + path);
        root->presentViewController(browser, false);
        driver.settle();
        auto page = browser->webView()->engine();
        EXPECT_TRUE(waitFor([&] { return page->title() == title; })) << page->title();
        driver.settle();
        return browser;
    }

    // Red, green and blue added up (0 to 3) in the screen's `picture` at (`x`, `y`) of the page
    // under the browser's bar.
    static double brightnessOnPage(const gfx::Image& picture, ui::InAppBrowserViewController& browser, double x, double y) {
        const ui::Rect bar = browser.navigationBar().frame();
        const auto pixel = picture.pixelAt(static_cast<int>(x * picture.scale()), static_cast<int>((bar.y + bar.height + y) * picture.scale()));
        return pixel.red + pixel.green + pixel.blue;
    }

    testsupport::LocalHttpServer site;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PageDialogsTest, TheInAppBrowserShowsASitesDialogsAndThePersonAnswersThem) {
    auto browser = openBrowser("asks.html", "Asks");
    auto page = browser->webView()->engine();
    ASSERT_EQ(page->title(), "Asks");

    for (const auto& c : kPageDialogCases) {
        SCOPED_TRACE(c.link + " answered " + c.answer);
        ASSERT_TRUE(testsupport::ok(driver.tapLink(c.link)));
        if (c.message) {
            ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; })) << "no alert; the page's title: " << page->title();
            auto* alert = driver.alert();
            EXPECT_EQ(alert->message(), *c.message);
            EXPECT_EQ(alert->title(), "127.0.0.1");
            std::vector<std::string> buttons;
            for (int i = 0; i < alert->numberOfButtons(); ++i) buttons.push_back(alert->buttonTitle(i));
            EXPECT_EQ(buttons, c.buttons);
            if (c.link == "Prompt") {
                auto* field = dynamic_cast<ui::AlertView&>(*alert).textField(0);
                ASSERT_TRUE(field);
                EXPECT_EQ(field->text(), "Ann");
                ASSERT_TRUE(testsupport::ok(driver.type(c.typed)));
            }
            // The program goes on meanwhile: the page waits for the person, not the loop.
            EXPECT_FALSE(web::WebKitWebView::hasPendingWork());
            if (c.answer == "Return" || c.answer == "Escape") {
                // What Return presses is the button drawn emphasised.
                const int emphasised = alert->defaultButtonIndex();
                ASSERT_GE(emphasised, 0);
                EXPECT_TRUE(alert->buttonView(emphasised)->titleLabel().font().isBold());
                EXPECT_EQ(alert->buttonTitle(emphasised), "OK");
                ASSERT_TRUE(ui::sendKey({c.answer == "Return" ? ui::Key::Return : ui::Key::Escape}));
            } else {
                ASSERT_TRUE(testsupport::ok(driver.pressAlertButton(c.answer)));
            }
        }
        EXPECT_TRUE(waitFor([&] { return page->title() == c.browserTitle; })) << page->title();
        EXPECT_FALSE(driver.alert());
        page->evaluate("document.title = 'Asks'");
    }
}

// A picture taken while a site's dialog waits shows the page under the dialog, as the window
// does, and comes at once: the page, held by its dialog, draws nothing new until answered.
TEST_F(PageDialogsTest, APictureWhileASitesDialogWaitsShowsThePageUnderIt) {
    site.serve("/band.html",
               "<html><head><title>Band</title></head><body style=\"margin:0; background:white\">"
               "<div style=\"height:40px; background:black\"></div>"
               "<a href=\"#\" onclick=\"document.title = confirm('Leave the group?') ? 'confirmed' : 'declined'; return false\">"
               "Ask</a></body></html>",
               200, "text/html");
    auto browser = openBrowser("band.html", "Band");
    auto page = browser->webView()->engine();
    ASSERT_EQ(page->title(), "Band");
    ASSERT_TRUE(testsupport::ok(driver.tapLink("Ask")));
    ASSERT_TRUE(waitFor([&] { return driver.alert() != nullptr; }));

    ASSERT_TRUE(testsupport::ok(driver.snapshot(folder_.path() / "asked.png")));
    EXPECT_TRUE(driver.alert()) << "the dialog waits for the person";
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    // The band under the bar, beside the dialog: black under the dimming, the page below it lighter.
    const auto at = [&](double x, double y) { return brightnessOnPage(*picture, *browser, x, y); };
    EXPECT_LT(at(10, 20), 0.3) << "the page under the dialog is not in the picture";
    EXPECT_GT(at(10, 120), 0.9);

    ASSERT_TRUE(testsupport::ok(driver.pressAlertButton("OK")));
    EXPECT_TRUE(waitFor([&] { return page->title() == "confirmed"; })) << page->title();
}

// A dialog the page opens by itself, not on a tap, on each road a page takes to open one.
struct PageOpenedDialogCase {
    std::string kind;    // alert, confirm or prompt
    std::string road;    // how the page that asks is reached, and when it asks
    std::string message; // the alert the in-app browser shows
};

// The roads: the page asks from its load handler, or from a timer once loaded; it is the first
// page, or one the person's tap or the page before's script led to.
const std::vector<std::string> kPageOpenedRoads = {"load", "timer", "tapped-link", "page-navigates", "timer-after-tapped-link"};

const std::vector<PageOpenedDialogCase> kPageOpenedDialogCases = [] {
    std::vector<PageOpenedDialogCase> cases;
    for (const auto& road : kPageOpenedRoads) {
        cases.push_back({"alert", road, "Saved on the site"});
        cases.push_back({"confirm", road, "Leave the group?"});
        cases.push_back({"prompt", road, "Your name?"});
    }
    return cases;
}();

void PrintTo(const PageOpenedDialogCase& c, std::ostream* out) { *out << c.kind << " on " << c.road; }

class PageOpenedDialogsTest : public PageDialogsTest, public ::testing::WithParamInterface<PageOpenedDialogCase> {};

// The page under a dialog it opens by itself is in the runner's picture, as in the window, once
// the page was drawn; one that asks from its load handler, before it was ever drawn (the engine
// draws nothing while the dialog holds it), has no picture to show, and the runner says so:
// never the page the person left, nor a wait for a picture that cannot come.
TEST_P(PageOpenedDialogsTest, APictureWhileThePagesOwnDialogWaitsShowsThePageUnderIt) {
    const auto& c = GetParam();
    const std::string ask = c.kind == "alert"     ? "alert('Saved on the site'); document.title = 'answered'"
                            : c.kind == "confirm" ? "document.title = confirm('Leave the group?') ? 'answered' : 'declined'"
                                                  : "document.title = prompt('Your name?', 'Ann') === 'Ann' ? 'answered' : 'no name'";
    const bool timer = c.road.rfind("timer", 0) == 0;
    const std::string asking = "/band-" + c.kind + "-" + c.road + ".html";
    // A page that asks from a timer once it was drawn: its timer looks every 50 ms whether the
    // program has settled after the load (and so has its own picture of the page), which a fixed
    // delay cannot promise on a busy machine.
    const std::string onTimer = "(function look() { setTimeout(function () { if (document.body.dataset.drawn) { " + ask +
                                " } else { look(); } }, 50); })()";
    site.serve(asking,
               "<html><head><title>Band</title></head><body style=\"margin:0; background:white\" onload=\"" +
                   (timer ? onTimer : ask) +
                   "\"><div style=\"height:40px; background:black\"></div><p>Under the band</p></body></html>",
               200, "text/html");
    // The page left for the asking one: black where the band is, and where the page is white.
    const std::string leaving =
        c.road == "page-navigates" ? " onload=\"setTimeout(function () { location.href = '" + asking + "'; }, 20)\"" : "";
    site.serve("/start.html",
               "<html><head><title>Start</title></head><body style=\"margin:0; background:black\"" + leaving +
                   "><p style=\"margin-top:200px\"><a style=\"color:white\" href=\"" + asking + "\">Next</a></p></body></html>",
               200, "text/html");
    const bool first = c.road == "load" || c.road == "timer";

    ::testing::internal::CaptureStderr();
    auto root = std::make_shared<ui::ViewController>();
    window = show(root);
    auto browser = std::make_shared<ui::InAppBrowserViewController>(site.baseURL() + (first ? asking.substr(1) : "start.html"));
    root->presentViewController(browser, false);
    driver.settle();
    auto page = browser->webView()->engine();
    if (c.road == "tapped-link" || c.road == "timer-after-tapped-link") {
        EXPECT_TRUE(waitFor([&] { return page->title() == "Start"; })) << page->title();
        driver.settle();
        EXPECT_TRUE(testsupport::ok(driver.tapLink("Next")));
    }
    if (timer) {
        EXPECT_TRUE(waitFor([&] { return page->title() == "Band"; })) << page->title();
        // The load's end, and the picture the program takes of the page then by itself.
        driver.settle();
        page->evaluate("document.body.dataset.drawn = 'yes'");
        driver.wait(0.5); // the page's timer
    }
    EXPECT_TRUE(waitFor([&] { return driver.alert() != nullptr; })) << "no alert; the page's title: " << page->title();
    const bool asked = driver.alert() != nullptr;
    if (asked) {
        EXPECT_EQ(driver.alert()->message(), c.message);
        EXPECT_TRUE(testsupport::ok(driver.snapshot(folder_.path() / "asked.png")));
        EXPECT_TRUE(driver.alert()) << "the dialog waits for the person";
        // Held by the dialog, the page's load waits for the person: the runner does not.
        EXPECT_TRUE(waitFor([] { return foundation::OutsideWork::count() == 0; })) << foundation::OutsideWork::count();
    }
    const std::string told = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(asked);
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    // The band under the bar, beside the dialog: black under the dimming, the page below it lighter.
    const auto at = [&](double x, double y) { return brightnessOnPage(*picture, *browser, x, y); };
    // A page that asks from a timer was drawn as it loaded; one that asks from its load handler never was.
    const std::string reason = "opened a dialog before it was drawn";
    if (timer) {
        EXPECT_LT(at(10, 20), 0.3) << "the asking page under the dialog is not in the picture";
        EXPECT_GT(at(10, 120), 0.9);
        EXPECT_EQ(told.find(reason), std::string::npos) << told;
    } else {
        // The white of a page not yet drawn, not the page left (black), and the runner says why.
        EXPECT_GT(at(10, 20), 0.9) << "a page other than the asking one is under its dialog";
        EXPECT_NE(told.find(reason), std::string::npos) << told;
    }

    ASSERT_TRUE(testsupport::ok(driver.pressAlertButton("OK")));
    EXPECT_TRUE(waitFor([&] { return page->title() == "answered"; })) << page->title();
}

INSTANTIATE_TEST_SUITE_P(KindsAndRoads, PageOpenedDialogsTest, ::testing::ValuesIn(kPageOpenedDialogCases),
                         [](const ::testing::TestParamInfo<PageOpenedDialogCase>& info) {
                             std::string name = info.param.kind + "_" + info.param.road;
                             for (auto& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST_F(PageDialogsTest, APageOfTheProgramsOwnIsAnsweredAtOnceAndItsPrintReturns) {
    auto screen = std::make_shared<ui::ViewController>();
    auto view = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 647});
    screen->view()->addSubview(view);
    auto window = show(screen);
    // A delegate that shows no dialogs, as the program's screens have.
    auto quiet = std::make_shared<web::WebViewDelegate>();
    view->setDelegate(quiet);
    view->loadRequest(web::URLRequest(site.baseURL() + "asks.html"));
    auto page = view->engine();
    ASSERT_TRUE(waitFor([&] { return page->title() == "Asks"; }));
    driver.settle();

    for (const auto& c : kPageDialogCases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(testsupport::ok(driver.tapLink(c.link)));
        EXPECT_TRUE(waitFor([&] { return page->title() == c.ownTitle; })) << page->title();
        EXPECT_FALSE(driver.alert());
        page->evaluate("document.title = 'Asks'");
    }
}

} // namespace
