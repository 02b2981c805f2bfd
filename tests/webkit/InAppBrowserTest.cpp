// The in-app browser on the real engine: a local page shows, and its picture holds the text.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Snapshot.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "shell/QVBlogViewController.h"
#include "tests/support/UITest.h"

namespace fs = std::filesystem;

namespace {

class InAppBrowserTest : public testsupport::UITest {
protected:
    void SetUp() override { ui::WebView::setEngineFactory(nullptr); }

    bool waitFor(const std::function<bool()>& condition, double seconds = 15) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            foundation::RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(InAppBrowserTest, ShowsALocalPageAndHidesItsIndicator) {
    const fs::path page = folder_.path() / "site" / "help.html";
    fs::create_directories(page.parent_path());
    std::ofstream(page) << R"(<html><head><title>Help</title></head>
<body style="margin:0; padding:12px; font: 30px sans-serif; background: white; color: black">
<h1 style="margin:0">Cycle help page</h1><p>Answers for every day.</p></body></html>)";

    auto browser = std::make_shared<QVBlogViewController>();
    browser->setURLString(web::fileURLForPath(page));
    browser->setTitle("Help");
    auto window = show(std::make_shared<ui::NavigationController>(browser));
    driver.settle();
    ASSERT_TRUE(waitFor([&] { return browser->progressIndicator()->isHidden(); }));
    EXPECT_EQ(browser->webView()->title(), "Help");

    fs::path shot = folder_.path() / "browser.png";
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) shot = fs::path(shots) / "browser.png";
    ASSERT_TRUE(driver.snapshot(shot));
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    // The heading sits just below the bars (64 points): dark text pixels there.
    const double scale = picture->scale();
    int dark = 0;
    for (int y = static_cast<int>(64 * scale); y < static_cast<int>(120 * scale); y += 2)
        for (int x = 0; x < static_cast<int>(300 * scale); x += 2)
            if (picture->pixelAt(x, y).red < 0.3) ++dark;
    EXPECT_GT(dark, 50) << "the page's text is not in the picture";
}

} // namespace
