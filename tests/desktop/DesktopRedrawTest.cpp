// The window draws a frame when what its screen shows may have changed, not for each turn of
// its loop that ran work: a page loading behind an unchanged screen costs no frames.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

class DesktopRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* demo = std::getenv("MENOLIA_DEMO")) demo_ = demo;
        unsetenv("MENOLIA_DEMO");
    }
    void TearDown() override {
        if (demo_) setenv("MENOLIA_DEMO", demo_->c_str(), 1);
    }
    std::optional<std::string> demo_;
    testsupport::TempFolder folder;
};

TEST_F(DesktopRedrawTest, WorkBehindAnUnchangedScreenDrawsNoFrames) {
    // A person past the first start: the window opens on the home screen; the weight chart's
    // page then loads behind its screen (the engine's start, the page's loading and its replies
    // are work on the window's loop) while the screen shows its spinner, unchanged.
    auto made = shell(program().string() + " --headless --data '" + (folder.path() / "data").string() +
                      "' -e 'launch; wait 1; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"; quit'");
    ASSERT_EQ(made.status, 0) << made.text;
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    // One pixel a point: clicks land at the screen's own points.
    WindowedProgram app(folder.path(), {"--scale", "1"});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    const auto click = [&](int x, int y) { return clickInWindow(window, x, y); };
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    // The charts tab, then its weight button.
    ASSERT_EQ(click(187, 642), 0);
    ASSERT_FALSE(app.dumpShowing("MNChartsSummaryViewController").empty()) << app.output() << app.errors();
    ASSERT_EQ(click(95, 500), 0);
    // The chart's screen at rest, its page still loading: each dump is the program's answer,
    // asked for again.
    const std::string chartDump = app.dumpWhere([](const std::string& dump) {
        return dump.find("MNJSLineChartViewController") != std::string::npos && dump.find(" loading ") != std::string::npos &&
               dump.find("a frame on its way") == std::string::npos;
    });
    ASSERT_FALSE(chartDump.empty()) << app.output() << app.errors();
    const DrawCounts before = drawCountsIn(chartDump);

    // Until the loop has run work a few more times (the page's loading, its replies, timers).
    const DrawCounts later =
        drawCountsIn(app.dumpWhere([&](const std::string& dump) { return drawCountsIn(dump).busyTurns >= before.busyTurns + 3; }));
    ASSERT_GE(later.busyTurns, before.busyTurns + 3) << app.output();
    // One frame may be the page's end: the spinner goes.
    EXPECT_LE(later.frames - before.frames, 1) << "frames drawn while the loop ran work " << later.busyTurns - before.busyTurns
                                             << " times behind the unchanged chart screen";

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
