// The engine starts a piece at a time while the window already takes input: what arrives
// during the start (a task of the loop, an input event) is served before the start's next piece,
// not after the whole of it.
#include <gtest/gtest.h>

#include <glib.h>

#include <functional>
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

} // namespace enginestart
