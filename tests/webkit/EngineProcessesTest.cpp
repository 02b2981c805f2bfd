// The waits on the real engine last while its processes work, though the engine takes no step
// meanwhile (a page process starting slowly on a busy machine, a script running long), and end
// after the wait without a step when a page process is stuck. The loop's limits are shortened
// to a second without a step here.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace engineprocesses {

// The page processes started by this process, at whatever depth (they run in a sandbox).
std::vector<pid_t> pageProcesses() {
    const pid_t self = getpid();
    auto field = [](pid_t pid, const char* name) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
        std::string text;
        std::getline(in, text);
        return text;
    };
    auto parentOf = [&](pid_t pid) -> pid_t {
        const std::string stat = field(pid, "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10)); // ") S ppid"
    };
    std::vector<pid_t> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (field(pid, "comm").rfind("WebKitWebProc", 0) != 0) continue;
        pid_t up = parentOf(pid);
        for (int hops = 0; up > 1 && up != self && hops < 64; ++hops) up = parentOf(up);
        if (up == self) found.push_back(pid);
    }
    return found;
}

class EngineProcessesTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        auto& loop = foundation::RunLoop::main();
        limit_ = loop.externalWaitLimit();
        ceiling_ = loop.externalWaitCeiling();
    }
    void TearDown() override {
        for (pid_t pid : stopped_) kill(pid, SIGCONT);
        foundation::RunLoop::main().setExternalWaitLimits(limit_, ceiling_);
        if (page) driver.runLoop();
    }
    static void shortWaits() { foundation::RunLoop::main().setExternalWaitLimits(1, 600); }
    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::shared_ptr<web::WebKitWebView> page;
    std::vector<pid_t> stopped_;
    double limit_ = 0, ceiling_ = 0;
};

// A script that keeps the page process busy for three seconds, sending nothing meanwhile.
const char* const kBusy = "var t = performance.now(); while (performance.now() - t < 3000) {}";

TEST_F(EngineProcessesTest, AWaitLastsWhileThePageProcessWorksWithoutAStep) {
    const struct {
        const char* name;
        // Starts the work and waits for it as callers do; answers what the page shows then.
        std::function<std::string(web::WebKitWebView&)> wait;
    } cases[] = {
        {"a first load held by its script",
         [this](web::WebKitWebView& view) {
             view.loadHTMLString(std::string("<html><body><script>") + kBusy +
                                     "document.body.textContent = 'done';</script></body></html>",
                                 folder_.path());
             driver.runLoop();
             return view.isLoading() ? std::string("still loading") : view.evaluate("document.body.textContent");
         }},
        {"an answer held by its script",
         [this](web::WebKitWebView& view) {
             view.loadHTMLString("<html><body>page</body></html>", folder_.path());
             driver.runLoop();
             shortWaits();
             return view.evaluate(std::string("(function () { ") + kBusy + " return 'done'; })()");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_shared<web::WebKitWebView>(375, 647);
        // The engine's start, which a first page waits for (its library loads for seconds on a
        // busy machine), is not what is timed here.
        driver.runLoop();
        shortWaits();
        EXPECT_EQ(c.wait(*page), "done");
        foundation::RunLoop::main().setExternalWaitLimits(limit_, ceiling_);
        driver.runLoop();
    }
}

TEST_F(EngineProcessesTest, AStoppedPageProcessEndsTheWaitAfterTheWaitWithoutAStep) {
    page = std::make_shared<web::WebKitWebView>(375, 647);
    page->loadHTMLString("<html><body>page</body></html>", folder_.path());
    driver.runLoop();
    ASSERT_EQ(page->evaluate("document.body.textContent"), "page");
    stopped_ = pageProcesses();
    ASSERT_FALSE(stopped_.empty());
    for (pid_t pid : stopped_) kill(pid, SIGSTOP);
    shortWaits();

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(page->evaluate("'answered'"), "");
    EXPECT_LT(secondsSince(start), 30) << "an answer that cannot come is not waited for until the ceiling";

    bool answered = false;
    page->evaluateJavaScript("'answered'", [&](const auto&, const auto&) { answered = true; });
    start = std::chrono::steady_clock::now();
    driver.runLoop();
    EXPECT_FALSE(answered);
    EXPECT_LT(secondsSince(start), 30) << "nor is a reply the loop waits for";

    for (pid_t pid : stopped_) kill(pid, SIGCONT);
    stopped_.clear();
    foundation::RunLoop::main().setExternalWaitLimits(limit_, ceiling_);
    driver.runLoop();
    EXPECT_TRUE(answered) << "the reply comes once the page process goes on";
}

// A first load asks for its cookies and its file filter before the engine has it; the page's
// process, which takes a second or more to start on a busy machine, starts meanwhile rather than
// after them: it appears with the loop not turned, so before the load's preparation has ended.
TEST_F(EngineProcessesTest, APagesProcessStartsWhileItsFirstLoadPrepares) {
    page = std::make_shared<web::WebKitWebView>(375, 647);
    driver.runLoop(); // the engine started
    const std::vector<pid_t> before = pageProcesses(); // earlier pages' (which may end meanwhile)
    const auto started = [&] {
        for (pid_t pid : pageProcesses())
            if (std::find(before.begin(), before.end(), pid) == before.end()) return true;
        return false;
    };
    page->loadHTMLString("<html><body>page</body></html>", folder_.path());
    const auto start = std::chrono::steady_clock::now();
    while (!started() && secondsSince(start) < 60) poll(nullptr, 0, 10);
    EXPECT_TRUE(started()) << "no page process started before the load's preparation ended";
    driver.runLoop();
    EXPECT_EQ(page->evaluate("document.body.textContent"), "page");
}

} // namespace engineprocesses
