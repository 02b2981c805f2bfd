// The mail composer's HTML body on the real engine: the notes report reads as a page (its text,
// not its tags), and a body's scripts, pictures, frames and links from the network stay out.
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "charts/ReportsViewController.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/WebView.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"
#include "tests/charts/ChartsFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The tests drive the mail composer on the real web engine and judge it by what JavaScript reads
// back from its page. Notes put in through the charts fixture go through the Reports screen's row
// into a composer, or a handwritten body is set on one directly; pagesIn then finds the web view
// under it and evaluate reads its document. Where an expected result is needed, the same body goes
// into a plain web view. The store of kept views is shared by the whole process and its count is
// asserted, so it is emptied around each test, and pending engine work is run out before a count
// is read.
class MailComposerPageTest : public chartstest::ChartsTest {
protected:
    // GTEST_SKIP returns from here, so without a display neither the lines below nor the test body
    // runs; TearDown still does.
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        ui::WebView::setEngineFactory(nullptr);
        web::KeptWebViews::clear();
    }
    void TearDown() override {
        web::KeptWebViews::clear();
        chartstest::ChartsTest::TearDown();
    }

    // The composer's page made ahead, as a screen that opens the composer makes it, and loaded.
    void makeBodyPageAhead() {
        // An ASSERT_ in a helper returns from the helper alone, so the caller must look at
        // HasFatalFailure before it goes on. The count is read twice because a page can be in the
        // store when made and be gone once its load ends.
        mail::ComposeViewController::readyBodyPage();
        ASSERT_EQ(web::KeptWebViews::count(), 1);
        ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
        runLoop();
        ASSERT_EQ(web::KeptWebViews::count(), 1) << "the page made ahead loaded and stays";
    }

    // The Reports screen shown and its row tapped: the composer it opens, or null.
    mail::ComposeViewController* exportNotes(const std::shared_ptr<ReportsViewController>& reports) {
        // EXPECT_ is used here because ASSERT_ needs a function returning void. The composer comes
        // back as a raw pointer, so the caller keeps `reports` alive and checks for null.
        showInNavigation(reports);
        EXPECT_TRUE(driver.tap("Export Notes To Email"));
        driver.runLoop();
        return reports->composer();
    }

    // The web views shown under `root`.
    static std::vector<ui::WebView*> pagesIn(ui::View& root) {
        std::vector<ui::WebView*> pages;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            // A hidden view ends the walk for everything beneath it, so a page inside a hidden
            // container is not counted even if the page itself is not marked hidden.
            if (v.isHidden()) return;
            if (auto* page = dynamic_cast<ui::WebView*>(&v)) pages.push_back(page);
            for (auto& sub : v.subviews()) walk(*sub);
        };
        walk(root);
        return pages;
    }
    // The answer arrives through a callback while the loop runs, which `done` confirms. With no
    // answer the test fails and the result stays a null json, on which a later get<std::string>()
    // throws.
    json evaluate(ui::WebView& page, const std::string& script) {
        json result;
        bool done = false;
        page.evaluateJavaScript(script, [&](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        driver.runLoop();
        EXPECT_TRUE(done) << script;
        return result;
    }
};

TEST_F(MailComposerPageTest, TheNotesReportReadsAsAPage) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    // An unclosed tag and a bare ampersand: put into the body unescaped, the tag would vanish from
    // the page's text and turn the words after it bold.
    note(2015, 3, 5, "cramps <b>& tired");
    note(2015, 4, 2, "latest");
    auto reports = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
    auto* composer = exportNotes(reports);
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(composer->message().bodyIsHTML);

    auto pages = pagesIn(*composer->view());
    ASSERT_EQ(pages.size(), 1u);
    const std::string text = evaluate(*pages[0], "document.body.innerText");
    EXPECT_NE(text.find("Period Start:"), std::string::npos) << text;
    EXPECT_NE(text.find("cramps <b>& tired"), std::string::npos) << "what was typed, as typed: " << text;
    // The search is for "<b>Period" and not "<b>", since the typed note rightly shows a "<b>" of
    // its own. Entities in the text, as looked for below, would mean that something was escaped
    // twice.
    EXPECT_EQ(text.find("<b>Period"), std::string::npos) << text;
    EXPECT_EQ(text.find("<br"), std::string::npos) << text;
    EXPECT_EQ(text.find("&lt;"), std::string::npos) << text;
    EXPECT_EQ(text.find("&amp;"), std::string::npos) << text;
    EXPECT_GT(evaluate(*pages[0], "document.querySelectorAll('b').length").get<int>(), 0) << "the report's own bold words";
    EXPECT_FALSE(driver.shows("<b>")) << driver.dump();

    const char* shots = std::getenv("MENOLIA_SHOTS");
    EXPECT_TRUE(driver.snapshot((shots ? fs::path(shots) : folder_.path()) / "composer-notes-report.png"));
}

TEST_F(MailComposerPageTest, ALongReportReadsAsTheSameBodyLoadedWhole) {
    // Years of cycles with a note a day: a report of hundreds of kilobytes, which reaches the
    // page in pieces, with characters of several bytes and typed tags throughout.
    launchAt(2015, 4, 10);
    // 4 years of 12 months with 14 notes each (days 2 to 28 by twos) make 672 notes. A note is
    // about 446 bytes, 14 for "day 2 of 2011:" and 12 times 36, so the typed text alone is about
    // 300,000 bytes; the report's own markup must carry it past the 307,200 asserted below.
    for (int y = 2011; y <= 2014; ++y)
        for (int m = 1; m <= 12; ++m) {
            start(y, m, 1);
            for (int d = 2; d <= 28; d += 2) {
                std::string text = "day " + std::to_string(d) + " of " + std::to_string(y) + ":";
                // These characters take two, four and three bytes in UTF-8, so a piece cut inside
                // one of them would show up as a difference in the text.
                for (int i = 0; i < 12; ++i) text += " é 🩸 <b>& tired, slept badly ∑";
                note(y, m, d, text);
            }
        }
    const std::string body = ReportsViewController::notesReportBody();
    ASSERT_GT(body.size(), 300u * 1024) << "long enough to be handed over in pieces";
    auto reports = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
    auto* composer = exportNotes(reports);
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().body, body) << "the mail sends the report as it was";
    auto pages = pagesIn(*composer->view());
    ASSERT_EQ(pages.size(), 1u);

    // The same body loaded whole into a page without its scripts, as the composer's page is.
    auto screen = std::make_shared<ui::ViewController>();
    auto whole = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
    screen->view()->addSubview(whole);
    auto window = show(screen);
    // Set before the load, so that the body is parsed under it. It stops the page's own scripts,
    // not those that evaluate runs.
    whole->engine()->setPageScriptsEnabled(false);
    whole->loadHTMLString(body, {});
    driver.runLoop();

    // Besides the content, the last three values catch a document left open after its last piece,
    // one read in another encoding, and one laid out in another mode because its doctype was lost.
    const std::string read = "[document.body.innerText, document.body.innerHTML, document.querySelectorAll('b').length, "
                             "document.readyState, document.characterSet, document.compatMode]";
    const json shown = evaluate(*pages[0], read), expected = evaluate(*whole, read);
    ASSERT_TRUE(expected.is_array() && expected.size() == 6u) << expected.dump().substr(0, 200);
    // Two blank pages would also be equal, so the reference must hold real text.
    EXPECT_GT(expected[0].get<std::string>().size(), 200u * 1024);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Compared inside EXPECT_TRUE so that a failure prints 200 characters of each side, not
        // hundreds of kilobytes.
        EXPECT_TRUE(shown[i] == expected[i]) << shown[i].dump().substr(0, 200) << " against " << expected[i].dump().substr(0, 200);
    }
    EXPECT_EQ(pages[0]->url(), "about:blank");
}

// The Reports screen makes the composer's page while the person reads it, so that the tap on
// its row makes no page view (which starts a page process, frames of a hold); the composer gives
// the view back as it goes, for the next report, without the report in it.
TEST_F(MailComposerPageTest, TheReportsScreenMakesTheComposersPageBeforeItsTap) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    note(2015, 3, 5, "cramps");
    // Made ahead only where frames are drawn, as in the window.
    const bool framesBefore = gfx::framesWillBeDrawn();
    gfx::setFramesWillBeDrawn(true);
    // Its destructor also runs when an ASSERT_ leaves the test early. Being declared before the
    // screens, it is destroyed after them, and it drops any work still waiting before the drawing
    // flag goes back.
    struct Restore {
        bool frames;
        ~Restore() {
            ui::ReadyAhead::clear();
            gfx::setFramesWillBeDrawn(frames);
        }
    } restore{framesBefore};

    auto reports = std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped);
    showInNavigation(reports);
    // Both conditions matter: the waiting work makes the page, and only then is there a load to
    // finish.
    ASSERT_TRUE(waitFor([] { return ui::ReadyAhead::waiting() == 0 && !web::WebKitWebView::hasPendingWork(); }));
    runLoop();
    ASSERT_EQ(web::KeptWebViews::count(), 1) << "the composer's page made while the screen is read";

    ASSERT_TRUE(driver.tap("Export Notes To Email"));
    ASSERT_TRUE(waitFor([&] { return reports->composer() != nullptr; }));
    auto* composer = reports->composer();
    EXPECT_EQ(web::KeptWebViews::count(), 0) << "the tap took the page made ahead";
    ASSERT_TRUE(waitForOutsideWork());
    driver.runLoop();
    auto pages = pagesIn(*composer->view());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(evaluate(*pages[0], "document.body.innerText").get<std::string>().find("cramps"), std::string::npos);

    // Gone (its draft deleted): the view is kept again, the report no longer in it.
    composer->cancel();
    driver.runLoop();
    ASSERT_TRUE(driver.tap("Delete Draft"));
    // From here `composer` points to a screen the reports controller has let go, so it is not used
    // again.
    ASSERT_TRUE(waitFor([&] { return reports->composer() == nullptr; }));
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    runLoop();
    ASSERT_EQ(web::KeptWebViews::count(), 1) << "kept for the next report";
    auto next = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->addSubview(next);
    auto window = show(screen);
    // Loaded shows that this view took a page from the store. With a fresh page, the empty text
    // below would prove nothing about the report.
    EXPECT_EQ(next->takeKeptPage("<!DOCTYPE html><html><body></body></html>", {}, true), web::KeptWebViews::State::Loaded);
    EXPECT_EQ(evaluate(*next, "document.body.innerText"), "") << "nothing of the report left in the kept page";
}

TEST_F(MailComposerPageTest, AnHtmlBodyRunsNoScriptAndReachesNoNetwork) {
    testsupport::LocalHttpServer server;
    // Served as a PNG but not one, so the picture fails to load and its onerror handler has a
    // reason to run.
    server.serve("/picture.png", "not a picture", 200, "image/png");
    server.serve("/frame.html", "<p>frame</p>", 200, "text/html");
    server.serve("/style.css", "p { color: red }", 200, "text/css");
    server.serve("/link.html", "<p>linked</p>", 200, "text/html");
    const std::string site = server.baseURL();
    const std::string body = "<html><head><link rel=\"stylesheet\" href=\"" + site + "style.css\"></head><body>"
                             "<p id=\"text\">as written</p><img src=\"" + site + "picture.png\" onerror=\"document.title='handler ran'\">"
                             "<iframe src=\"" + site + "frame.html\"></iframe><a id=\"link\" href=\"" + site + "link.html\">link</a>"
                             "<script>document.getElementById('text').textContent = 'script ran';</script></body></html>";
    // Long enough to reach the page in pieces.
    std::string longBody = body;
    // Adds 102,400 characters just before the closing tag, after the script, so the elements under
    // test stay the same as in the short body.
    longBody.insert(longBody.find("</body>"), "<p>" + std::string(100 * 1024, 'x') + "</p>");
    struct Case {
        const char* name;
        bool composer;
        bool madeAhead = false; // the composer's page made before it opens
        bool inPieces = false;
    };
    // The same body in a plain page shows what the composer keeps out.
    for (const Case& c : {Case{"a plain page", false}, Case{"the composer", true},
                          Case{"the composer, its page made ahead", true, true},
                          Case{"the composer, a long body", true, false, true},
                          Case{"the composer, its page made ahead, a long body", true, true, true}}) {
        SCOPED_TRACE(c.name);
        // A composer that closes gives its view back to the store, so without this a case meant to
        // start with no page would find the one left by the case before.
        web::KeptWebViews::clear();
        if (c.madeAhead) {
            makeBodyPageAhead();
            if (HasFatalFailure()) return;
        }
        // The server's list grows through all the cases, so each is measured from where it began.
        const std::size_t before = server.requests().size();
        // `page` is a raw pointer into the screen's views; this keeps the screen alive once the
        // branch that made it ends.
        std::shared_ptr<ui::ViewController> holder;
        ui::WebView* page = nullptr;
        std::shared_ptr<ui::Window> window;
        if (c.composer) {
            auto composer = std::make_shared<mail::ComposeViewController>();
            composer->setMessageBody(c.inPieces ? longBody : body, true);
            window = show(composer);
            holder = composer;
            EXPECT_EQ(web::KeptWebViews::count(), 0) << "a page made ahead is the composer's";
            ASSERT_TRUE(waitForOutsideWork());
            driver.runLoop();
            auto pages = pagesIn(*composer->view());
            ASSERT_EQ(pages.size(), 1u);
            page = pages[0];
        } else {
            auto screen = std::make_shared<ui::ViewController>();
            auto plain = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
            screen->view()->addSubview(plain);
            window = show(screen);
            holder = screen;
            plain->loadHTMLString(body, {});
            driver.runLoop();
            page = plain.get();
        }
        const json seen = evaluate(*page, "[document.getElementById('text').textContent, document.title, "
                                          "document.body.innerText.length]");
        if (c.composer) {
            EXPECT_EQ(seen[0], "as written");
            // The handler would have set a title, so an empty one shows that inline handlers are
            // held back as well as script elements.
            EXPECT_EQ(seen[1], "");
            EXPECT_GE(seen[2].get<std::size_t>(), c.inPieces ? 100u * 1024 : 1u) << "the whole body on the page";
            std::string asked;
            for (const auto& r : server.requests()) asked += r.path + " ";
            EXPECT_EQ(server.requests().size(), before) << "nothing from the network: " << asked;
        } else {
            EXPECT_EQ(seen[0], "script ran");
            EXPECT_GE(server.requests().size(), before + 3) << "picture, frame and style";
        }
        if (!c.composer) continue;
        // A tap on the link leaves the body where it is.
        evaluate(*page, "document.getElementById('link').click()");
        driver.runLoop();
        EXPECT_EQ(page->url(), "about:blank");
        // Counted over the whole run, which works because the plain page never gets as far as the
        // click.
        EXPECT_EQ(server.requestCount("/link.html"), 0u);
        // The address alone could not tell the body from an empty page, which is about:blank too.
        EXPECT_EQ(evaluate(*page, "document.getElementById('text').textContent"), "as written");
    }
}

} // namespace
