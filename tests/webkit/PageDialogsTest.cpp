// A page's alert, confirm, prompt and print on the real engine, tapped as a person does: in the
// in-app browser the person sees the site's dialogs as the program's alerts and answers them; a
// page of the program's own is answered at once; a print never holds the page.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/Snapshot.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Label.h"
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
    const double scale = picture->scale();
    const ui::Rect bar = browser->navigationBar().frame();
    const double bandTop = bar.y + bar.height;
    const auto at = [&](double x, double y) {
        auto pixel = picture->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
        return pixel.red + pixel.green + pixel.blue;
    };
    EXPECT_LT(at(10, bandTop + 20), 0.3) << "the page under the dialog is not in the picture";
    EXPECT_GT(at(10, bandTop + 120), 0.9);

    ASSERT_TRUE(testsupport::ok(driver.pressAlertButton("OK")));
    EXPECT_TRUE(waitFor([&] { return page->title() == "confirmed"; })) << page->title();
}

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
