// The first screen with a page after the program starts, in the desktop window: the notes
// report's composer (settings, Reports, Export Notes To Email), whose page is the run's first,
// so that the engine starts for it. Each run is a new window on a copy of the data folder of a
// user of every screen, of 2 and 20 years (or the ages given); the click on the row (real X
// input) is timed to the composer shown (the window's view tree shows it, the screen below gone)
// and to its body drawn (the report's text in the window's pixels), with the main thread's
// longest hold from the click to the body: the window pinged one ping after the other (the
// window manager's ping, which the toolkit answers from its loop as it would a tap). The floor,
// in the same window: the composer closed (its draft deleted), the same click again, timed the
// same way, with the engine up and a page process started before. Minimums, medians and the
// differences are printed. The windows run on a session bus of the bench's own when none is
// given, with scratch home and data folders. Needs a display:
//
//   xvfb-run -a -s "-screen 0 800x1400x24" build/bench/bench_first_page [runs] [ages...]
//       [--program PATH]...  times other builds' programs instead, taken in turn in each run
//                            (the order alternating), to compare builds at the same moments
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/WindowBench.h"
#include "tests/support/TestEnvironment.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The test-input extension's two calls, from its library (its headers are not needed for them).
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
FakeMotion fakeMotion = nullptr;
FakeButton fakeButton = nullptr;

// Where the phone's screen puts what is clicked and looked at, at one pixel a point.
constexpr int kSettingsTab[] = {336, 640};
constexpr int kReportsRow[] = {200, 332};
constexpr int kExportRow[] = {200, 120};
constexpr int kCancel[] = {42, 42};
constexpr int kDeleteDraft[] = {187, 506};
constexpr int kAlertOK[] = {188, 363};
// The composer's body, below its header lines: white until the page draws the report's text.
constexpr int kBody[] = {0, 205, 375, 455}; // x, y, width, height

// A window process whose standard output (its view dumps) comes through a pipe.
struct WindowProcess : bench::WindowProcessBase {
    // Asks for a dump of the view tree and waits (at most `limit` ms) for it; false when none
    // came in time.
    bool dump(double limit) {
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
            // A dump ends with its frame count's line.
            const size_t frames = text.rfind("Frames drawn: ");
            if (frames != std::string::npos && text.back() == '\n') return true;
        }
        return false;
    }
    bool shows(const char* marker, const char* without = nullptr) const {
        return text.find(marker) != std::string::npos && !(without && text.find(without) != std::string::npos);
    }
    // Dumps until one shows `marker` (and not `without`), for at most `limit` ms.
    bool waitFor(const char* marker, const char* without, double limit) {
        const auto begin = Clock::now();
        while (since(begin) < limit) {
            if (dump(limit - since(begin)) && shows(marker, without)) return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }
    // Waits (at most `limit` ms) for the window to stop drawing: two dumps 150 ms apart with
    // no frame between them, so that a click meets a screen whose animations have ended.
    bool settle(double limit) {
        const auto begin = Clock::now();
        std::string last;
        while (since(begin) < limit) {
            if (!dump(limit - since(begin))) return false;
            const size_t at = text.rfind("Frames drawn: ");
            std::string frames = text.substr(at, text.find(',', at) - at);
            if (frames == last) return true;
            last = frames;
            poll(nullptr, 0, 150);
        }
        return false;
    }
};

void click(Display* display, const int at[2]) {
    fakeMotion(display, -1, at[0], at[1], 0);
    fakeButton(display, 1, True, 0);
    fakeButton(display, 1, False, 0);
    XSync(display, False);
}

// Pings the window and answers the milliseconds until it answered; negative after 30 s without.
double ping(Display* display, ::Window window) {
    static long id = 0;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(display, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(pingAtom);
    e.xclient.data.l[1] = ++id;
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
    const auto sent = Clock::now();
    while (since(sent) < 30000) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        XEvent reply;
        XNextEvent(display, &reply);
        if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
            static_cast<Atom>(reply.xclient.data.l[0]) == pingAtom && reply.xclient.data.l[1] == id)
            return since(sent);
    }
    return -1;
}

// Whether the composer's body shows text: dark pixels in its part of the screen.
bool bodyDrawn(Display* display) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), kBody[0], kBody[1], kBody[2], kBody[3], AllPlanes, ZPixmap);
    if (!image) return false;
    long dark = 0;
    for (int y = 0; y < kBody[3]; ++y)
        for (int x = 0; x < kBody[2]; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 96) ++dark;
        }
    XDestroyImage(image);
    return dark > 400;
}

struct Timed {
    double shown = -1;    // click to the composer shown
    double drawn = -1;    // click to its body drawn
    double holdShown = 0; // the longest ping answer until it was shown
    double holdDrawn = 0; // and until its body was drawn
};

// Clicks Export Notes To Email on the Reports screen and times the composer; false on a failure.
bool timeExport(Display* display, WindowProcess& w, ::Window toplevel, Timed& t) {
    if (!w.settle(30000)) return false;
    // A click right after the alert that closes the composer went unanswered: both clicks
    // come a second after the screen stopped drawing.
    poll(nullptr, 0, 1000);
    click(display, kExportRow);
    const auto clicked = Clock::now();
    while (since(clicked) < 60000 && t.drawn < 0) {
        const double answer = ping(display, toplevel);
        if (answer < 0) return false;
        t.holdDrawn = std::max(t.holdDrawn, answer);
        if (t.shown < 0) {
            t.holdShown = std::max(t.holdShown, answer);
            // The presentation has ended once the screen below has left the view tree. The dump
            // is answered from the loop too: its wait is a hold as well.
            const auto asked = Clock::now();
            const bool dumped = w.dump(30000);
            t.holdShown = std::max(t.holdShown, since(asked));
            t.holdDrawn = std::max(t.holdDrawn, since(asked));
            if (dumped && w.shows("ComposeScreen", "ReportsViewController")) t.shown = since(clicked);
            continue;
        }
        if (bodyDrawn(display)) t.drawn = since(clicked);
        else poll(nullptr, 0, 5);
    }
    return t.drawn >= 0;
}

// One window: to the Reports screen, the first export timed, the composer closed, the second
// timed. False on a failure.
bool windowRun(Display* display, const std::vector<std::string>& arguments, Timed& first, Timed& later) {
    XSync(display, True); // what came before this start is not its
    WindowProcess w;
    if (!w.start(arguments)) return false;
    const auto begin = Clock::now();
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
    const char* step = "home";
    bool ok = toplevel && w.waitFor("MainViewController", "images/Default", 60000);
    if (ok) {
        click(display, kSettingsTab);
        step = "settings";
        ok = w.waitFor("SettingsViewController", nullptr, 30000);
    }
    if (ok) {
        click(display, kReportsRow);
        step = "reports";
        // Its slide in ended: the screen below has left.
        ok = w.waitFor("ReportsViewController", "SettingsViewController", 30000);
    }
    if (ok) step = "the first export";
    ok = ok && timeExport(display, w, toplevel, first);
    if (ok) {
        click(display, kCancel);
        step = "cancel";
        ok = w.waitFor("Delete Draft", nullptr, 30000);
    }
    if (ok) {
        click(display, kDeleteDraft);
        step = "delete draft";
        ok = w.waitFor("Email Cancelled", nullptr, 30000);
    }
    if (ok) {
        click(display, kAlertOK);
        step = "the alert";
        ok = w.waitFor("ReportsViewController", "Alert", 30000);
    }
    if (ok) step = "the second export";
    ok = ok && timeExport(display, w, toplevel, later);
    if (!ok) std::fprintf(stderr, "bench_first_page: stopped at %s; the window's last dump:\n%s\n", step, w.text.c_str());
    w.end();
    return ok;
}

void printRow(const char* what, const std::vector<double>& v) {
    std::printf("  %-40s %10.1f %10.1f %10.1f\n", what, bench::least(v), bench::median(v), *std::max_element(v.begin(), v.end()));
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<int> ages;
    std::vector<fs::path> programs;
    bool runsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) programs.push_back(fs::absolute(argv[++i]));
        else if (!runsGiven) runs = std::max(1, std::atoi(argv[i])), runsGiven = true;
        else ages.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (ages.empty()) ages = {2, 20};
    if (programs.empty()) programs.push_back(fs::canonical("/proc/self/exe").parent_path().parent_path() / "menolia");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_first_page: no display; run under xvfb-run -a -s \"-screen 0 800x1400x24\"\n");
        return 1;
    }
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (xtest) {
        fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent"));
    }
    if (!fakeMotion || !fakeButton) {
        std::fprintf(stderr, "bench_first_page: the display's test input (libXtst) is missing\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The windows' home and session folders are the bench's own.
    testsupport::TempFolder home;
    for (const char* sub : {"config", "data", "cache", "runtime"}) fs::create_directories(home.path() / sub);
    fs::permissions(home.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home.path() / "runtime").c_str(), 1);
    bench::SessionBus bus;
    std::printf("session bus: %s\n", std::getenv("DBUS_SESSION_BUS_ADDRESS") ? "yes" : "none");
    for (size_t p = 0; p < programs.size(); ++p) std::printf("program %zu: %s\n", p + 1, programs[p].c_str());
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    for (int years : ages) {
        testsupport::TempFolder made, copy;
        bench::writeUserFolder(made.path(), years);
        struct Figures {
            std::vector<double> shown, drawn, floorShown, floorDrawn, holdShown, holdDrawn, floorHold, lateBy;
        };
        std::vector<Figures> figures(programs.size());
        for (int i = 0; i < runs; ++i) {
            for (size_t k = 0; k < programs.size(); ++k) {
                const size_t p = i % 2 == 0 ? k : programs.size() - 1 - k;
                // A fresh copy each window: a run leaves its lock and a changed store behind.
                const fs::path data = copy.path() / (std::to_string(i) + "-" + std::to_string(p));
                fs::copy(made.path(), data, fs::copy_options::recursive);
                std::error_code ec;
                fs::remove(data / "menolia.lock", ec);
                const std::vector<std::string> window = {programs[p].string(), "--data", data.string(), "--scale", "1",
                                                         "--now", "2018-04-02T09:00"};
                Timed first, later;
                if (!windowRun(display, window, first, later)) {
                    std::fprintf(stderr, "bench_first_page: %d years, run %d: the composer or its body never showed\n", years,
                                 i + 1);
                    return 1;
                }
                std::printf("%2d years, run %d, program %zu: shown %7.1f ms (floor %7.1f), body %7.1f ms (floor %7.1f), "
                            "longest hold %6.1f ms (floor %6.1f)\n",
                            years, i + 1, p + 1, first.shown, later.shown, first.drawn, later.drawn, first.holdDrawn,
                            later.holdDrawn);
                std::fflush(stdout);
                Figures& f = figures[p];
                f.shown.push_back(first.shown);
                f.drawn.push_back(first.drawn);
                f.floorShown.push_back(later.shown);
                f.floorDrawn.push_back(later.drawn);
                f.holdShown.push_back(first.holdShown);
                f.holdDrawn.push_back(first.holdDrawn);
                f.floorHold.push_back(later.holdDrawn);
                f.lateBy.push_back(first.drawn - later.drawn);
                fs::remove_all(data, ec);
            }
        }
        for (size_t p = 0; p < programs.size(); ++p) {
            const Figures& f = figures[p];
            std::printf("%d years, program %zu, %d runs                 %10s %10s %10s\n", years, p + 1, runs, "min_ms",
                        "median_ms", "max_ms");
            printRow("first click to the composer shown", f.shown);
            printRow("  floor: the same click later", f.floorShown);
            printRow("first click to its body drawn", f.drawn);
            printRow("  floor: the same click later", f.floorDrawn);
            printRow("  difference of the pairs", f.lateBy);
            printRow("longest hold, click to composer shown", f.holdShown);
            printRow("longest hold, click to body drawn", f.holdDrawn);
            printRow("  floor: the same click later", f.floorHold);
            std::printf("  ratio of medians, body drawn: %.2f\n", bench::median(f.drawn) / bench::median(f.floorDrawn));
        }
        for (size_t p = 1; p < programs.size(); ++p) {
            std::vector<double> later;
            for (int i = 0; i < runs; ++i) later.push_back(figures[p].drawn[i] - figures[0].drawn[i]);
            std::printf("%d years, program %zu's first body drawn later than program 1's, by (ms):\n", years, p + 1);
            printRow("pairs of the same run", later);
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
