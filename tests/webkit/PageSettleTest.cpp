// When a page on the real engine has settled: once the short timers of its own have run (and
// what they start has been seen), not after a fixed time; and once it is laid out at the size it
// was given, however late the size reaches it.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"

namespace pagesettle {

using nlohmann::json;

// Counts the page's messages.
struct Ticks : web::ScriptMessageHandler {
    int count = 0;
    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage&) override { ++count; }
};

// The page's "ios:" addresses, refused so that the page stays.
struct Callbacks : web::WebViewDelegate {
    std::vector<std::string> asked;
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        if (action.request.url.rfind("ios:", 0) != 0) return web::NavigationPolicy::Allow;
        asked.push_back(action.request.url);
        return web::NavigationPolicy::Cancel;
    }
};

class PageSettleTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        page = std::make_shared<web::WebKitWebView>(375, 647);
        page->setDelegate(callbacks);
    }
    // Waits for the page as the driver does; what was under way has ended.
    void settle() {
        driver.runLoop();
        EXPECT_FALSE(web::WebKitWebView::hasPendingWork());
    }
    json evaluate(const std::string& script) {
        json result;
        bool done = false;
        page->evaluateJavaScript(script, [&](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        settle();
        EXPECT_TRUE(done) << script;
        return result;
    }
    std::shared_ptr<Callbacks> callbacks = std::make_shared<Callbacks>();
    std::shared_ptr<web::WebKitWebView> page;
};

// A page that keeps answering while it works on a script is waited for as long as it does, not
// for a fixed time (here shortened to a second without a step).
TEST_F(PageSettleTest, AnAnswerIsWaitedForWhileThePageKeepsStepping) {
    auto ticks = std::make_shared<Ticks>();
    page->addScriptMessageHandler("tick", ticks);
    page->loadHTMLString("<html><body>page</body></html>", folder_.path());
    settle();
    auto& loop = foundation::RunLoop::main();
    const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
    loop.setExternalWaitLimits(1, 600);
    // The script sends 150 messages, one each 20 ms of its own, before it answers.
    EXPECT_EQ(page->evaluate("(function () { for (var i = 0; i < 150; i++) {"
                             " var t = performance.now(); while (performance.now() - t < 20) {}"
                             " webkit.messageHandlers.tick.postMessage(i); } return 'answered'; })()"),
              "answered");
    loop.setExternalWaitLimits(limit, ceiling);
    settle();
    EXPECT_EQ(ticks->count, 150);
    page->removeScriptMessageHandler("tick");
}

} // namespace pagesettle
