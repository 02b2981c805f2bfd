// When a page on the real engine has settled: once the short timers of its own have run (and
// what they start has been seen), not after a fixed time; once the documents its frames are
// loading have arrived, however late; and once it is laid out at the size it was given, however
// late the size reaches it.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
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
    // The wait sets no timer through the page's functions: the page's note of its delays has none.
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

TEST_F(PageSettleTest, ADocumentAFrameIsStillLoadingIsWaitedFor) {
    // The frames' documents come late from the server, as from a slow site.
    testsupport::LocalHttpServer server;
    server.serve("/top.html", "<html><body><iframe src='/first.html'></iframe></body></html>", 200, "text/html");
    server.serve("/first.html", "<html><body>first</body></html>", 200, "text/html");
    testsupport::LocalHttpServer::Reply late;
    late.body = "<html><body>late</body></html>";
    late.contentType = "text/html";
    late.delaySeconds = 0.5;
    server.serve("/late.html", late);
    server.serve("/mover.html", "<html><body><script>setTimeout(function () { location.href = '/late.html'; }, 0);</script></body></html>",
                 200, "text/html");
    server.serve("/refresher.html", "<html><head><meta http-equiv='refresh' content='0; url=/late.html'></head><body></body></html>",
                 200, "text/html");

    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"sent by the page", "frames[0].location.href = '/late.html'"},
        {"a new frame", "var f = document.createElement('iframe'); f.src = '/late.html'; document.body.appendChild(f)"},
        {"moved on by its own timer", "var f = document.createElement('iframe'); f.src = '/mover.html'; document.body.appendChild(f)"},
        {"refreshed", "var f = document.createElement('iframe'); f.src = '/refresher.html'; document.body.appendChild(f)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::URLRequest request;
        request.url = server.baseURL() + "top.html";
        page->loadRequest(request);
        settle();
        ASSERT_EQ(evaluate("frames[0].document.body.textContent"), "first");
        evaluate(std::string(c.script) + "; 0");
        EXPECT_EQ(evaluate("(function () { var f = frames[frames.length - 1];"
                           " return [f.location.pathname, f.document.readyState, f.document.body && f.document.body.textContent]; })()"),
                  json::array({"/late.html", "complete", "late"}));
    }
}


// A frame's load that ends without a new document (refused, removed while it loads, sent on
// meanwhile, a reply without one, a move to a place in a document) ends the wait at once, and
// a redirect is the same load: the page settles with the frame as it is, not after a wait
// against a hang (made longer than the test may take).
TEST_F(PageSettleTest, AFrameLoadThatBringsNoDocumentEndsTheWait) {
    testsupport::LocalHttpServer server;
    server.serve("/top.html", "<html><body><iframe src='/first.html'></iframe></body></html>", 200, "text/html");
    server.serve("/first.html", "<html><body>first</body></html>", 200, "text/html");
    server.serve("/empty.html", "", 204, "text/html");
    server.serve("/second.html", "<html><body>second</body></html>", 200, "text/html");
    testsupport::LocalHttpServer::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/second.html"}};
    server.serve("/redirect", redirect);
    testsupport::LocalHttpServer::Reply held;
    held.body = "<html><body>held</body></html>";
    held.contentType = "text/html";
    held.held = true;
    server.serve("/held.html", held);
    std::string refused;
    {
        testsupport::LocalHttpServer gone;
        refused = gone.baseURL() + "gone.html";
    }

    auto& loop = foundation::RunLoop::main();
    const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
    loop.setExternalWaitLimits(3600, 3600);
    const struct {
        std::string name, script, shown;
    } cases[] = {
        {"refused", "frames[0].location.href = '" + refused + "'", "first"},
        {"no document", "frames[0].location.href = '/empty.html'", "first"},
        {"removed", "frames[0].location.href = '/held.html'; document.querySelector('iframe').remove()", "removed"},
        {"sent on", "frames[0].location.href = '/held.html'; frames[0].location.href = '/second.html'", "second"},
        {"redirected", "frames[0].location.href = '/redirect'", "second"},
        {"a place in the page", "location.hash = 'place'", "first"},
        {"a place in the frame", "frames[0].location.hash = 'place'", "first"},
        {"the same place in the frame", "frames[0].location.hash = 'place'; frames[0].location.hash = 'place'", "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::URLRequest request;
        request.url = server.baseURL() + "top.html";
        page->loadRequest(request);
        settle();
        evaluate(c.script + "; 0");
        EXPECT_EQ(evaluate("frames.length ? frames[0].document.body.textContent : 'removed'"), c.shown);
    }
    loop.setExternalWaitLimits(limit, ceiling);
    server.release();
}

} // namespace pagesettle
