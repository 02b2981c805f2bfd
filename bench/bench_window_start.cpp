// The desktop window's start to its first frame, against a GTK 4 application opening an empty
// window of the same size (bench_bare_window). Both are whole processes, started in turn so that
// a busy machine disturbs them alike; the first frame is the first drawing the display reports
// on a window the process made. Prints the medians and their ratio, and when the window was
// mapped. Needs a display large enough for the window at scale 2:
//
//   xvfb-run -a -s "-screen 0 1600x1600x24" build/bench/bench_window_start [runs]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double mapped = -1;     // ms from the start to the window's mapping
    double firstFrame = -1; // ms to the first drawing on it
};

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Starts `arguments`, waits (at most 30 s) for the first drawing on a window it makes, then ends it.
Start measure(Display* display, int damageEvent, const std::vector<std::string>& arguments) {
    XSync(display, True); // what came before this start is not its
    const auto begin = Clock::now();
    const pid_t child = bench::spawnQuietly(arguments);
    Start start;
    if (child == 0) return start;
    std::vector<Damage> damages;
    while (start.firstFrame < 0 && since(begin) < 30000) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == CreateNotify) {
            damages.push_back(XDamageCreate(display, e.xcreatewindow.window, XDamageReportNonEmpty));
        } else if (e.type == MapNotify && start.mapped < 0) {
            start.mapped = since(begin);
        } else if (e.type == damageEvent + XDamageNotify) {
            start.firstFrame = since(begin);
        }
    }
    for (Damage d : damages) XDamageDestroy(display, d);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XSync(display, True);
    return start;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path bench = fs::canonical("/proc/self/exe").parent_path();
    const fs::path program = bench.parent_path() / "menolia";
    const fs::path bare = bench / "bench_bare_window";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_window_start: no display; run under xvfb-run -a -s \"-screen 0 1600x1600x24\"\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_window_start: the display has no damage reports\n");
        return 1;
    }
    // A window may be gone before its damage report is asked for or dropped: nothing to do.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const fs::path data = fs::temp_directory_path() / ("bench-window-start-" + std::to_string(getpid()));
    fs::create_directories(data);
    // The phone's screen at scale 2, as the desktop window opens on a display that holds it.
    const std::vector<std::string> window = {program.string(), "--data", data.string(), "--scale", "2"};
    const std::vector<std::string> floor = {bare.string(), "750", "1334"};
    // The first start makes the data folder's store; it is not counted.
    measure(display, damageEvent, window);
    std::vector<double> windowFrames, windowMaps, floorFrames, floorMaps;
    for (int i = 0; i < runs; ++i) {
        const bool windowFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isWindow = (k == 0) == windowFirst;
            const Start s = measure(display, damageEvent, isWindow ? window : floor);
            if (s.firstFrame < 0) {
                std::fprintf(stderr, "bench_window_start: %s showed no frame\n", isWindow ? "menolia" : "the bare window");
                return 1;
            }
            (isWindow ? windowFrames : floorFrames).push_back(s.firstFrame);
            (isWindow ? windowMaps : floorMaps).push_back(s.mapped);
        }
    }
    fs::remove_all(data);
    XCloseDisplay(display);
    const double w = bench::median(windowFrames), f = bench::median(floorFrames);
    std::printf("%-22s %12s %12s\n", "start to", "mapped_ms", "frame_ms");
    std::printf("%-22s %12.1f %12.1f\n", "desktop window", bench::median(windowMaps), w);
    std::printf("%-22s %12.1f %12.1f\n", "bare GTK 4 window", bench::median(floorMaps), f);
    std::printf("ratio %.2f (goal 1.2), %d runs each\n", w / f, runs);
    return 0;
}
