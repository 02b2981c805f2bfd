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

TEST_F(PageSettleTest, WhatThePagesShortTimersStartIsSeenWithoutAWaitOfItsOwn) {
    // The page notes the delays its timers are asked for, as some pages' scripts do.
    page->loadHTMLString("<html><body><iframe srcdoc='<p>framed</p>'></iframe><script>"
                         "var delays = [], later = window.setTimeout;"
                         "window.setTimeout = function (f, d) { delays.push(d); return later.apply(window, arguments); };"
                         "function go(name) { return function () { location.href = 'ios:' + name; }; }"
                         "later(go('loaded'), 30);"
                         "</script></body></html>",
                         folder_.path());
    settle();
    EXPECT_EQ(callbacks->asked, std::vector<std::string>{"ios:loaded"}) << "a timer the page set as it loaded";

    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"now", "setTimeout(go('now'), 0)"},
        {"thirty", "setTimeout(go('thirty'), 30)"},
        {"chained", "setTimeout(function () { setTimeout(go('chained'), 30); }, 0)"},
        {"text", "setTimeout(\"location.href = 'ios:text'\", 30)"},
        {"interval", "var every = setInterval(function () { clearInterval(every); go('interval')(); }, 20)"},
        {"framed", "frames[0].setTimeout(function () { frames[0].location.href = 'ios:framed'; }, 30)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        callbacks->asked.clear();
        evaluate(std::string(c.script) + "; 0");
        EXPECT_EQ(callbacks->asked, std::vector<std::string>{std::string("ios:") + c.name});
    }

    // A page whose timers keep coming, and whose animation frame does not come (no frames are
    // drawn of a page no one sees), settles all the same.
    evaluate("setInterval(function () {}, 5); requestAnimationFrame(function () {}); 0");
    // With no short timer of the page's due, nothing is waited for: the page is asked for no timer.
    evaluate("delays = []; 0");
    EXPECT_EQ(evaluate("delays"), json::array());
}

TEST_F(PageSettleTest, ASizeThatReachesThePageLateIsWaitedFor) {
    std::promise<void> counted;
    testsupport::LocalHttpServer server;
    server.serve("/page.html", "<html><body style='margin:0'>page</body></html>", 200, "text/html");
    auto countedOnce = std::make_shared<std::once_flag>();
    server.respond("/counted", [&counted, countedOnce](const testsupport::LocalHttpServer::Request&) {
        std::call_once(*countedOnce, [&counted] { counted.set_value(); });
        return testsupport::LocalHttpServer::Reply{};
    });
    web::URLRequest request;
    request.url = server.baseURL() + "page.html";
    page->loadRequest(request);
    settle();
    ASSERT_EQ(evaluate("[innerWidth, innerHeight]"), json::array({375, 647}));

    // The page counts 300 turns of a short timer of its own, then tells the server. Meanwhile
    // this process takes no turn: the new size reaches the page only after that, however long
    // its turns take.
    evaluate("var turns = 0; (function turn() { if (++turns < 300) return setTimeout(turn, 10);"
             " new Image().src = '/counted'; })(); 0");
    page->setViewportSize(300, 500);
    json size;
    page->evaluateJavaScript("[innerWidth, innerHeight]", [&](const json& value, const std::optional<foundation::Error>&) {
        size = value;
    });
    ASSERT_EQ(counted.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    settle();
    EXPECT_EQ(size, json::array({300, 500})) << "the script ran at the size given";
}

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
