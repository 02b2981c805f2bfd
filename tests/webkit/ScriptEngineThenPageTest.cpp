// A process that ran scripts without a page (the TTC module at launch) and then shows a page on
// screen: the page's load must still finish.

#include <gtest/gtest.h>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/web/HiddenWebView.h"
#include "tests/support/UITest.h"

namespace {

class FinishLog : public web::WebViewDelegate {
public:
    void webViewDidFinishLoad(web::WebView&) override { finished = true; }
    bool finished = false;
};

class ScriptEngineThenPageTest : public testsupport::UITest {};

TEST_F(ScriptEngineThenPageTest, APageOnScreenLoadsAfterTheScriptEngineRan) {
    const auto folder = folder_.path() / "pages";
    std::filesystem::create_directories(folder);
    auto hidden = std::make_shared<web::HiddenWebView>();
    hidden->loadHTMLString("<html><body><script>var ready = 1;</script></body></html>", folder);
    driver.wait(1);
    ASSERT_EQ(hidden->evaluate("ready + 1"), "2");

    ui::WebView::setEngineFactory(nullptr);
    auto screen = std::make_shared<ui::ViewController>();
    auto page = std::make_shared<ui::WebView>(ui::Rect{15, 15, 315, 80});
    screen->view()->addSubview(page);
    auto window = show(screen);
    auto log = std::make_shared<FinishLog>();
    page->setDelegate(log);
    page->loadHTMLString("<html><body>chart</body></html>", folder);
    driver.wait(1);
    EXPECT_TRUE(log->finished);
    EXPECT_FALSE(page->isLoading());
}

} // namespace
