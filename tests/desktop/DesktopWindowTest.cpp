// The desktop window of the real program on a virtual X display, driven with xdotool as a
// person would drive it with a mouse and a keyboard.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/desktop/DisplayEvents.h"
#include "tests/desktop/NotificationServer.h"
#include "tests/desktop/Picture.h"
#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace desktoptest;
namespace fs = std::filesystem;

// Takes a picture of the window, and another each time it has drawn since, until one is
// `wanted`, while `going` (the programs that draw it) goes on; the last one stays at `png`.
bool screenshotUntil(Progress going, const std::string& window, const fs::path& png,
                     const std::function<bool(const Picture&)>& wanted) {
    WindowEvents events(window);
    if (!events.ok()) return false;
    bool drew = true;
    return whileGoing(going, [&] {
        if (drew) {
            // Forgotten before the picture: what is drawn while it is taken brings another.
            events.forgetDrawing();
            if (shell("import -window " + window + " '" + png.string() + "'").status == 0) {
                Picture p(png);
                if (p.surface && wanted(p)) return true;
            }
        }
        drew = events.waitForDrawing(std::chrono::steady_clock::now() + Progress::kLook);
        return false;
    });
}

int channelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

class DesktopWindowTest : public ::testing::Test {
protected:
    // The demonstration's records, in a zone of its own; put back as they were at the end.
    desktoptest::ScopedEnvironment environment_{{{"MENOLIA_DEMO", "1"}, {"TZ", "UTC"}}};
    testsupport::TempFolder folder;
};

TEST_F(DesktopWindowTest, TheWindowIsThePhoneUnderMouseAndKeyboard) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    WindowedProgram app(folder.path(), {});
    ASSERT_GT(app.pid(), 0);
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();

    // The phone's screen at scale 2.
    auto geometry = shell("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.text.find("Geometry: 750x1334"), std::string::npos) << geometry.text;
    EXPECT_FALSE(app.dumpShowing("Cell [1,0] \"Details\" >").empty()) << app.output() << app.errors();

    // A click on the row is a tap: the next screen is pushed. Pixels are points times 2.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 100 572 click 1").status, 0);
    EXPECT_FALSE(app.dumpShowing("NavigationBar \"Details\"").empty()) << app.output();
    // A click on the field starts editing; what is typed reaches it, Return ends it.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 375 296 click 1").status, 0);
    EXPECT_FALSE(app.dumpShowing("editing").empty()) << app.output();
    ASSERT_EQ(shell("xdotool type --delay 15 'Ann B' && xdotool key BackSpace").status, 0);
    std::string dump = app.dumpShowing("TextField \"Ann \"");
    EXPECT_NE(dump.find("Keyboard"), std::string::npos) << dump;

    // The window shows what a snapshot of the same state shows.
    auto headless = folder.path() / "headless.png";
    auto r = shell(program().string() + " --headless --data '" + (folder.path() / "headless").string() +
                   "' -e 'launch; tap \"Details\"; tap \"Your name\"; type \"Ann \"; snapshot " + headless.string() + "'");
    ASSERT_EQ(r.status, 0) << r.text;
    Picture b(headless);
    ASSERT_TRUE(b.surface);
    ASSERT_EQ(b.width(), 750);
    ASSERT_EQ(b.height(), 1334);
    // Below the status bar (whose clock may have turned a minute between the two) nearly every
    // pixel is the same: the field's text, the segments and the keyboard included.
    long differing = 0, total = 0;
    auto same = [&](const Picture& a) {
        if (a.width() != b.width() || a.height() != b.height()) return false;
        differing = total = 0;
        for (int y = 40; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x, ++total)
                if (channelDistance(a.at(x, y), b.at(x, y)) > 24) ++differing;
        return differing < total / 1000;
    };
    auto shot = folder.path() / "window.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), window, shot, same)) << differing << " of " << total << " pixels differ";
    keepForPeople(shot, "desktop-window.png");
    keepForPeople(headless, "desktop-headless.png");
    Picture a(shot);
    ASSERT_TRUE(a.surface);
    ASSERT_EQ(a.width(), 750);
    ASSERT_EQ(a.height(), 1334);
    // A few known places: the keyboard's return key, the selected segment, the field's white.
    for (auto [x, y] : {std::pair{650, 1300}, {150, 380}, {600, 310}, {375, 700}})
        EXPECT_LE(channelDistance(a.at(x, y), b.at(x, y)), 8) << x << "," << y;

    // Escape puts the keyboard away as its key on the virtual keyboard does; Ctrl+Q ends the
    // application through its termination.
    ASSERT_EQ(shell("xdotool key Escape").status, 0);
    dump = app.dumpShowing("TextField \"Ann \" placeholder=\"Your name\"\n");
    ASSERT_FALSE(dump.empty()) << app.output();
    EXPECT_EQ(dump.find("Keyboard"), std::string::npos) << dump;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, AtScaleOneDragsBackgroundAndTheTermSignal) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {"--scale", "1"});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    auto geometry = shell("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.text.find("Geometry: 375x667"), std::string::npos) << geometry.text;
    // Clicks before the application has started are dropped: its screen shows once it has.
    ASSERT_FALSE(app.dumpShowing("Cell [0,0] \"Reminders\"").empty()) << app.output() << app.errors();
    // At scale 1 a pixel is a point: the switch of the first row.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 334 142 click 1").status, 0);
    EXPECT_FALSE(app.dumpShowing("Switch off").empty()) << app.output();
    // A drag that starts on a row is no tap of it: no alert comes up.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 50 186 mousedown 1 mousemove --window " + window +
                    " 50 210 mousemove --window " + window + " 50 300 mouseup 1")
                  .status,
              0);
    std::string dump = app.dumpShowing("Switch off");
    EXPECT_EQ(dump.find("Demo Alert"), std::string::npos) << dump;
    // Ctrl+B sends the application to the background (the window shows so) and back.
    ASSERT_EQ(shell("xdotool key ctrl+b").status, 0);
    auto away = folder.path() / "away.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), window, away, [](const Picture& p) { return p.at(187, 500) == 0x282C34u; }));
    ASSERT_EQ(shell("xdotool key ctrl+b").status, 0);
    auto back = folder.path() / "back.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), window, back, [](const Picture& p) { return p.at(187, 80) == 0xEFEFF4u; }));
    keepForPeople(back, "desktop-back.png");
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// "Geometry: WxH" of xdotool's answer.
std::pair<int, int> windowSize(const std::string& window) {
    auto text = shell("xdotool getwindowgeometry " + window).text;
    int w = 0, h = 0;
    auto at = text.find("Geometry: ");
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "Geometry: %dx%d", &w, &h);
    return {w, h};
}

TEST_F(DesktopWindowTest, TheWindowFitsTheScreenAndTheScreenFitsTheWindow) {
    VirtualDisplay display("1920x1080");
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    // The whole phone screen, with room for a frame, at the phone's proportions.
    auto [w, h] = windowSize(window);
    EXPECT_LE(h, 1080 - 40);
    EXPECT_GE(h, 1000) << "as large as the screen holds";
    EXPECT_NEAR(w, h * 375.0 / 667.0, 2);
    // The whole screen once the window has drawn: the grouped table's grey below the bar.
    auto whole = folder.path() / "fitted.png";
    // (Bindings are captured by name: clang takes no structured binding into a lambda.)
    EXPECT_TRUE(screenshotUntil(app.progress(), "root", whole, [&, w = w, h = h](const Picture& p) { return p.at(w / 2, h * 89 / 667) == 0xEFEFF4u; }));
    keepForPeople(whole, "desktop-fitted-1080p.png");

    // A square window shows the phone's screen whole in its middle, and a click lands where
    // the drawing shows the row: the Details row is at (50, 286) in points.
    ASSERT_EQ(shell("xdotool windowsize --sync " + window + " 900 900").status, 0);
    auto shot = folder.path() / "resized.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), window, shot, [](const Picture& p) {
        return p.width() == 900 && p.height() == 900 && p.at(20, 450) == 0 && p.at(880, 450) == 0 && p.at(450, 120) == 0xEFEFF4u;
    }));
    keepForPeople(shot, "desktop-resized.png");
    const double u = 900.0 / 667;
    const int left = static_cast<int>((900 - 375 * u) / 2);
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + std::to_string(left + static_cast<int>(50 * u)) + " " +
                    std::to_string(static_cast<int>(286 * u)) + " click 1")
                  .status,
              0);
    EXPECT_FALSE(app.dumpShowing("NavigationBar \"Details\"").empty()) << app.output();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// A click at a place in points, the window showing the phone's screen whole from its top left.
int clickAtPoints(const std::string& window, double x, double y) {
    double u = windowSize(window).first / 375.0;
    return shell("xdotool mousemove --window " + window + " " + std::to_string(static_cast<int>(x * u)) + " " +
                 std::to_string(static_cast<int>(y * u)) + " click 1")
        .status;
}

TEST_F(DesktopWindowTest, CtrlORightAfterStartAsksToRestoreTheBackupAndRestoresIt) {
    unsetenv("MENOLIA_DEMO");
    // A backup is the database file itself, as the e-mail backup attaches it.
    auto first = folder.path() / "first";
    auto made = shell(program().string() + " --headless --data '" + first.string() + "' -e 'launch; quit'");
    ASSERT_EQ(made.status, 0) << made.text;
    auto backup = folder.path() / "menolia_04-02-2018.backup";
    fs::copy_file(first / "documents" / "menolia_0.sqlite", backup);

    VirtualDisplay display("1920x1080");
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("MNGetStartedViewController").empty()) << app.output() << app.errors();
    // The file chooser, its location typed.
    // Pressed as a person does, through the display: keys sent to a window directly leave the
    // toolkit taking Control as still held, and the Return typed later as Control+Return.
    ASSERT_EQ(shell("xdotool windowfocus --sync " + window + " key ctrl+o").status, 0);
    Progress showing = app.progress();
    const std::string chooserWindow = shownWindow("--name 'Open a Backup File'", showing);
    ASSERT_FALSE(chooserWindow.empty()) << app.errors();
    // Keys go where the focus is: the chooser may be shown before it has it.
    ASSERT_EQ(shell("xdotool windowfocus --sync " + chooserWindow).status, 0);
    ASSERT_FALSE(app.dumpShowing("Desktop window \"Open a Backup File\" active").empty()) << app.output() << app.errors();
    ASSERT_EQ(shell("xdotool type --delay 20 '" + backup.string() + "' && xdotool key Return").status, 0);
    std::string dump = app.dumpShowing("Alert \"Restore From Email\"");
    ASSERT_FALSE(dump.empty()) << app.output() << app.errors();
    EXPECT_NE(dump.find("Button \"Restore\""), std::string::npos) << dump;
    // The alert's right button.
    ASSERT_EQ(clickAtPoints(window, 255, 378), 0);
    EXPECT_FALSE(app.dumpShowing("Alert \"Restore Successful\"").empty()) << app.output() << app.errors();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// Context switches of every thread of the process so far.
long contextSwitches(pid_t pid) {
    long sum = 0;
    std::error_code ec;
    for (auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string key;
        long value;
        while (in >> key)
            if (key.find("ctxt_switches:") != std::string::npos && in >> value) sum += value;
    }
    return sum;
}

// Whether a process under `pid` (at any depth: the engine's sandbox sits between) runs the
// program named `name`.
bool runsBelow(pid_t pid, const std::string& name) {
    for (pid_t each : processTree(pid))
        if (each != pid && readAll("/proc/" + std::to_string(each) + "/comm").find(name) != std::string::npos) return true;
    return false;
}

// Whether the page engine's process comes to run under the program (it starts after the
// window's first frames) while the program goes on. Looked for again each time the engine's
// library is opened, as a new process of the engine does once it has its name.
bool pageProcessStarts(pid_t pid) {
    Progress going({pid});
    return untilWatched(MENOLIA_WEBKIT_LIBRARY, IN_OPEN, [&] { return runsBelow(pid, "WebKitWebProces"); }, going);
}

// A data folder past the first run: the window opens on home, with its tabs.
testing::AssertionResult pastTheFirstRun(const fs::path& folder) {
    auto made = shell(program().string() + " --headless --data '" + (folder / "data").string() +
                      "' -e 'launch; wait 1; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"; quit'");
    if (made.status != 0) return testing::AssertionFailure() << made.text;
    return testing::AssertionSuccess();
}

// Opens a screen that shows a page, the weight chart, from home: the charts tab, then its
// weight button. The engine starts with it.
void openAPage(WindowedProgram& app) {
    const std::string window = app.window();
    // The window shows before its tabs do: a click on the start screen would go nowhere.
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    ASSERT_EQ(clickAtPoints(window, 187, 642), 0);
    ASSERT_FALSE(app.dumpShowing("MNChartsSummaryViewController").empty()) << app.output() << app.errors();
    ASSERT_EQ(clickAtPoints(window, 95, 500), 0);
    ASSERT_FALSE(app.dumpShowing("MNJSLineChartViewController").empty()) << app.output() << app.errors();
}

TEST_F(DesktopWindowTest, IdleTheProgramSleeps) {
    unsetenv("MENOLIA_DEMO");
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Screen").empty()) << app.output() << app.errors();
    // Wake-ups are a rate, so this counts over spans of real time (each ends early if the
    // program does). The first spans may still hold the start's last work (the page loading,
    // the drawing threads settling), which a busy machine stretches: spans go on while the
    // program and its page process work, and one quiet span is enough. A program that wakes
    // without end is either still (the stall ends the spans) or keeps working, and then they end
    // once it has used more processor time than its whole start takes.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, app.pid(), 0));
    ASSERT_GE(process, 0);
    Progress going = app.progress();
    const unsigned long long budget = going.ticks() + 30 * static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
    double best = 1e9;
    whileGoing(going, [&] {
        const long before = contextSwitches(app.pid());
        const auto from = std::chrono::steady_clock::now();
        pollfd ended{process, POLLIN, 0};
        if (poll(&ended, 1, 2000) != 0) return true;
        const std::chrono::duration<double> span = std::chrono::steady_clock::now() - from;
        best = std::min(best, (contextSwitches(app.pid()) - before) / span.count());
        return best < 5 || going.ticks() > budget;
    });
    close(process);
    EXPECT_LT(best, 5) << "context switches a second while idle";
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}


// Nothing of the web engine loads after the window's first frame: its library holds the dynamic
// loader for the whole of its load, seconds on a busy machine, and a tap meanwhile would wait
// behind it for what the loop first needs of the loader. It loads with the first page shown.
TEST_F(DesktopWindowTest, NothingOfTheWebEngineLoadsAfterTheFirstFrame) {
    unsetenv("MENOLIA_DEMO");
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Screen").empty()) << app.output() << app.errors();
    // Looked for until the program is still: the whole of its start.
    EXPECT_FALSE(pageProcessStarts(app.pid())) << "a page process under the program";
    EXPECT_EQ(readAll("/proc/" + std::to_string(app.pid()) + "/maps").find("libwebkitgtk-6.0.so"), std::string::npos)
        << "the engine's library loaded";
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// Shader programs compiled by the display's GL driver, as it keeps them in the cache folder
// (its index aside).
std::size_t compiledShaderPrograms(const fs::path& cache) {
    std::size_t programs = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(cache / "mesa_shader_cache", error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().filename() != "index") ++programs;
    return programs;
}

// The window's picture is drawn by the program itself; the toolkit's GL renderer compiled a
// shader program on the main thread at each kind of drawing's first use, hundreds of
// milliseconds where GL runs in software, and a tap soon after a start waited for them. A
// renderer named in GSK_RENDERER is still used: named first here, it also shows that this
// display's driver keeps what it compiles where it is counted.
TEST_F(DesktopWindowTest, ItsFramesCompileNoShaderProgramsUnlessARendererIsNamed) {
    unsetenv("MENOLIA_DEMO");
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    struct Case {
        const char* name;
        std::optional<std::string> renderer;
        bool compiles;
    };
    for (const Case& c : {Case{"GL named", "gl", true}, Case{"none named", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path home = folder.path() / (c.renderer ? *c.renderer : "default");
        fs::create_directories(home / "cache");
        ScopedEnvironment environment({{"GSK_RENDERER", c.renderer}, {"XDG_CACHE_HOME", (home / "cache").string()}});
        WindowedProgram app(home, {});
        ASSERT_FALSE(app.window().empty()) << app.errors();
        // The first screen drawn, and nothing more on its way.
        ASSERT_FALSE(app.dumpWhere([](const std::string& dump) {
                            return dump.find("Screen") != std::string::npos && dump.find("Frames drawn: 0") == std::string::npos &&
                                   dump.find("a frame on its way") == std::string::npos;
                        }).empty())
            << app.output() << app.errors();
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
        const std::size_t programs = compiledShaderPrograms(home / "cache");
        if (c.compiles && programs == 0) GTEST_SKIP() << "this display's GL driver keeps no compiled shader programs";
        EXPECT_EQ(programs > 0, c.compiles) << programs << " shader programs compiled";
    }
}

// Pages the process took from the system since it started (its minor faults, the tenth field
// of its stat, counted from the state as the third).
long pagesTaken(pid_t pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 10; ++i) fields >> field;
    long taken = -1;
    fields >> taken;
    return taken;
}

// Each frame the toolkit paints the window into buffers the size of the window and lets them
// go, then hands the picture to the display in memory shared with it. Taken afresh from the
// system each time, every page of them was a fault of its own: three windows' worth a frame,
// then one (the shared memory), most of a frame's time, and what a busy machine stretched most.
// Kept, they are used again, at whatever size the person has made the window since its start:
// widened, or as large as the screen (what maximising does).
TEST_F(DesktopWindowTest, AFrameTakesNoFreshMemoryForItsBuffers) {
    VirtualDisplay display("2560x1440");
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    auto atRest = [&](const std::string& shown, const std::string& gone) {
        return app.dumpWhere([&](const std::string& dump) {
            return dump.find(shown) != std::string::npos && dump.find(gone) == std::string::npos &&
                   dump.find("a frame on its way") == std::string::npos;
        });
    };
    const std::string details = "NavigationBar \"Details\"", list = "Cell [1,0] \"Details\" >";
    std::string dump = atRest(list, details);
    ASSERT_FALSE(dump.empty()) << app.output() << app.errors();
    // The phone's screen lies whole in the middle of the window: a click at a place in points.
    auto click = [&](int width, int height, double x, double y) {
        const double u = std::min(width / 375.0, height / 667.0);
        const int left = static_cast<int>((width - 375 * u) / 2), top = static_cast<int>((height - 667 * u) / 2);
        return shell("xdotool mousemove --window " + window + " " + std::to_string(left + static_cast<int>(x * u)) + " " +
                     std::to_string(top + static_cast<int>(y * u)) + " click 1")
            .status;
    };
    // The window at the scale of 2 the screen holds, then as a person widens it and maximises it.
    const struct {
        int width, height;
    } sizes[] = {{750, 1334}, {1100, 1334}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        if (windowSize(window) != std::pair{size.width, size.height}) {
            ASSERT_EQ(shell("xdotool windowsize --sync " + window + " " + std::to_string(size.width) + " " + std::to_string(size.height)).status, 0);
            ASSERT_FALSE(atRest("(" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")", details).empty())
                << app.output();
        }
        auto pushAndBack = [&] {
            ASSERT_EQ(click(size.width, size.height, 50, 286), 0);
            ASSERT_FALSE(atRest(details, list).empty()) << app.output();
            ASSERT_EQ(click(size.width, size.height, 20, 44), 0);
            dump = atRest(list, details);
            ASSERT_FALSE(dump.empty()) << app.output();
        };
        // The first push and back at a size make what every later frame at it uses.
        pushAndBack();
        if (HasFatalFailure()) return;
        const long pagesBefore = pagesTaken(app.pid()), framesBefore = drawCountsIn(dump).frames;
        for (int i = 0; i < 3 && !HasFatalFailure(); ++i) pushAndBack();
        if (HasFatalFailure()) return;
        const long pages = pagesTaken(app.pid()) - pagesBefore, frames = drawCountsIn(dump).frames - framesBefore;
        ASSERT_GE(frames, 6) << dump;
        const long windowPages = static_cast<long>(size.width) * size.height * 4 / sysconf(_SC_PAGESIZE);
        // The memory shared with the display is taken again only where the display still held the
        // frame before; the six slides took a window's worth of it every frame.
        EXPECT_LT(pages, 2 * windowPages) << pages << " pages taken for " << frames << " frames";
    }
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// A frame draws anew only the phone's screen: beside it, in a window widened or maximised, the
// black stays on the display as it was drawn and costs a frame nothing.
TEST_F(DesktopWindowTest, ASlideInAWideWindowDrawsOnlyThePhonesScreenAnew) {
    VirtualDisplay display("2560x1440");
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    auto atRest = [&](const std::string& shown, const std::string& gone) {
        return app.dumpWhere([&](const std::string& dump) {
            return dump.find(shown) != std::string::npos && dump.find(gone) == std::string::npos &&
                   dump.find("a frame on its way") == std::string::npos;
        });
    };
    const std::string details = "NavigationBar \"Details\"", list = "Cell [1,0] \"Details\" >";
    ASSERT_FALSE(atRest(list, details).empty()) << app.output() << app.errors();
    const struct {
        int width, height;
    } sizes[] = {{1100, 1334}, {2560, 1440}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_EQ(shell("xdotool windowsize --sync " + window + " " + std::to_string(size.width) + " " + std::to_string(size.height)).status, 0);
        ASSERT_FALSE(atRest("(" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")", details).empty()) << app.output();
        const double u = std::min(size.width / 375.0, size.height / 667.0);
        const int left = static_cast<int>((size.width - 375 * u) / 2), top = static_cast<int>((size.height - 667 * u) / 2);
        const int right = left + static_cast<int>(std::ceil(375 * u)), bottom = top + static_cast<int>(std::ceil(667 * u));
        auto click = [&](double x, double y) {
            return shell("xdotool mousemove --window " + window + " " + std::to_string(left + static_cast<int>(x * u)) + " " +
                         std::to_string(top + static_cast<int>(y * u)) + " click 1")
                .status;
        };
        auto pushAndBack = [&] {
            ASSERT_EQ(click(50, 286), 0);
            ASSERT_FALSE(atRest(details, list).empty()) << app.output();
            ASSERT_EQ(click(20, 44), 0);
            ASSERT_FALSE(atRest(list, details).empty()) << app.output();
        };
        // The first, with the pointer coming into the window, may light it as the one in use.
        pushAndBack();
        if (HasFatalFailure()) return;
        WindowEvents events(window);
        ASSERT_TRUE(events.ok());
        events.forgetDrawing();
        pushAndBack();
        if (HasFatalFailure()) return;
        const auto drawn = events.drawnSinceForgotten();
        EXPECT_GT(drawn.width, 0) << "the slides drew nothing";
        EXPECT_GE(drawn.x, left);
        EXPECT_GE(drawn.y, top);
        EXPECT_LE(drawn.x + drawn.width, right);
        EXPECT_LE(drawn.y + drawn.height, bottom);
    }
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, ASecondStartOnTheDataFolderBringsTheRunningWindowForward) {
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    fs::create_directories(folder.path() / "a");
    fs::create_directories(folder.path() / "b");
    fs::create_directories(folder.path() / "again");
    WindowedProgram first(folder.path() / "a", {});
    std::string window = first.window();
    ASSERT_FALSE(window.empty()) << first.errors();
    // The window has a class a dock can match with the desktop file.
    EXPECT_NE(shell("xprop -id " + window + " WM_CLASS").text.find("\"com.menolia.app\""), std::string::npos);
    // Another data folder is another program, whose window covers the first; in the
    // background it is dark where the first shows its light table.
    WindowedProgram other(folder.path() / "b", {});
    std::string otherWindow = other.window();
    ASSERT_FALSE(otherWindow.empty()) << other.errors();
    // Keys before the application has started are dropped: its screen shows once it has.
    ASSERT_FALSE(other.dumpShowing("Cell [1,0] \"Details\" >").empty()) << other.output() << other.errors();
    ASSERT_EQ(shell("xdotool key --window " + otherWindow + " ctrl+b").status, 0);
    auto shot = folder.path() / "screen.png";
    auto topIs = [&](uint32_t colour) {
        return screenshotUntil(Progress({first.pid(), other.pid()}), "root", shot, [&](const Picture& p) { return p.at(374, 1000) == colour; });
    };
    ASSERT_TRUE(topIs(0x282C34u)) << "the second program's window is in front";

    // The same data folder again: the first window comes forward and this start ends.
    WindowedProgram again(folder.path() / "again", {"--data", (folder.path() / "a" / "data").string()});
    EXPECT_EQ(again.wait(), 0) << again.errors();
    EXPECT_TRUE(topIs(0xFFFFFFu)) << "the first window is in front";
    // A headless run may not write the folder either.
    auto headless = shell(program().string() + " --headless --data '" + (folder.path() / "a" / "data").string() + "' -e 'launch'");
    EXPECT_EQ(headless.status, 2);
    EXPECT_NE(headless.text.find("is in use by another menolia (process " + std::to_string(first.pid()) + ")"), std::string::npos)
        << headless.text;
    EXPECT_FALSE(first.dumpShowing("Screen").empty()) << first.errors();
    kill(first.pid(), SIGTERM);
    kill(other.pid(), SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.errors();
    EXPECT_EQ(other.wait(), 0) << other.errors();
}

// The processes of every connection on the session bus, as the bus knows them.
std::vector<pid_t> processesOnTheBus() {
    std::vector<pid_t> found;
    const std::string ask = "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method ";
    const std::string names = shell(ask + "org.freedesktop.DBus.ListNames").text;
    for (size_t at = names.find("':"); at != std::string::npos; at = names.find("':", at + 1)) {
        const std::string name = names.substr(at + 1, names.find('\'', at + 1) - at - 1);
        const auto reply = shell(ask + "org.freedesktop.DBus.GetConnectionUnixProcessID '" + name + "'");
        const auto number = reply.text.find("uint32 ");
        if (reply.status == 0 && number != std::string::npos) found.push_back(static_cast<pid_t>(std::atoi(reply.text.c_str() + number + 7)));
    }
    return found;
}

// The program as the window tests start it, its page processes, and a bus of the test's own
// with what it starts (the keyring, the accessibility bus), all live in the test's home: a
// locked keyring, the recent files or the caches of the developer's are never met.
TEST_F(DesktopWindowTest, TheWindowAndTheServicesOnItsBusLiveInTheTestsOwnHome) {
    unsetenv("MENOLIA_DEMO");
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    ASSERT_TRUE(pastTheFirstRun(folder.path()));
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    openAPage(app);
    ASSERT_TRUE(pageProcessStarts(app.pid())) << "the page process under the program";
    // The keyring, started by the bus as a secret asked for starts it.
    auto keyring = shell("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                         "--method org.freedesktop.DBus.StartServiceByName org.freedesktop.secrets 0");
    ASSERT_EQ(keyring.status, 0) << keyring.text;
    std::set<pid_t> processes;
    for (pid_t root : {app.pid(), bus.pid()})
        for (pid_t each : processTree(root)) processes.insert(each);
    for (pid_t connected : processesOnTheBus())
        if (connected != getpid())
            for (pid_t each : processTree(connected)) processes.insert(each);
    std::set<std::string> names;
    for (pid_t pid : processes) {
        const auto environment = testsupport::environmentOf(pid);
        if (environment.empty()) continue; // ended meanwhile
        std::string name = readAll("/proc/" + std::to_string(pid) + "/comm");
        if (!name.empty()) name.pop_back();
        names.insert(name);
        EXPECT_EQ(testsupport::reachesTheDeveloper(environment), "") << pid << " " << name;
        for (const char* variable : testsupport::ScratchHome::kFolders) {
            const auto it = environment.find(variable);
            const char* ours = std::getenv(variable);
            EXPECT_EQ(it == environment.end() ? "(not set)" : it->second, ours ? ours : "(not set)") << variable << " of " << pid << " " << name;
        }
    }
    for (const char* expected : {"menolia", "WebKitWebProces", "dbus-daemon", "gnome-keyring-d"})
        EXPECT_TRUE(names.count(expected)) << expected << " among the processes looked at";
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, VersionAndHelpTellWhatTheWindowTakes) {
    auto version = shell(program().string() + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.text, "menolia 1.0\n");

    const auto home = folder.path() / "xdg";
    auto help = shell("XDG_DATA_HOME='" + home.string() + "' " + program().string() + " --help");
    EXPECT_EQ(help.status, 0);
    const std::string& text = help.text;
    // The window's own line names every option it takes.
    auto windowLine = text.substr(0, text.find('\n'));
    for (const char* option : {"--data", "--scale", "--now", "--delete-passcode"})
        EXPECT_NE(windowLine.find(option), std::string::npos) << option << " in " << windowLine;
    EXPECT_NE(text.find("by default " + (home / "menolia").string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a number from 1 to 4"), std::string::npos) << text;
    for (const char* key : {"Ctrl+B", "Ctrl+O", "Ctrl+P", "Ctrl+D", "Ctrl+Q", "Ctrl+W", "--version"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST_F(DesktopWindowTest, TheWindowsClockStartsAtTheGivenTime) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {"--now", "2018-04-02T09:00", "--scale", "2"});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Screen").empty()) << app.output() << app.errors();
    // The status bar as a snapshot at the window's time draws it: the given time and the whole
    // minutes the window has run since (on a busy machine a test may take minutes).
    std::map<long, std::unique_ptr<Picture>> snapshots;
    auto snapshotAt = [&](long minute) -> const Picture* {
        auto& picture = snapshots[minute];
        if (!picture) {
            const auto two = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
            const std::string now = "2018-04-02T" + two(9 + minute / 60) + ":" + two(minute % 60);
            const auto name = "headless-" + std::to_string(minute);
            const auto png = folder.path() / (name + ".png");
            auto r = shell(program().string() + " --headless --now " + now + " --data '" + (folder.path() / name).string() +
                           "' -e 'launch; snapshot " + png.string() + "'");
            EXPECT_EQ(r.status, 0) << r.text;
            picture = std::make_unique<Picture>(png);
        }
        return picture->surface ? picture.get() : nullptr;
    };
    long differing = 0;
    auto sameBar = [&](const Picture& a) {
        const long minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - app.started()).count();
        for (long minute : {minutes, minutes - 1}) {
            const Picture* b = minute >= 0 ? snapshotAt(minute) : nullptr;
            if (!b || a.width() != b->width()) continue;
            differing = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 200; x < 550; ++x)
                    if (channelDistance(a.at(x, y), b->at(x, y)) > 24) ++differing;
            if (differing < 20) return true;
        }
        return false;
    };
    auto shot = folder.path() / "window.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), window, shot, sameBar)) << differing << " pixels of the clock differ";
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, ThePasscodeHelpSaysHowToDeleteThePasscodeHere) {
    unsetenv("MENOLIA_DEMO");
    const auto script = folder.path() / "road.txt";
    std::ofstream(script) << "launch\nwait 1\ntap \"Let's Get Started!\"\ntap \"Skip this step >\"\ntap \"settings\"\n"
                             "tap \"Security\"\ntap \"Passcode Help\"\ndump\n";
    auto r = shell(program().string() + " --headless --data '" + (folder.path() / "data").string() + "' --script '" +
                   script.string() + "'");
    ASSERT_EQ(r.status, 0) << r.text;
    // The phone's words, then how it goes on this computer.
    EXPECT_NE(r.text.find("then switch delete passcode to ON.\\n\\nOn this computer, the device settings' delete passcode "
                          "switch is the --delete-passcode option"),
              std::string::npos)
        << r.text;
}

TEST_F(DesktopWindowTest, TheInstalledProgramRunsFromItsPrefix) {
    const auto build = program().parent_path();
    const auto prefix = folder.path() / "prefix";
    auto install = shell("cmake --install '" + build.string() + "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.status, 0) << install.text;
    const auto desktopFile = prefix / "share" / "applications" / "com.menolia.app.desktop";
    const auto metainfo = prefix / "share" / "metainfo" / "com.menolia.app.metainfo.xml";
    EXPECT_TRUE(fs::exists(prefix / "share" / "icons" / "hicolor" / "256x256" / "apps" / "com.menolia.app.png"));
    auto validDesktop = shell("desktop-file-validate '" + desktopFile.string() + "'");
    EXPECT_EQ(validDesktop.status, 0) << validDesktop.text;
    auto validMetainfo = shell("appstreamcli validate --no-net '" + metainfo.string() + "'");
    EXPECT_EQ(validMetainfo.status, 0) << validMetainfo.text;
    // Backup files are a type of their own, which the program opens: a file manager offers it
    // for a mailed backup, saved under its name or another, and starts it with the file. The
    // install brings the desktop's caches up to date itself.
    const auto share = prefix / "share";
    EXPECT_TRUE(fs::exists(share / "mime" / "packages" / "com.menolia.app.xml"));
    EXPECT_TRUE(fs::exists(share / "mime" / "mime.cache"));
    EXPECT_TRUE(fs::exists(share / "applications" / "mimeinfo.cache"));
    unsetenv("MENOLIA_DEMO");
    const auto source = folder.path() / "mailed";
    ASSERT_EQ(shell("'" + (prefix / "bin" / "menolia").string() + "' --headless --data '" + source.string() + "' -e 'launch; quit'").status, 0);
    for (const char* name : {"menolia_04-02-2018.backup", "menolia_04-02-2018 (1).backup", "April.backup"}) {
        const auto mailed = folder.path() / name;
        fs::copy_file(source / "documents" / "menolia_0.sqlite", mailed);
        auto type = shell("env XDG_DATA_HOME='" + share.string() + "' XDG_DATA_DIRS='" + share.string() +
                          ":/usr/share' gio info -a standard::content-type '" + mailed.string() + "'");
        EXPECT_NE(type.text.find("standard::content-type: application/x-menolia-backup"), std::string::npos)
            << name << ": " << type.text;
    }
    const std::string entry = readAll(desktopFile);
    EXPECT_NE(entry.find("\nMimeType=application/x-menolia-backup;x-scheme-handler/tovanimenoliafitbit;\n"), std::string::npos)
        << entry;
    // Files come as their addresses too, beside the tracker's return.
    EXPECT_NE(entry.find("\nExec=menolia %u\n"), std::string::npos) << entry;
    // The desktop knows the program for the return address of the tracker's sign-in (an entry's
    // program is looked for on the PATH).
    auto scheme = shell("env PATH='" + (prefix / "bin").string() + ":" + std::getenv("PATH") + "' XDG_DATA_HOME='" +
                        share.string() + "' XDG_DATA_DIRS='" + share.string() +
                        "' XDG_CONFIG_HOME='" + (folder.path() / "config").string() +
                        "' XDG_CONFIG_DIRS=/nonexistent gio mime x-scheme-handler/tovanimenoliafitbit");
    EXPECT_NE(scheme.text.find("com.menolia.app.desktop"), std::string::npos) << scheme.text;

    // Only what the program reads is installed, and nothing in it names the build folder.
    for (const auto& entry : fs::recursive_directory_iterator(share / "menolia" / "resources")) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(entry.path().extension() != ".sql" && name != "resources.cmake") << entry.path();
    }
    const auto texts = folder.path() / "rodata";
    ASSERT_EQ(shell("objcopy -O binary --only-section=.rodata '" + (prefix / "bin" / "menolia").string() + "' '" +
                    texts.string() + "'")
                  .status,
              0);
    EXPECT_EQ(readAll(texts).find(build.string()), std::string::npos);

    // The installed program reads the installed resources: without the shipped database there
    // it cannot make the user's.
    std::optional<std::string> resources;
    if (const char* r = std::getenv("MENOLIA_RESOURCES")) resources = r;
    unsetenv("MENOLIA_RESOURCES");
    unsetenv("MENOLIA_DEMO");
    const auto installed = prefix / "bin" / "menolia";
    auto r = shell("'" + installed.string() + "' --headless --data '" + (folder.path() / "one").string() + "' -e 'launch; wait 1; dump'");
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_NE(r.text.find("MNGetStartedViewController"), std::string::npos) << r.text;
    fs::remove(prefix / "share" / "menolia" / "resources" / "menolia.sqlite");
    r = shell("'" + installed.string() + "' --headless --data '" + (folder.path() / "two").string() + "' -e 'launch; wait 1; dump'");
    EXPECT_EQ(r.text.find("MNGetStartedViewController"), std::string::npos) << r.text;
    if (resources) setenv("MENOLIA_RESOURCES", resources->c_str(), 1);
}

// Every message on the session bus, written to a file as it passes.
class BusMonitor {
public:
    explicit BusMonitor(const fs::path& file) : file_(file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* argv[] = {"dbus-monitor", "--session", nullptr};
        if (posix_spawnp(&pid_, "dbus-monitor", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BusMonitor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until the log holds `text`, while the monitor and the programs `also` that send it
    // go on.
    bool saw(const std::string& text, std::vector<pid_t> also = {}) const {
        also.push_back(pid_);
        Progress going(also);
        return fileHolds(file_, text, going);
    }
    std::string log() const { return readAll(file_); }

private:
    fs::path file_;
    pid_t pid_ = -1;
};

TEST_F(DesktopWindowTest, AReminderDueWhileTheWindowIsOpenReachesTheDesktopAndTheScreen) {
    unsetenv("MENOLIA_DEMO");
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    BusMonitor monitor(folder.path() / "bus.txt");
    // The monitor is listening once the bus has told it its name is gone.
    ASSERT_TRUE(monitor.saw("NameLost")) << monitor.log();
    NotificationServer server;
    ASSERT_TRUE(server.ok());
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    // An older every-other-day pill alert, moved into a reminder at launch; its first
    // notification is due at 09:30, half a minute into the window's life: a busy machine's
    // launch, which schedules it, can take a quarter of that.
    const auto data = folder.path() / "data";
    auto made = shell(program().string() + " --headless --data '" + data.string() +
                      "' -e \"default xAlertArraysKey '[{\\\"uniqueIDKey\\\":\\\"pill\\\",\\\"alertBodyKey\\\":\\\"Take a pill\\\","
                      "\\\"startDateKey\\\":{\\\"\\$date\\\":1522762200},\\\"contentKey\\\":{\\\"dayComponent\\\":2,"
                      "\\\"hourComponent\\\":9,\\\"minuteComponent\\\":30,\\\"ampmComponent\\\":0}}]'\"");
    ASSERT_EQ(made.status, 0) << made.text;
    WindowedProgram app(folder.path(), {"--now", "2018-04-03T09:29:30", "--scale", "2"});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    // In front: the application's alert over its screen, and the desktop's notification.
    // Until then the program sleeps: a hang is counted from the time it is due.
    Progress due = app.progress();
    due.stillUntil(app.started() + 30s);
    EXPECT_FALSE(app.dumpShowing("Alert \"Menolia\" message=\"Take a pill\"", due).empty()) << app.output() << app.errors();
    EXPECT_TRUE(monitor.saw("string \"Take a pill\"", {app.pid()})) << monitor.log();
    // It names the desktop file there is: the program's, whatever the data folder.
    Progress notifying = app.progress();
    const auto shown = server.shown("Take a pill", [&] { return notifying.going(); });
    ASSERT_TRUE(shown) << monitor.log();
    EXPECT_EQ(shown->desktopEntry, "com.menolia.app");

    // Opened from the desktop while the application is in the background, it brings the
    // application back as opening it on the phone does.
    ASSERT_EQ(shell("xdotool key --window " + window + " ctrl+b").status, 0);
    auto shot = folder.path() / "shot.png";
    ASSERT_TRUE(screenshotUntil(app.progress(), window, shot, [](const Picture& p) { return p.at(374, 1000) == 0x282C34u; }));
    server.click(shown->id);
    EXPECT_TRUE(screenshotUntil(app.progress(), window, shot, [](const Picture& p) { return p.at(374, 1000) != 0x282C34u; }))
        << "the application came back";
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, WithoutADisplayItSaysSoInOneLine) {
    auto r = shell("env -u DISPLAY -u WAYLAND_DISPLAY " + program().string() + " --data '" + folder.path().string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.text, "menolia: the desktop window needs a display and DISPLAY is not set; run with --headless, or under xvfb-run -a\n");
}

} // namespace

namespace {

// A backup file, as the e-mail backup attaches the database: made by a headless run.
fs::path makeBackup(const fs::path& folder) {
    auto first = folder / "backup-source";
    auto made = shell(program().string() + " --headless --data '" + first.string() + "' -e 'launch; quit'");
    if (made.status != 0) return {};
    auto backup = folder / "menolia_04-02-2018.backup";
    fs::copy_file(first / "documents" / "menolia_0.sqlite", backup);
    return backup;
}

TEST_F(DesktopWindowTest, ABackupFileGivenAtStartOrToASecondStartOpensAsCtrlODoes) {
    unsetenv("MENOLIA_DEMO");
    const auto backup = makeBackup(folder.path());
    ASSERT_FALSE(backup.empty());
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    VirtualDisplay display("1920x1080");
    ASSERT_TRUE(display.ok());
    fs::create_directories(folder.path() / "first");
    WindowedProgram app(folder.path() / "first", {backup.string()});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    // Asked over the first screen, once the launch has brought it.
    ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
    ASSERT_FALSE(app.dumpShowing("Alert \"Restore From Email\"").empty()) << app.output() << app.errors();
    ASSERT_EQ(clickAtPoints(window, 255, 378), 0);
    ASSERT_FALSE(app.dumpShowing("Alert \"Restore Successful\"").empty()) << app.output() << app.errors();
    ASSERT_EQ(clickAtPoints(window, 188, 363), 0);

    // A second start on the folder hands its file (named from where it was started) to the
    // running window, and ends.
    fs::create_directories(folder.path() / "second");
    const auto data = (folder.path() / "first" / "data").string();
    auto second = shell("cd '" + folder.path().string() + "' && " + program().string() + " --data '" + data + "' " +
                        backup.filename().string());
    EXPECT_EQ(second.status, 0) << second.text;
    // It leaves the bus as it ends, without a word of the toolkit's.
    EXPECT_EQ(second.text.find("WARNING"), std::string::npos) << second.text;
    EXPECT_FALSE(app.dumpShowing("Alert \"Restore From Email\"").empty()) << app.output() << app.errors();
    // What holds only at a start is said not to have been applied.
    auto third = shell(program().string() + " --data '" + data + "' --delete-passcode --scale 1");
    EXPECT_EQ(third.status, 2) << third.text;
    EXPECT_NE(third.text.find("not applied there: --delete-passcode --scale"), std::string::npos) << third.text;
    EXPECT_EQ(third.text.find("WARNING"), std::string::npos) << third.text;
    // A file that is not there is said to be missing, and nothing starts.
    auto missing = shell(program().string() + " --data '" + data + "' '" + (folder.path() / "none.backup").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.text.find("menolia: no backup file at \"" + (folder.path() / "none.backup").string() + "\""), std::string::npos)
        << missing.text;
    // A headless run has no window to open a file in.
    auto headless = shell(program().string() + " --headless --data '" + (folder.path() / "h").string() + "' " + backup.string());
    EXPECT_EQ(headless.status, 2);
    EXPECT_NE(headless.text.find("open-url file://"), std::string::npos) << headless.text;
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopWindowTest, WithoutASessionBusTheWindowRunsQuietlyAndShowsItsIcon) {
    unsetenv("MENOLIA_DEMO");
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    fs::create_directories(folder.path() / "runtime");
    ScopedEnvironment env({{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"XDG_RUNTIME_DIR", (folder.path() / "runtime").string()}});
    WindowedProgram app(folder.path(), {});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("MNGetStartedViewController").empty()) << app.output() << app.errors();
    // A push message received in the background is a notification for the desktop's list, which
    // there is none of here.
    // (Pressed through the display, as above: a Control sent to the window stays held.)
    ASSERT_EQ(shell("xdotool windowfocus --sync " + window + " key ctrl+b ctrl+p").status, 0);
    Progress showing = app.progress();
    const std::string pushWindow = shownWindow("--name 'Push Message'", showing);
    ASSERT_FALSE(pushWindow.empty()) << app.errors();
    WindowEvents pushEvents(pushWindow);
    // Return once the field has the keys: a window is shown, and even focused, before it takes them.
    ASSERT_EQ(shell("xdotool windowfocus --sync " + pushWindow).status, 0);
    ASSERT_FALSE(app.dumpShowing("Desktop window \"Push Message\" active focus=GtkText").empty()) << app.output() << app.errors();
    ASSERT_EQ(shell("xdotool key Return").status, 0);
    Progress closing = app.progress();
    ASSERT_TRUE(whileGoing(closing, [&] { return pushEvents.waitForGone(std::chrono::steady_clock::now() + Progress::kLook); }))
        << "the Push Message window closes";
    ASSERT_FALSE(app.dumpShowing("Screen").empty()) << app.output() << app.errors();
    // The icon the desktop file names, drawn by the window manager from the window's own.
    auto icon = shell("xprop -id " + window + " _NET_WM_ICON | head -c 60");
    EXPECT_NE(icon.text.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << icon.text;
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
    EXPECT_EQ(app.errors().find("CRITICAL"), std::string::npos) << app.errors();
}

// The search path less its folders holding a dbus-launch: a session where no bus can be started.
std::string pathWithoutBusLauncher() {
    std::string kept, path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (size_t from = 0; from <= path.size();) {
        size_t end = path.find(':', from);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(from, end - from);
        if (!folder.empty() && access((fs::path(folder) / "dbus-launch").c_str(), X_OK) != 0)
            kept += (kept.empty() ? "" : ":") + folder;
        from = end + 1;
    }
    return kept;
}

// Without a session bus, and with nothing to start one, every look for the bus (the toolkit's,
// the page engine's as the chart page loads behind home) fails at once: none runs a helper to
// try to start a bus and waits for it on the window's loop, in the way of a tap.
TEST_F(DesktopWindowTest, WithoutASessionBusNothingWaitsToStartOne) {
    unsetenv("MENOLIA_DEMO");
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    fs::create_directories(folder.path() / "runtime");
    const std::optional<std::string> runtimes[] = {(folder.path() / "runtime").string(), std::nullopt};
    for (const auto& runtime : runtimes) {
        SCOPED_TRACE(runtime ? "an empty runtime folder" : "no runtime folder");
        const fs::path run = folder.path() / (runtime ? "with-runtime" : "without-runtime");
        fs::create_directories(run);
        ASSERT_TRUE(pastTheFirstRun(run));
        ScopedEnvironment env({{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                               {"XDG_RUNTIME_DIR", runtime},
                               {"PATH", pathWithoutBusLauncher()},
                               {"G_DBUS_DEBUG", "address"}});
        WindowedProgram app(run, {});
        ASSERT_FALSE(app.window().empty()) << app.errors();
        ASSERT_FALSE(app.dumpShowing("MainViewController").empty()) << app.output() << app.errors();
        // The page process starts after the engine's own look for the bus.
        openAPage(app);
        ASSERT_TRUE(pageProcessStarts(app.pid())) << "the page process under the program";
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
        const std::string looks = app.output();
        EXPECT_NE(looks.find("for bus type 'session'"), std::string::npos) << "the bus is looked for";
        EXPECT_EQ(looks.find("dbus-launch"), std::string::npos) << looks.substr(0, 2000);
    }
}

TEST_F(DesktopWindowTest, AReadOnlyDataFolderSaysWhyInTheWindow) {
    const auto data = folder.path() / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser writes anywhere; without that power the folder is read-only to it too.
    std::vector<std::string> through;
    if (geteuid() == 0) through = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {}, through);
    std::string window = app.window();
    EXPECT_FALSE(window.empty()) << app.errors();
    EXPECT_NE(app.errors().find("cannot use the data folder " + data.string() + ": Permission denied"), std::string::npos)
        << app.errors();
    if (!window.empty()) {
        // Drawn: not the black of a window before its first frame.
        auto shot = folder.path() / "problem.png";
        EXPECT_TRUE(screenshotUntil(app.progress(), window, shot, [](const Picture& p) { return p.at(p.width() / 2, 4) != 0; }));
        keepForPeople(shot, "read-only-data-folder.png");
    }
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 2) << app.errors();
    // Headless it says so on the terminal, as before.
    const std::string prefix = geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search -- " : "";
    auto headless = shell(prefix + program().string() + " --headless --data '" + data.string() + "' -e 'launch'");
    EXPECT_EQ(headless.status, 2);
    EXPECT_NE(headless.text.find("cannot use the data folder"), std::string::npos) << headless.text;
    fs::permissions(data, fs::perms::owner_all);
}

} // namespace

namespace {

TEST_F(DesktopWindowTest, TheWindowComesBeforeAKeyringThatAsksForAPassword) {
    unsetenv("MENOLIA_DEMO");
    // A keyring of the test's own, started on its bus when first asked, with no default
    // collection yet: the first secret stored there makes it ask the person for the new
    // keyring's password in a window of its own (on the test's display).
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ScopedEnvironment env({{"HOME", home.string()},
                           {"XDG_DATA_HOME", (home / "share").string()},
                           {"XDG_CONFIG_HOME", (home / "config").string()},
                           {"XDG_RUNTIME_DIR", (home / "runtime").string()}});
    VirtualDisplay display("1920x1080");
    ASSERT_TRUE(display.ok());
    SessionBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    // A secret kept in the data folder's file by a start without a keyring: it moves there.
    const fs::path data = folder.path() / "data";
    fs::create_directories(data);
    const fs::path file = data / "keychain.json";
    std::ofstream(file) << R"({"version": 1, "items": {"account.password": )"
                           R"({"account": "account.password", "generic": "account.password", "value": "hunter2"}}})";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The keyring's window, shown by what the bus started for the program.
    auto prompt = [&](const WindowedProgram& app) {
        Progress going({bus.pid(), app.pid()});
        return shownWindow("--class gcr-prompter", going);
    };
    {
        // Not answered: the window is there, says what it waits for, and ends when told.
        WindowedProgram app(folder.path(), {});
        EXPECT_FALSE(app.window().empty()) << app.errors();
        const std::string unanswered = prompt(app);
        EXPECT_FALSE(unanswered.empty());
        Progress going = app.progress();
        EXPECT_TRUE(fileHolds(folder.path() / "err.txt", "waiting for the keyring", going)) << app.errors();
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
        EXPECT_NE(readAll(file).find("hunter2"), std::string::npos) << "nothing lost";
        // The keyring closes the question the program left before the next start asks: asked
        // while the keyring still ends the first, the second question's answer could not be read
        // ("Cannot import an invalid key") and the keyring kept nothing.
        Progress closing({bus.pid()});
        EXPECT_TRUE(windowGone("--class gcr-prompter", unanswered, closing));
    }
    // Answered: the application starts, its secret moved to the keyring.
    WindowedProgram app(folder.path(), {});
    std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    const std::string asking = prompt(app);
    ASSERT_FALSE(asking.empty());
    // Its answer once it says it waits for the keyring, which still asks: the start waits too.
    Progress waiting = app.progress();
    ASSERT_TRUE(fileHolds(folder.path() / "err.txt", "waiting for the keyring", waiting)) << app.errors();
    const std::string asked = app.dumpWhere([](const std::string&) { return true; });
    ASSERT_FALSE(asked.empty()) << app.output() << app.errors();
    EXPECT_EQ(asked.find("MNGetStartedViewController"), std::string::npos) << "started before the keyring answered";
    ASSERT_EQ(shell("xdotool windowfocus --sync " + asking + " type --delay 20 pw").status, 0);
    ASSERT_EQ(shell("xdotool key Tab type --delay 20 pw").status, 0);
    ASSERT_EQ(shell("xdotool key Return").status, 0);
    EXPECT_FALSE(app.dumpShowing("MNGetStartedViewController").empty()) << app.output() << app.errors();
    EXPECT_FALSE(fs::exists(file));
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// A reminder's notification carries the program's icon, from the default data folder (whose
// window bears the desktop file's name) as from another, installed or not.
TEST_F(DesktopWindowTest, ANotificationCarriesTheProgramsIconFromEveryDataFolder) {
    unsetenv("MENOLIA_DEMO");
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "the default data folder" : "another data folder");
        const auto run = folder.path() / (standard ? "standard" : "other");
        const auto home = folder.path() / (standard ? "standard-home" : "other-home");
        fs::create_directories(run / "data");
        fs::create_directories(home);
        // The default data folder is the one under XDG_DATA_HOME.
        if (standard) fs::create_directory_symlink(run / "data", home / "menolia");
        ScopedEnvironment environment({{"XDG_DATA_HOME", home.string()}});
        SessionBus bus;
        ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
        NotificationServer server;
        ASSERT_TRUE(server.ok());
        VirtualDisplay display;
        ASSERT_TRUE(display.ok());
        auto made = shell(program().string() + " --headless --data '" + (run / "data").string() +
                          "' -e \"default xAlertArraysKey '[{\\\"uniqueIDKey\\\":\\\"pill\\\",\\\"alertBodyKey\\\":\\\"Take a pill\\\","
                          "\\\"startDateKey\\\":{\\\"\\$date\\\":1522762200},\\\"contentKey\\\":{\\\"dayComponent\\\":2,"
                          "\\\"hourComponent\\\":9,\\\"minuteComponent\\\":30,\\\"ampmComponent\\\":0}}]'\"");
        ASSERT_EQ(made.status, 0) << made.text;
        WindowedProgram app(run, {"--now", "2018-04-03T09:29:30", "--scale", "2"});
        ASSERT_FALSE(app.window().empty()) << app.errors();
        // Due half a minute into the window's life: until then the program sleeps.
        Progress due = app.progress();
        due.stillUntil(app.started() + 30s);
        const auto shown = server.shown("Take a pill", [&] { return due.going(); });
        ASSERT_TRUE(shown) << app.errors();
        EXPECT_EQ(shown->desktopEntry, "com.menolia.app");
        const std::string icon = shown->icon.rfind("file://", 0) == 0 ? shown->icon.substr(7) : shown->icon;
        EXPECT_TRUE(!icon.empty() && fs::exists(icon)) << "icon \"" << shown->icon << "\"";
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.errors();
    }
}

} // namespace
