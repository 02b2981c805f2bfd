// The engine starts a piece at a time while the window already takes input: what arrives
// during the start (a task of the loop, an input event) is served before the start's next piece,
// not after the whole of it, and while the person uses the window the next piece waits.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UITest.h"

namespace enginestart {

class EngineStartTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    }
};

TEST_F(EngineStartTest, WorkArrivingDuringTheStartIsServedBeforeItsNextPiece) {
    struct Case {
        const char* what;
        std::function<void(std::function<void()>)> arrive;
    };
    const Case cases[] = {
        {"a task of the loop", [](std::function<void()> work) { foundation::dispatchMain(std::move(work)); }},
        {"an input event", [](std::function<void()> work) {
             g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer w) -> gboolean {
                 (*static_cast<std::function<void()>*>(w))();
                 return G_SOURCE_REMOVE;
             }, new std::function<void()>(std::move(work)), +[](gpointer w) { delete static_cast<std::function<void()>*>(w); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> order;
        web::WebKitWebView::startEngineInSteps([&] {
            order.push_back(1);
            c.arrive([&] { order.push_back(2); });
        });
        web::WebKitWebView::startEngineInSteps([&] { order.push_back(3); });
        ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    }
}

// While the person uses the window a piece of the start waits, so that what answers a tap (its
// work, its frames) is not held behind it; it runs once input has paused, and input that never
// pauses holds it a few seconds at most. A page the person waits for is the answer to the tap
// that asked for it: only input after it asked holds its pieces.
TEST_F(EngineStartTest, APieceWaitsForInputToPauseButNotForEver) {
    // The input told here is on this test's clock: the tests after it start theirs afresh and
    // would see it still to come, holding their pieces.
    struct Restore {
        double lastInput = web::EngineStart::shared().lastInput;
        ~Restore() { web::EngineStart::shared().lastInput = lastInput; }
    } restore;
    // The engine's own pieces first: what is timed here is a piece queued after them.
    bool started = false;
    web::WebKitWebView::startEngineInSteps([&] { started = true; });
    ASSERT_TRUE(waitFor([&] { return started; }, 120));

    struct Case {
        const char* what;
        bool inputBefore; // a press just before the piece is queued
        bool inputGoesOn; // and more, a move every 50 ms, while it waits
        double earliest;  // seconds after which it may run, at the soonest
        double latest;    // and by which it has run
        bool forAwaitedPage = false; // queued for a page the person waits for
        bool inputAfter = false;     // a press just after it was queued
    };
    const Case cases[] = {
        {"no input", false, false, 0, 0},
        {"a tap just before", true, false, 0.05, 1},
        {"a pointer that never stops", true, true, 0.5, 5},
        {"a page waited for, asked by a tap just before", true, false, 0, 0, true},
        {"a page waited for, and a tap after it asked", false, false, 0.05, 1, true, true},
        {"a page waited for, and a pointer that never stops after it asked", false, true, 0.5, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inputBefore) {
            web::WebKitWebView::inputArrived();
            advance(0.01);
        }
        auto ran = std::make_shared<bool>(false);
        if (c.forAwaitedPage) web::EngineStart::shared().begin([ran] { *ran = true; }, true);
        else web::WebKitWebView::startEngineInSteps([ran] { *ran = true; });
        if (c.inputAfter) web::WebKitWebView::inputArrived();
        if (c.latest == 0) {
            EXPECT_TRUE(waitFor([&] { return *ran; })) << "held by input that does not hold it";
            continue;
        }
        settle(0.1);
        EXPECT_FALSE(*ran) << "ran at once after input";
        double waited = 0;
        while (!*ran && waited < c.latest + 1) {
            advance(0.05);
            waited += 0.05;
            if (c.inputGoesOn) web::WebKitWebView::inputArrived();
            runLoop();
        }
        EXPECT_TRUE(*ran) << "still held after " << waited << " s";
        EXPECT_GE(waited, c.earliest);
        EXPECT_LE(waited, c.latest);
    }
}

// The window draws, and places the pages made, after the loop's turns that ran work: what waits
// for the engine (the page of the screen that asked for it) runs in such a turn, not in GLib's
// own idle, where the page made stayed out of the window until some other work came along.
TEST_F(EngineStartTest, WhatWaitsForTheEngineRunsInATurnTheWindowDrawsAfter) {
    struct Restore {
        double lastInput = web::EngineStart::shared().lastInput;
        ~Restore() { web::EngineStart::shared().lastInput = lastInput; }
    } restore;
    web::EngineStart::shared().lastInput = -1e9; // no input holds a piece here
    bool ran = false, drawnAfter = false;
    foundation::MainContextLoop window(nullptr, [&] { drawnAfter = drawnAfter || ran; });
    web::WebKitWebView::startEngineInSteps([&] { ran = true; });
    // Woken now and then, so that the wait has an end even if nothing comes.
    const guint tick = g_timeout_add(50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const gint64 limit = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    while (!ran && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    ASSERT_TRUE(ran) << "the start never ran what waited for it";
    EXPECT_TRUE(drawnAfter) << "what waited for the engine ran outside a turn of the loop: the window did not hear of it";
}

// A page the person waits for is not starved by long work that goes in slices, a turn each (a
// report put together): the start's pieces for it take turns with the slices, where pieces for
// no one in particular wait for them to end.
TEST_F(EngineStartTest, APageWaitedForIsNotStarvedBySlicesOfLongWork) {
    struct Restore {
        double lastInput = web::EngineStart::shared().lastInput;
        ~Restore() { web::EngineStart::shared().lastInput = lastInput; }
    } restore;
    web::EngineStart::shared().lastInput = -1e9; // no input holds a piece here
    foundation::MainContextLoop window(nullptr, [] {});
    bool ran = false;
    web::EngineStart::shared().begin([&] { ran = true; }, true);
    // Slices until the page's work ran, or for 20 s at most.
    const gint64 limit = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    bool slicesEnded = false;
    std::function<void()> slice = [&] {
        if (ran || g_get_monotonic_time() > limit) slicesEnded = true;
        else foundation::dispatchMainNextTurn(slice);
    };
    foundation::dispatchMainNextTurn(slice);
    while (!slicesEnded) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(ran) << "the page's pieces waited for the slices to end";
    while (!ran && g_get_monotonic_time() < limit + 120 * G_USEC_PER_SEC) g_main_context_iteration(nullptr, TRUE);
}

// What a page told its delegate, in order.
struct Told : web::WebViewDelegate {
    std::vector<std::string> events;
    void webViewDidStartLoad(web::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(web::WebView& view) override { events.push_back("finish " + view.title()); }
    void webViewDidFailLoad(web::WebView&, const foundation::Error&) override { events.push_back("fail"); }
};

bool engineLoaded() {
    void* library = dlopen("libwebkitgtk-6.0.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
}

// The first screen that shows a page does not wait for the engine's start, which takes a second
// on a quiet machine and many on a busy one: its page waits for it, and what the page was asked
// meanwhile is done once the engine is up, in order.
TEST_F(EngineStartTest, APageMadeBeforeTheEngineWaitsForItAndTheLoopDoesNot) {
    const auto& run = *::testing::UnitTest::GetInstance();
    if (engineLoaded() && run.successful_test_count() + run.failed_test_count() + run.skipped_test_count() > 0)
        GTEST_SKIP() << "an earlier test of this process started the engine";
    ASSERT_FALSE(engineLoaded()) << "the engine was loaded before the test";
    testsupport::TempFolder folder;
    struct Case {
        const char* what;
        std::function<void(ui::WebView&, std::vector<std::string>& events)> ask;
        bool loadingMeanwhile;
        std::vector<std::string> told;
        bool askedBeforeShown = false; // as a screen asks as it loads its view
    };
    const Case cases[] = {
        {"a page loaded", [](ui::WebView& page, auto&) { page.loadHTMLString("<title>One</title>", {}); }, true,
         {"start", "finish One"}},
        {"a page loaded in place of another",
         [](ui::WebView& page, auto&) {
             page.loadHTMLString("<title>One</title>", {});
             page.loadHTMLString("<title>Two</title>", {});
         },
         true, {"start", "finish Two"}},
        {"a load stopped",
         [](ui::WebView& page, auto&) {
             page.loadHTMLString("<title>One</title>", {});
             page.stopLoading();
         },
         false, {}},
        {"a script asked",
         [](ui::WebView& page, std::vector<std::string>& events) {
             page.evaluateJavaScript("1 + 1", [&events](const nlohmann::json& value, const std::optional<foundation::Error>&) {
                 events.push_back("script " + value.dump());
             });
         },
         false, {"script 2"}},
        {"a kept page prepared, then taken",
         [&folder](ui::WebView& page, auto&) {
             ui::WebView::prepareKeptPage("<title>Kept</title>", folder.path(), {375, 600});
             page.loadKeptPage("<title>Kept</title>", folder.path());
         },
         true, {"start", "finish Kept"}, true},
    };
    struct Made {
        std::shared_ptr<ui::Window> window;
        std::shared_ptr<ui::WebView> page;
        std::shared_ptr<Told> told = std::make_shared<Told>();
    };
    std::vector<Made> made;
    for (const Case& c : cases) {
        Made m;
        auto screen = std::make_shared<ui::ViewController>();
        m.page = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
        if (c.askedBeforeShown) c.ask(*m.page, m.told->events);
        screen->view()->addSubview(m.page);
        m.window = show(screen);
        m.page->setDelegate(m.told);
        if (!c.askedBeforeShown) c.ask(*m.page, m.told->events);
        EXPECT_EQ(m.page->isLoading(), c.loadingMeanwhile) << c.what;
        made.push_back(std::move(m));
    }
    EXPECT_FALSE(engineLoaded()) << "the loop's thread loaded the engine to make a page";

    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_TRUE(waitFor([&] { return made[i].told->events.size() >= cases[i].told.size() && !made[i].page->isLoading(); }, 120))
            << cases[i].what;
    runLoop();
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i].told->events, cases[i].told) << cases[i].what;
}

} // namespace enginestart
