// The engine starts a piece at a time while the window already takes input: what arrives
// during the start (a task of the loop, an input event) is served before the start's next piece,
// not after the whole of it, and while the person uses the window the next piece waits.
#include <gtest/gtest.h>

#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitWebView.h"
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
// pauses holds it a few seconds at most.
TEST_F(EngineStartTest, APieceWaitsForInputToPauseButNotForEver) {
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
    };
    const Case cases[] = {
        {"no input", false, false, 0, 0},
        {"a tap just before", true, false, 0.05, 1},
        {"a pointer that never stops", true, true, 0.5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inputBefore) web::WebKitWebView::inputArrived();
        auto ran = std::make_shared<bool>(false);
        web::WebKitWebView::startEngineInSteps([ran] { *ran = true; });
        if (c.latest == 0) {
            EXPECT_TRUE(waitFor([&] { return *ran; })) << "held without input";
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

} // namespace enginestart
