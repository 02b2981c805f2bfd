// The on-screen web view element, the shared cookie store and the loop's outside work, without
// a display (the fake engine).
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

using cookies::Cookie;
using cookies::CookieStorage;

// Drives the web view element against a fake engine, then checks cookie lines, the shared cookie
// store and the run loop's outside work on their own. The element gets its engine from a factory
// the fixture installs, and the tests read what reached that engine through the fixture's pointer
// to it. Loads and script answers need a turn of the loop before they can be checked. The cookie
// store and the main loop belong to the whole process, so their tests reset them before use.
class WebViewElementTest : public testsupport::UITest {
protected:
    // The factory captures this fixture, so it must be taken out again in TearDown, or a later web
    // view would call into a destroyed test.
    void SetUp() override {
        ui::WebView::setEngineFactory([this](ui::Size) {
            fake = std::make_shared<web::FakeWebView>();
            return fake;
        });
    }
    void TearDown() override { ui::WebView::setEngineFactory(nullptr); }
    // The engine made last; null until a web view has asked for one, hence the check before its
    // first use.
    std::shared_ptr<web::FakeWebView> fake;
};

TEST_F(WebViewElementTest, FrameIsTheViewportAndTouchesReachThePage) {
    auto screen = std::make_shared<ui::ViewController>();
    auto page = std::make_shared<ui::WebView>(ui::Rect{10, 100, 300, 200});
    screen->view()->addSubview(page);
    show(screen);
    page->loadHTMLString("<p>hi</p>", folder_.path());
    runLoop();
    ASSERT_TRUE(fake);
    EXPECT_EQ(fake->viewportSize, (std::pair<double, double>{300, 200}));
    // No turn of the loop follows: the new size has to reach the engine within the call.
    page->setFrame({10, 100, 320, 250});
    EXPECT_EQ(fake->viewportSize, (std::pair<double, double>{320, 250}));

    // A drag in window points arrives in the page's own.
    auto& app = ui::Application::shared();
    // Converted to the window and back by the touch path, (50, 60) must come out unchanged; the
    // move 30 points up then arrives at y = 60 - 30 = 30.
    ui::Point start = page->convertToWindow({50, 60});
    app.sendTouch(ui::TouchPhase::Began, start);
    app.sendTouch(ui::TouchPhase::Moved, {start.x, start.y - 30});
    app.sendTouch(ui::TouchPhase::Ended, {start.x, start.y - 30});
    ASSERT_EQ(fake->pointers.size(), 3u);
    EXPECT_EQ(fake->pointers[0].phase, web::PointerPhase::Down);
    EXPECT_DOUBLE_EQ(fake->pointers[0].x, 50);
    EXPECT_DOUBLE_EQ(fake->pointers[0].y, 60);
    EXPECT_EQ(fake->pointers[1].phase, web::PointerPhase::Move);
    EXPECT_DOUBLE_EQ(fake->pointers[1].y, 30);
    EXPECT_EQ(fake->pointers[2].phase, web::PointerPhase::Up);

    // An element that takes no touches sends none.
    page->setUserInteractionEnabled(false);
    driver.tapAt(start); // the screen behind it takes the touch
    EXPECT_EQ(fake->pointers.size(), 3u);
}

TEST_F(WebViewElementTest, FakeEngineKeepsHistoryTitleAndAnswersScriptsAsJSON) {
    auto page = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 400});
    page->loadRequest(web::URLRequest("https://example.org/a"));
    runLoop();
    page->loadRequest(web::URLRequest("https://example.org/b"));
    runLoop();
    ASSERT_TRUE(page->canGoBack());
    page->goBack();
    runLoop();
    EXPECT_EQ(page->url(), "https://example.org/a");
    EXPECT_TRUE(page->canGoForward());

    // Answers are given as JSON text, so a string carries its own quotes. A script without an
    // answer, like "nothing" below, comes back as null.
    fake->answer("document.body.offsetHeight", "1234");
    fake->answer("document.title", "\"A page\"");
    std::vector<nlohmann::json> answers;
    page->evaluateJavaScript("document.body.offsetHeight", [&](const nlohmann::json& v, const auto&) { answers.push_back(v); });
    page->evaluateJavaScript("document.title", [&](const nlohmann::json& v, const auto&) { answers.push_back(v); });
    page->evaluateJavaScript("nothing", [&](const nlohmann::json& v, const auto&) { answers.push_back(v); });
    EXPECT_TRUE(answers.empty()) << "answers come on the main loop";
    runLoop();
    // Compared as a list, so the answers must also arrive in the order the scripts were asked.
    EXPECT_EQ(answers, (std::vector<nlohmann::json>{1234, "A page", nullptr}));
}

TEST(CookieLineTest, ReadsWhatItWrites) {
    struct Case {
        Cookie cookie;
        // Tab-separated: domain, whether subdomains count, path, secure, expiry, name, value. The
        // second field follows from the domain's leading dot, HttpOnly is a prefix of the line,
        // and an empty value leaves a tab at the end.
        std::string line;
    } cases[] = {
        {{"session", "abc", "127.0.0.1", "/", 0, false, false}, "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc"},
        {{"id", "", ".example.org", "/app", 2000000000, true, true},
         "#HttpOnly_.example.org\tTRUE\t/app\tTRUE\t2000000000\tid\t"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(cookies::netscapeLine(c.cookie), c.line);
        auto read = cookies::cookieFromNetscapeLine(c.line);
        ASSERT_TRUE(read) << c.line;
        EXPECT_EQ(*read, c.cookie);
    }
    // An empty line, a comment, too few fields, and an expiry that is no number.
    for (std::string bad : {"", "# Netscape HTTP Cookie File", "host\tFALSE\t/", "host\tFALSE\t/\tFALSE\tsoon\tn\tv"})
        EXPECT_FALSE(cookies::cookieFromNetscapeLine(bad)) << bad;
}

class CookieStoreTest : public testsupport::AppTest {
protected:
    ~CookieStoreTest() override { CookieStorage::shared().reset(); }
    // Expiries are seconds since 1970: the default lies in 2096, 0 makes a session cookie, and
    // 1000 is long past.
    static Cookie cookie(std::string name, std::string value, long long expires = 4000000000) {
        return {std::move(name), std::move(value), "127.0.0.1", "/", expires, false, false};
    }
};

TEST_F(CookieStoreTest, ClientsChangesMergeAndOnlyLastingCookiesSurviveARestart) {
    auto& store = CookieStorage::shared();
    store.reset();
    store.setCookie(cookie("a", "1"));
    store.setCookie(cookie("b", "1"));
    // What this client started from; applyChanges needs it to tell a deletion from a cookie the
    // client never saw.
    auto before = store.cookies();
    // Meanwhile another client changes "b" and adds "c".
    store.setCookie(cookie("b", "2"));
    store.setCookie(cookie("c", "1", 0));
    // This client deleted "a" and "b" and set "d": its deletion of "b" no longer applies.
    store.applyChanges(before, {cookie("d", "1")});
    auto names = [&] {
        std::vector<std::string> out;
        for (auto& c : store.cookies()) out.push_back(c.name + "=" + c.value);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"b=2", "c=1", "d=1"}));
    // An expired cookie set by a reply removes it.
    store.setCookie(cookie("d", "gone", 1000));
    // Plays the restart: "b" has to come back from what was stored, while "c" with expiry 0 must
    // not.
    store.reset();
    EXPECT_EQ(names(), (std::vector<std::string>{"b=2"})) << "the session cookie ends with the process";
}

TEST(RunLoopExternalWorkTest, RunUntilIdleTurnsOutsideWorkAndWaitsForWhatIsUnderWay) {
    auto& loop = foundation::RunLoop::main();
    loop.reset();
    int turns = 0;
    bool delivered = false;
    // The callbacks hold locals by reference, so the source has to be removed before the test
    // returns. On turns 1 and 2 the first answers false while the second still reports work under
    // way, and the loop must not take that for idle.
    int id = loop.addExternalWorkSource({
        [&](double) {
            // The outside work finishes on its third turn and hands its result to the loop.
            if (++turns == 3) foundation::dispatchMain([&] { delivered = true; });
            return turns == 3;
        },
        [&] { return turns < 3; },
        {},
    });
    loop.runUntilIdle();
    loop.removeExternalWorkSource(id);
    EXPECT_TRUE(delivered);
    // At least three, since the loop may turn the source again; the result is handed over on the
    // third turn alone.
    EXPECT_GE(turns, 3);
}

} // namespace
