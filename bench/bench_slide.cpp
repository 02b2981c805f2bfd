// A screen sliding in and out of a navigation stack in a window that shows the screen as the
// program's desktop window does (the screen drawn at the window's units, one frame for each of
// the display's while the slide lasts), against its floor in the same run: a bare GTK window of
// the same size, renderer and kept frame memory drawing the same two pictures, the screen before
// and the screen after, sliding over each other for the same time. The charts summary over 20
// years of cycles, its symptoms chart pushed (the tap on its row) and popped (Back). Each frame
// is timed from the frame clock's start of it to its end (the toolkit's layout, our drawing, the
// renderer's), and our drawing of the screen in it apart. The least and median over the rounds
// of the slide's first frame and its longest, and their ratio to the floor's, are printed;
// beside them the slide's frames and those the renderer drew anew (not starting from the frame
// before), and the memory each slide took from the system, in pages and in windows' worth.
// The windows slide at the size they start with, then as a person makes them: 1100 wide, then
// 1920x1080, 2560x1440 and 3840x2160 (maximised on a screen of that size); sizes the screen
// cannot hold are left out.
// On a busy machine the times stretch: read the least, or count instructions under callgrind.
//
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/bench_slide [rounds]
//   (SLIDE_FRAMES=1: each slide's frames told)

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "bench/DesktopHost.h"
#include "charts/MNChartsSummaryViewController.h"
#include "charts/MNLineChartViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <gdk/x11/gdkx.h>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Every frame a toplevel paints: from the frame clock's start of it to its end.
struct FrameTimes {
    std::vector<double> frames;
    Clock::time_point began;
    // From the window's realization on, or now when it is realized.
    void follow(GtkWidget* window) {
        if (gtk_widget_get_realized(window)) return timeFrames(window, this);
        g_signal_connect(window, "realize", G_CALLBACK(&FrameTimes::timeFrames), this);
    }
    static void timeFrames(GtkWidget* window, gpointer self) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                             static_cast<FrameTimes*>(self)->began = Clock::now();
                         }),
                         self);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                             auto* times = static_cast<FrameTimes*>(self);
                             times->frames.push_back(Ms(Clock::now() - times->began).count());
                         }),
                         self);
    }
};

// Turns the loop until `done` or the limit: a frame asked for that never comes ends the wait
// there too.
void turnUntil(const std::function<bool()>& done, Clock::duration limit, const std::function<void()>& turn = [] {}) {
    bool late = false;
    const guint timer = g_timeout_add(static_cast<guint>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()),
                                      +[](gpointer late) -> gboolean {
                                          *static_cast<bool*>(late) = true;
                                          return G_SOURCE_REMOVE;
                                      },
                                      &late);
    while (!done() && !late) {
        turn();
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!late) g_source_remove(timer);
}

// The screen's picture now, copied: the screen's frames stay its own to draw again, as in the
// window, where no picture of them is kept.
gfx::ImageRef copyOfScreen(double scale) {
    const gfx::ImageRef shown = gfx::renderScreen(scale);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, shown->pixelWidth(), shown->pixelHeight());
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, shown->surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::make_shared<const gfx::Image>(copy, scale, std::string());
}

// Pages the process has taken from the system so far (its minor faults).
long pagesTaken() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// As a person's window manager resizes a window (and maximises it), and once the toolkit has
// laid out `area` at the new size.
void resize(GtkWidget* window, GtkWidget* area, int width, int height) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    XResizeWindow(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface),
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    turnUntil([&] { return gtk_widget_get_width(area) == width && gtk_widget_get_height(area) == height; }, std::chrono::seconds(10));
}

// The window slid is the one in front, as the person's is: the other's frames are not covered.
void raise(GtkWidget* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    XRaiseWindow(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// A frame asked for every 16 ms, as a display's refresh would, while `sliding` answers true,
// and one after.
void drawEveryFrame(GtkWidget* area, std::function<bool()> sliding) {
    struct Ask {
        GtkWidget* area;
        std::function<bool()> sliding;
    };
    gtk_widget_queue_draw(area);
    g_timeout_add_full(G_PRIORITY_DEFAULT, 16, +[](gpointer data) -> gboolean {
        auto* ask = static_cast<Ask*>(data);
        gtk_widget_queue_draw(ask->area);
        return ask->sliding() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }, new Ask{area, std::move(sliding)}, +[](gpointer data) { delete static_cast<Ask*>(data); });
}

// The floor: two pictures sliding over each other in a bare window, the new one in from the
// right (a push) or the old one out to it (a pop), for the slide's time.
struct BareSlideWindow {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    FrameTimes times;
    gfx::ImageRef before, after;
    bool push = true;
    Clock::time_point start;
    bool sliding = false;
    long pages = 0; // taken in the last slide

    BareSlideWindow(int width, int height) {
        window = gtk_window_new();
        host::keepFrameBuffers(window);
        times.follow(window);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        area = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), &BareSlideWindow::draw, this, nullptr);
        gtk_window_set_child(GTK_WINDOW(window), area);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~BareSlideWindow() { gtk_window_destroy(GTK_WINDOW(window)); }
    double progress() const {
        return std::min(1.0, Ms(Clock::now() - start).count() / 1000 / ui::ViewController::kTransitionDuration);
    }
    static void draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self) {
        auto* bare = static_cast<BareSlideWindow*>(self);
        if (!bare->before || !bare->after) return;
        const double p = bare->sliding ? bare->progress() : 1;
        const ui::Rect screen = ui::Screen::bounds();
        const double w = screen.width, units = std::min(width / w, height / screen.height);
        // The phone's screen as large as the window holds it, in its middle.
        cairo_translate(cr, std::floor((width - w * units) / 2), std::floor((height - screen.height * units) / 2));
        cairo_scale(cr, units, units);
        gfx::DrawingContext ctx(cr);
        const gfx::Image& under = bare->push ? *bare->before : *bare->after;
        const gfx::Image& over = bare->push ? *bare->after : *bare->before;
        const double at = bare->push ? (1 - p) * w : p * w;
        ctx.drawImage(under, {(bare->push ? -p : p - 1) * w * 0.3, 0, under.size().width, under.size().height});
        ctx.drawImage(over, {at, 0, over.size().width, over.size().height});
    }
    // Frames of one slide.
    std::vector<double> slide(bool pushing) {
        push = pushing;
        times.frames.clear();
        const long pagesBefore = pagesTaken();
        start = Clock::now();
        sliding = true;
        drawEveryFrame(area, [this] {
            if (progress() < 1) return true;
            sliding = false;
            return false;
        });
        while (sliding) g_main_context_iteration(nullptr, TRUE);
        const std::size_t painted = times.frames.size();
        turnUntil([&] { return times.frames.size() != painted; }, std::chrono::seconds(2));
        pages = pagesTaken() - pagesBefore;
        return times.frames;
    }
};

struct Slide {
    std::vector<double> frames; // every frame painted, in order
    double longestDraw = 0;     // our drawing's longest in a frame
    std::vector<double> draws;  // our drawing in each frame
    double drawCpu = 0;         // the main thread's processor time in our drawing, all frames
    std::size_t whole = 0;      // frames the renderer took whole or in part from the one before
    long pages = 0;             // taken from the system meanwhile
};

// Turns the window's loop until the navigation's slide has ended and a frame was painted after
// it, drawing a frame for each of the display's meanwhile.
Slide slideOnce(bench::DesktopWindow& desktop, FrameTimes& times, const std::function<void()>& start) {
    auto& loop = foundation::RunLoop::main();
    loop.runUntilIdle();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    Slide s;
    times.frames.clear();
    desktop.restartFrames();
    const std::size_t reused = gfx::reusedScreenFrames();
    const long pagesBefore = pagesTaken();
    bool sliding = true;
    start();
    drawEveryFrame(desktop.area, [&sliding] { return sliding; });
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < limit) {
        desktop.turn(false);
        sliding = ui::Animation::isRunning("push") || ui::Animation::isRunning("pop");
        if (!sliding) break;
        g_main_context_iteration(nullptr, TRUE);
    }
    // The frame after the slide's end.
    const std::size_t painted = times.frames.size();
    gtk_widget_queue_draw(desktop.area);
    turnUntil([&] { return times.frames.size() != painted; }, std::chrono::seconds(2), [&] { desktop.turn(false); });
    s.pages = pagesTaken() - pagesBefore;
    s.frames = times.frames;
    s.longestDraw = desktop.longestDraw;
    s.draws = desktop.draws;
    for (double ms : desktop.drawsCpu) s.drawCpu += ms;
    if (std::getenv("SLIDE_FRAMES")) {
        std::fprintf(stderr, "frames:");
        for (double f : s.frames) std::fprintf(stderr, " %.1f", f);
        std::fprintf(stderr, "\nours:  ");
        for (double f : s.draws) std::fprintf(stderr, " %.1f", f);
        std::fprintf(stderr, "\n");
    }
    s.whole = gfx::reusedScreenFrames() - reused;
    return s;
}

struct Row {
    std::vector<double> first, longest, draw, drawCpu, floorFirst, floorLongest, frames, anew, pages, floorPages;
};

void print(const char* what, const Row& r, long windowPages) {
    using bench::least;
    using bench::median;
    std::printf("%-4s first frame %6.2f %6.2f | longest %6.2f %6.2f (our drawing %6.2f %6.2f) | floor's first %6.2f %6.2f, "
                "longest %6.2f %6.2f | ratio longest %5.2f (least %5.2f) | frames %4.0f, drawn anew %4.0f | our drawing's processor time in all %6.2f %6.2f"
                " | pages taken a slide %6.0f (%.2f windows), floor's %6.0f\n",
                what, least(r.first), median(r.first), least(r.longest), median(r.longest), least(r.draw), median(r.draw),
                least(r.floorFirst), median(r.floorFirst), least(r.floorLongest), median(r.floorLongest),
                median(r.longest) / median(r.floorLongest), least(r.longest) / least(r.floorLongest), median(r.frames),
                median(r.anew), least(r.drawCpu), median(r.drawCpu), median(r.pages), median(r.pages) / static_cast<double>(windowPages),
                median(r.floorPages));
    std::fflush(stdout);
}

struct Size {
    int width, height;
};

// The sizes the windows slide at: as they start, then as a person widens and maximises them,
// those the screen holds.
std::vector<Size> sizesToSlideAt(int startWidth, int startHeight) {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    GdkRectangle screen{0, 0, 0, 0};
    if (g_list_model_get_n_items(monitors) > 0) {
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
        gdk_monitor_get_geometry(monitor, &screen);
        g_object_unref(monitor);
    }
    std::vector<Size> sizes{{startWidth, startHeight}};
    for (Size s : {Size{1100, startHeight}, Size{1920, 1080}, Size{2560, 1440}, Size{3840, 2160}}) {
        if (s.width <= screen.width && s.height <= screen.height && s.width != startWidth) sizes.push_back(s);
        else std::printf("%dx%d left out: the screen is %dx%d\n", s.width, s.height, screen.width, screen.height);
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    if (!web::WebKitWebView::displayAvailable()) {
        std::fprintf(stderr, "bench_slide: no display; run under xvfb-run -a\n");
        return 1;
    }
    bench::History& h = bench::history();
    // The slide's time passes as the window's does.
    foundation::Clock::useRealFrom(foundation::Clock::now());
    bench::DesktopWindow desktop;
    FrameTimes times;
    times.follow(desktop.window);
    auto window = std::make_shared<ui::Window>();
    auto summary = std::make_shared<MNChartsSummaryViewController>();
    auto nav = std::make_shared<ui::NavigationController>(summary);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    while (desktop.drawnScale <= 0) desktop.turn(true);
    const int startWidth = gtk_widget_get_width(desktop.area), startHeight = gtk_widget_get_height(desktop.area);
    BareSlideWindow bare(startWidth, startHeight);
    std::printf("%d cycles; ms: least median\n", h.cycles);
    const long pageSize = sysconf(_SC_PAGESIZE);
    for (const Size size : sizesToSlideAt(startWidth, startHeight)) {
        resize(desktop.window, desktop.area, size.width, size.height);
        resize(bare.window, bare.area, size.width, size.height);
        // Drawn at the size's scale.
        const double scale = desktop.units() * std::max(1, gtk_widget_get_scale_factor(desktop.area));
        turnUntil([&] { return desktop.drawnScale == scale; }, std::chrono::seconds(10), [&] { desktop.turn(false); });
        std::printf("%dx%d, %.2f units\n", size.width, size.height, desktop.units());
        Row push, pop;
        // The first round at a size makes what the later ones use, as a person's first slide
        // after a resize does; it is left out.
        for (int i = 0; i <= rounds; ++i) {
            raise(desktop.window);
            gfx::ImageRef before = copyOfScreen(desktop.drawnScale);
            const Slide in = slideOnce(desktop, times, [&] {
                auto chart = std::make_shared<MNLineChartViewController>();
                chart->setChartType(MNLineChartViewController::Symptoms);
                nav->pushViewController(chart, true);
            });
            gfx::ImageRef after = copyOfScreen(desktop.drawnScale);
            const Slide out = slideOnce(desktop, times, [&] { nav->popViewController(true); });
            bare.before = before;
            bare.after = after;
            raise(bare.window);
            const std::vector<double> floorIn = bare.slide(true);
            const long floorInPages = bare.pages;
            const std::vector<double> floorOut = bare.slide(false);
            const long floorOutPages = bare.pages;
            if (i == 0) continue;
            for (auto [row, s, floor, floorPages] :
                 {std::tuple{&push, &in, &floorIn, floorInPages}, std::tuple{&pop, &out, &floorOut, floorOutPages}}) {
                if (s->frames.empty() || floor->empty()) continue;
                row->first.push_back(s->frames.front());
                row->longest.push_back(*std::max_element(s->frames.begin(), s->frames.end()));
                row->draw.push_back(s->longestDraw);
                row->drawCpu.push_back(s->drawCpu);
                row->floorFirst.push_back(floor->front());
                row->floorLongest.push_back(*std::max_element(floor->begin(), floor->end()));
                row->frames.push_back(static_cast<double>(s->frames.size()));
                row->anew.push_back(static_cast<double>(s->frames.size() - std::min(s->frames.size(), s->whole)));
                row->pages.push_back(static_cast<double>(s->pages));
                row->floorPages.push_back(static_cast<double>(floorPages));
            }
        }
        const long windowPages = static_cast<long>(size.width) * size.height * 4 / pageSize;
        print("push", push, windowPages);
        print("pop", pop, windowPages);
    }
    window->setRootViewController(nullptr);
    ui::Application::shared().removeWindow(window.get());
    foundation::RunLoop::main().runUntilIdle();
    return 0;
}
