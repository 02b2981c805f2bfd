// The runner's wait gives a page on the real engine the time it waits: what the page does after
// a timer of its own has happened by the end of a wait as long.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/Driver.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace {

class RunnerPageWaitTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    }
};

TEST_F(RunnerPageWaitTest, AWaitGivesThePagesTimersTheTimeWaited) {
    auto page = std::make_shared<web::WebKitWebView>(375, 647);
    page->loadHTMLString("<html><head><title>waiting</title></head><body><script>"
                         "setTimeout(function () { document.title = 'moved on'; }, 2000);"
                         "</script></body></html>",
                         folder_.path());
    driver.runLoop();
    ASSERT_EQ(page->evaluate("document.title === 'waiting'"), "true");
    // The runner's "wait 4": the page's timer of 2 s has run by its end.
    driver.wait(4);
    EXPECT_EQ(page->evaluate("document.title"), page->evaluate("'moved on'"));
}

} // namespace
