// A tap in the desktop window soon after its first frame of the home screen (at moments from 0
// to 3 s after that frame is drawn, one a run), against the same tap once the window has
// finished any web work it has under way, as its dump tells, and 3 s after the frame at the
// soonest: each run is a new window on the data folder of a user of 20 years who has been
// through every screen; the tap is a press and release on the home screen's calendar button
// (real X input), answered when the window's view tree shows the screen it opens. Runs are
// paired (one of each, in turn, so that a busy machine disturbs both alike); minimums, medians
// and the differences are printed. Then the longest hold of the window's loop: a window pinged
// (the window manager's ping, which the toolkit answers from its loop as it would a tap) one
// ping after the other for 6 s after its home screen shows; the longest answer in the first
// 3 s (the after-frame work) against the next 3 s. The windows run on a session bus, as on a
// desktop: one of the bench's own when none is given. Last, the first taps of a run that open
// screens with pages (the charts tab, then its temperature tile), which start the web engine,
// against the same taps later in that window, and once more after that: the later two differ by
// chance alone, which shows how far a busy machine moves one tap from its pair. --control: the
// home pairs with both taps once quiet, the same chance for the home tap. Needs a display:
//
//   xvfb-run -a -s "-screen 0 800x1400x24" build/bench/bench_first_tap [runs [--pages | --control]]
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/WindowBench.h"
#include "tests/support/TestEnvironment.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The test-input extension's two calls, from its library (its headers are not needed for them).
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
FakeMotion fakeMotion = nullptr;
FakeButton fakeButton = nullptr;

// A window process whose standard output (its view dumps) comes through a pipe.
struct WindowProcess : bench::WindowProcessBase {
    // Asks for a dump of the view tree and waits (at most `limit` ms) for one holding `marker`;
    // false when a whole dump came without it, or none in time.
    bool dumpShows(const std::string& marker, double limit, const char* without = nullptr) {
        text.clear();
        const auto begin = Clock::now();
        kill(pid, SIGUSR2);
        while (since(begin) < limit) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) return false;
            text.append(buffer, static_cast<size_t>(n));
            // A dump ends with the line of its frames, which may come in writes of its own.
            const size_t last = text.rfind("Frames drawn: ");
            if (last == std::string::npos || text.find('\n', last) == std::string::npos) continue;
            return text.find(marker) != std::string::npos && !(without && text.find(without) != std::string::npos);
        }
        return false;
    }
    // Frames the window has drawn, from the last dump (0 when it does not say).
    long framesDrawn() const {
        const std::string label = "Frames drawn: ";
        const size_t at = text.rfind(label);
        return at == std::string::npos ? 0 : std::atol(text.c_str() + at + label.size());
    }
    // When its last frame was rendered, on this clock (the same monotonic clock).
    Clock::time_point lastFrameAt() const {
        const std::string label = "last frame at ";
        const size_t at = text.rfind(label);
        const double ms = at == std::string::npos ? 0 : std::atof(text.c_str() + at + label.size());
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
    }
};

constexpr const char* kHome = "MainViewController";
constexpr const char* kOpened = "CalendarViewController";
// Milliseconds from the home screen's first frame to the first tap: over what the window does
// after that frame, which a busy machine stretches over seconds.
constexpr double kMoments[] = {0, 100, 200, 350, 500, 700, 1000, 1500, 2000, 3000};

// Starts `w` and waits for its home screen; answers its toplevel (0 on a failure) and, in
// `shown`, when the frame that first showed home was rendered.
::Window startToHome(Display* display, WindowProcess& w, const std::vector<std::string>& arguments,
                     Clock::time_point* shown = nullptr) {
    XSync(display, True); // what came before this start is not its
    if (!w.start(arguments)) return 0;
    const auto begin = Clock::now();
    // Its dump signal is heard once its window is mapped (before, the signal would end it).
    ::Window toplevel = 0;
    while (!toplevel && since(begin) < 60000) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify) toplevel = e.xmap.window;
    }
    // Home is in the views before the user sees it: under the launch picture, then before its
    // frame is rendered. Its first frame is the last one drawn when a dump first shows home
    // uncovered with no frame coming; the dumps are answered by the loop, maybe well after that
    // frame, so the clock starts at the frame's own time, which the dump tells.
    bool home = false;
    while (toplevel && !home && since(begin) < 60000)
        home = w.dumpShows(kHome, 1000, "images/Default") && w.framesDrawn() > 0 &&
               w.text.find("a frame on its way") == std::string::npos;
    if (home && shown) *shown = w.lastFrameAt();
    return home ? toplevel : 0;
}

// Pings the window one ping after the other for `span` ms from now; answers the longest
// answers (ms) in each `part` ms of it, negative when a ping went unanswered.
std::vector<double> longestHolds(Display* display, ::Window window, double span, double part) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    std::vector<double> longest(static_cast<size_t>(std::ceil(span / part)), 0);
    const auto begin = Clock::now();
    for (long id = 1; since(begin) < span; ++id) {
        const double at = since(begin);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = id;
        e.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, window, False, NoEventMask, &e);
        XFlush(display);
        const auto sent = Clock::now();
        bool answered = false;
        while (!answered && since(sent) < 30000) {
            if (!XPending(display)) {
                pollfd p{ConnectionNumber(display), POLLIN, 0};
                poll(&p, 1, 5);
                continue;
            }
            XEvent reply;
            XNextEvent(display, &reply);
            answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                       static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == id;
        }
        if (!answered) return {-1};
        double& slot = longest[std::min(longest.size() - 1, static_cast<size_t>(at / part))];
        slot = std::max(slot, since(sent));
        poll(nullptr, 0, 2);
    }
    return longest;
}

// Taps (x, y) and answers the milliseconds until `opened` is in the window's views; negative
// when it never is.
double tapUntil(Display* display, WindowProcess& w, int x, int y, const char* opened) {
    fakeMotion(display, -1, x, y, 0);
    XSync(display, False);
    const auto tapped = Clock::now();
    fakeButton(display, 1, True, 0);
    fakeButton(display, 1, False, 0);
    XSync(display, False);
    bool shown = false;
    while (!shown && since(tapped) < 30000) shown = w.dumpShows(opened, 30000);
    return shown ? since(tapped) : -1;
}

// Starts a window, waits for its home screen, with `settle` waits for the after-frame work,
// then taps (x, y) and answers the milliseconds until the opened screen is in the
// window's views; negative on a failure. `at`: when the tap came, ms after home's first frame
// (later than `after` when home's showing was learnt later).
double tapRun(Display* display, const std::vector<std::string>& arguments, int x, int y, bool settle, double after,
              double* at) {
    WindowProcess w;
    Clock::time_point shown;
    if (!startToHome(display, w, arguments, &shown)) {
        w.end();
        return -1;
    }
    // The floor's tap meets a quiet window: any web work it has under way has ended, as the
    // window tells, which a busy machine may take well beyond the 3 s.
    const double wait = settle ? 3000 : after;
    while (since(shown) < wait) poll(nullptr, 0, static_cast<int>(std::max(1.0, std::min(50.0, wait - since(shown)))));
    while (settle && since(shown) < 60000 && !w.dumpShows(kHome, 5000, "web work under way")) poll(nullptr, 0, 100);
    *at = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
    const double answer = tapUntil(display, w, x, y, kOpened);
    w.end();
    return answer;
}

// Waits (at most `limit` ms) for the window to show `marker` at rest: `gone`, the screen it
// came from, out of its views (both are in them while one slides over the other, when a tap
// may meet either), no frame on its way and no web work under way.
bool quietWith(WindowProcess& w, const char* marker, const char* gone, double limit) {
    const auto begin = Clock::now();
    while (since(begin) < limit)
        if (w.dumpShows(marker, 5000, "web work under way") && w.text.find(gone) == std::string::npos &&
            w.text.find("a frame on its way") == std::string::npos)
            return true;
    return false;
}

// In a new window, quiet on its home screen: the charts tab, the run's first screen with pages
// (its script charts), then at once its temperature tile, whose screen shows a page too; then
// back home, and the same two taps again the same way, with the engine up, twice. Answers the
// milliseconds until each opened screen is in the views: the tab's first, later and last tap,
// the tile's first, later and last tap; empty on a failure.
std::vector<double> pageTapRun(Display* display, const std::vector<std::string>& arguments) {
    constexpr const char* kCharts = "MNChartsSummaryViewController";
    constexpr const char* kChart = "MNJSLineChartViewController";
    constexpr int kTab[] = {186, 642}, kTile[] = {290, 450}, kBack[] = {25, 42}; // back, or home from the charts
    WindowProcess w;
    std::vector<double> answers(6, -1);
    Clock::time_point shown;
    if (startToHome(display, w, arguments, &shown)) {
        while (since(shown) < 3000) poll(nullptr, 0, 50);
        // The tile is tapped as soon as the charts show (the first time while the engine may
        // still be starting), the later time as the first: its floor is the same tap at the same
        // moment, the charts' own frames still on their way. Every other tap waits for the screen
        // before it at rest, so that the screen it opens is not one still in the views from
        // before.
        auto tabThenTile = [&](double& tab, double& tile) {
            return quietWith(w, kHome, kCharts, 60000) &&
                   (tab = tapUntil(display, w, kTab[0], kTab[1], kCharts)) >= 0 &&
                   (tile = tapUntil(display, w, kTile[0], kTile[1], kChart)) >= 0;
        };
        auto backHome = [&] {
            return quietWith(w, kChart, kCharts, 60000) && tapUntil(display, w, kBack[0], kBack[1], kCharts) >= 0 &&
                   quietWith(w, kCharts, kChart, 60000) && tapUntil(display, w, kBack[0], kBack[1], kHome) >= 0;
        };
        if (tabThenTile(answers[0], answers[3]) && backHome() && tabThenTile(answers[1], answers[4]) && backHome())
            tabThenTile(answers[2], answers[5]);
    }
    w.end();
    if (std::find(answers.begin(), answers.end(), -1.0) != answers.end()) answers.clear();
    return answers;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 14;
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "menolia";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_first_tap: no display; run under xvfb-run -a -s \"-screen 0 800x1400x24\"\n");
        return 1;
    }
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtest) {
        fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent"));
    }
    if (!fakeMotion || !fakeButton) {
        std::fprintf(stderr, "bench_first_tap: the display's test input (libXtst) is missing\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    bench::SessionBus bus;
    std::printf("session bus: %s\n", std::getenv("DBUS_SESSION_BUS_ADDRESS") ? "yes" : "none (dbus-daemon missing)");
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    testsupport::TempFolder data;
    bench::writeUserFolder(data.path(), 20);
    if (argc > 2 && std::string(argv[2]) == "--folder-only") {
        std::printf("%s\n", data.path().c_str());
        std::fflush(stdout);
        pause();
    }
    // The phone's screen at one pixel a point, at the window's top left.
    const std::vector<std::string> window = {program.string(), "--data", data.path().string(), "--scale", "1",
                                             "--now", "2018-04-02T09:00"};
    const int x = 112, y = 642; // the calendar button
    // --pages: only the taps on screens with pages, `runs` windows of them; --control: both home
    // taps of a pair once quiet.
    const bool pagesOnly = argc > 2 && std::string(argv[2]) == "--pages";
    const bool control = argc > 2 && std::string(argv[2]) == "--control";
    std::vector<double> first, later, differences, moments;
    for (int i = 0; i < (pagesOnly ? 0 : runs); ++i) {
        double a = -1, b = -1, atA = 0, atB = 0;
        // Taps at moments spread over the after-frame work.
        const double after = kMoments[i % (sizeof kMoments / sizeof kMoments[0])];
        for (int k = 0; k < 2; ++k) {
            const bool firstTap = (k == 0) == (i % 2 == 0);
            (firstTap ? a : b) = tapRun(display, window, x, y, control || !firstTap, after, firstTap ? &atA : &atB);
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench_first_tap: a tap was not answered\n");
            return 1;
        }
        std::printf("pair %d: a tap %4.0f ms after home's first frame %7.1f ms, %4.0f ms after it %7.1f ms\n", i + 1,
                    atA, a, atB, b);
        moments.push_back(atA);
        std::fflush(stdout);
        first.push_back(a);
        later.push_back(b);
        differences.push_back(a - b);
    }
    std::vector<double> startHolds, quietHolds;
    for (int i = 0; i < (pagesOnly || control ? 0 : std::max(3, runs / 2)); ++i) {
        WindowProcess w;
        const ::Window toplevel = startToHome(display, w, window);
        const std::vector<double> holds = toplevel ? longestHolds(display, toplevel, 6000, 3000) : std::vector<double>{-1};
        w.end();
        if (holds.size() != 2) {
            std::fprintf(stderr, "bench_first_tap: a ping was not answered\n");
            return 1;
        }
        startHolds.push_back(holds[0]);
        quietHolds.push_back(holds[1]);
    }
    std::vector<double> tabFirst, tabLater, tabDifferences, tabChance, tileFirst, tileLater, tileDifferences, tileChance;
    for (int i = 0; i < (pagesOnly ? runs : control ? 0 : std::max(3, runs / 2)); ++i) {
        const std::vector<double> a = pageTapRun(display, window);
        if (a.empty()) {
            std::fprintf(stderr, "bench_first_tap: a tap on the charts was not answered\n");
            return 1;
        }
        std::printf("window %d: the charts tab's first tap %7.1f ms, later %7.1f, last %7.1f; the tile's first %7.1f ms, "
                    "later %7.1f, last %7.1f\n",
                    i + 1, a[0], a[1], a[2], a[3], a[4], a[5]);
        std::fflush(stdout);
        tabFirst.push_back(a[0]);
        tabLater.push_back(a[1]);
        tabDifferences.push_back(a[0] - a[1]);
        tabChance.push_back(a[1] - a[2]);
        tileFirst.push_back(a[3]);
        tileLater.push_back(a[4]);
        tileDifferences.push_back(a[3] - a[4]);
        tileChance.push_back(a[4] - a[5]);
    }
    XCloseDisplay(display);
    const auto heading = [](const char* what) { std::printf("%-34s %10s %10s %10s\n", what, "min_ms", "median_ms", "max_ms"); };
    const auto row = [](const char* what, const std::vector<double>& v) {
        std::printf("%-34s %10.1f %10.1f %10.1f\n", what, bench::least(v), bench::median(v), *std::max_element(v.begin(), v.end()));
    };
    if (control) {
        heading("tap on the home screen, control");
        row("once quiet", first);
        row("once quiet, its pair", later);
        row("difference of the pairs (chance)", differences);
        std::printf("both taps of a pair alike: how far chance alone moves one; %d pairs\n", runs);
        return 0;
    }
    if (!pagesOnly) {
        heading("tap on the home screen");
        row("0-3000 ms after its first frame", first);
        row("once quiet (the floor)", later);
        row("difference of the pairs", differences);
        row("when the first taps came (ms)", moments);
        std::printf("goal: the difference within 100 ms; %d pairs\n", runs);
        heading("longest hold of the window's loop");
        row("0-3 s after home shows", startHolds);
        row("3-6 s after (quiet)", quietHolds);
        std::printf("%zu windows\n", startHolds.size());
    }
    heading("tap on the charts tab (pages)");
    row("the run's first", tabFirst);
    row("the same tap later (the floor)", tabLater);
    row("difference of the pairs", tabDifferences);
    row("later less last (chance)", tabChance);
    heading("then at once its temperature tile");
    row("the run's first", tileFirst);
    row("the same tap later (the floor)", tileLater);
    row("difference of the pairs", tileDifferences);
    row("later less last (chance)", tileChance);
    std::printf("goal: the differences within 100 ms; %zu windows\n", tabFirst.size());
    return 0;
}
