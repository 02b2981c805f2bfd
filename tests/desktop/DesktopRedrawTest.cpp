// The window draws a frame when what its screen shows may have changed, not for each turn of
// its loop that ran work: a page loading behind an unchanged screen costs no frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

// The window's counts as its dump tells them (-1: not told).
struct DrawCounts {
    long frames = -1;
    long busyTurns = -1;
};

DrawCounts drawCountsIn(const std::string& dump) {
    static const std::regex line(R"(Frames drawn: (\d+), loop turns with work: (\d+))");
    DrawCounts counts;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it)
        counts = {std::stol((*it)[1]), std::stol((*it)[2])};
    return counts;
}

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
    // A person past the first start: the window opens on the home screen, and the chart page
    // is prepared behind it (its loading is work on the window's loop).
    auto made = shell(program().string() + " --headless --data '" + (folder.path() / "data").string() +
                      "' -e 'launch; wait 1; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"; quit'");
    ASSERT_EQ(made.status, 0) << made.text;
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    // Home is at rest once the launch picture covering its first drawing has gone (a timer
    // after it appeared removes it) and the window has drawn (on a busy machine the timer may
    // end first): each dump is the program's answer, asked for again.
    const std::string homeDump = app.dumpWhere([](const std::string& dump) {
        return dump.find("MainViewController") != std::string::npos && dump.find("images/Default") == std::string::npos &&
               drawCountsIn(dump).frames >= 1;
    });
    ASSERT_FALSE(homeDump.empty()) << app.output() << app.errors();
    const DrawCounts home = drawCountsIn(homeDump);

    // Until the loop has run work a few more times (the page's loading, its replies, timers).
    const DrawCounts later =
        drawCountsIn(app.dumpWhere([&](const std::string& dump) { return drawCountsIn(dump).busyTurns >= home.busyTurns + 3; }));
    ASSERT_GE(later.busyTurns, home.busyTurns + 3) << app.output();
    // One frame may still have been on its way for the home screen itself.
    EXPECT_LE(later.frames - home.frames, 1) << "frames drawn while the loop ran work " << later.busyTurns - home.busyTurns
                                             << " times behind the unchanged home screen";
    EXPECT_NE(app.dumpShowing("MainViewController").find("Frames drawn"), std::string::npos);

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
