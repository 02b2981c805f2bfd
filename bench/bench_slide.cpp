// A screen sliding in and out of a navigation stack in a window that shows the screen as the
// program's desktop window does (the screen drawn at the window's units, one frame for each of
// the display's while the slide lasts), against its floor in the same run: a bare GTK window of
// the same size, renderer and kept frame memory drawing the same two pictures, the screen before and the screen
// after, sliding over each other for the same time. The charts summary over 20 years of cycles,
// its symptoms chart pushed (the tap on its row) and popped (Back). Each frame is timed from the
// frame clock's start of it to its end (the toolkit's layout, our drawing, the renderer's), and
// our drawing of the screen in it apart. The least and median over the rounds of the slide's
// first frame and its longest, and their ratio to the floor's, are printed; beside them the
// slide's frames and those the renderer drew anew (not starting from the frame before).
// On a busy machine the times stretch: read the least, or count instructions under callgrind.
//
//   xvfb-run -a build/bench/bench_slide [rounds]    (SLIDE_FRAMES=1: each slide's frames told)

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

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
    double units = 1;
    Clock::time_point start;
    bool sliding = false;

    explicit BareSlideWindow(double u) : units(u) {
        const ui::Rect screen = ui::Screen::bounds();
        window = gtk_window_new();
        times.follow(window);
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::ceil(screen.width * units)),
                                    static_cast<int>(std::ceil(screen.height * units)));
        area = gtk_drawing_area_new();
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), &BareSlideWindow::draw, this, nullptr);
        gtk_window_set_child(GTK_WINDOW(window), area);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~BareSlideWindow() { gtk_window_destroy(GTK_WINDOW(window)); }
    double progress() const {
        return std::min(1.0, Ms(Clock::now() - start).count() / 1000 / ui::ViewController::kTransitionDuration);
    }
    static void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
        auto* bare = static_cast<BareSlideWindow*>(self);
        if (!bare->before || !bare->after) return;
        const double p = bare->sliding ? bare->progress() : 1;
        const double w = ui::Screen::bounds().width;
        cairo_scale(cr, bare->units, bare->units);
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
        start = Clock::now();
        sliding = true;
        drawEveryFrame(area, [this] {
            if (progress() < 1) return true;
            sliding = false;
            return false;
        });
        while (sliding) g_main_context_iteration(nullptr, TRUE);
        const std::size_t painted = times.frames.size();
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (times.frames.size() == painted && Clock::now() < limit) g_main_context_iteration(nullptr, TRUE);
        return times.frames;
    }
};

struct Slide {
    std::vector<double> frames; // every frame painted, in order
    double longestDraw = 0;     // our drawing's longest in a frame
    std::vector<double> draws;  // our drawing in each frame
    double drawCpu = 0;         // the main thread's processor time in our drawing, all frames
    std::size_t whole = 0;      // frames the renderer took whole or in part from the one before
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
    const auto after = Clock::now() + std::chrono::seconds(2);
    while (times.frames.size() == painted && Clock::now() < after) desktop.turn(false), g_main_context_iteration(nullptr, TRUE);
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
    std::vector<double> first, longest, draw, drawCpu, floorFirst, floorLongest, frames, anew;
};

void print(const char* what, const Row& r) {
    using bench::least;
    using bench::median;
    std::printf("%-4s first frame %6.2f %6.2f | longest %6.2f %6.2f (our drawing %6.2f %6.2f) | floor's first %6.2f %6.2f, "
                "longest %6.2f %6.2f | ratio longest %5.2f (least %5.2f) | frames %4.0f, drawn anew %4.0f | our drawing's processor time in all %6.2f %6.2f\n",
                what, least(r.first), median(r.first), least(r.longest), median(r.longest), least(r.draw), median(r.draw),
                least(r.floorFirst), median(r.floorFirst), least(r.floorLongest), median(r.floorLongest),
                median(r.longest) / median(r.floorLongest), least(r.longest) / least(r.floorLongest), median(r.frames),
                median(r.anew), least(r.drawCpu), median(r.drawCpu));
    std::fflush(stdout);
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
    BareSlideWindow bare(desktop.units());
    std::printf("%d cycles, %.2f units; ms: least median\n", h.cycles, desktop.units());
    Row push, pop;
    for (int i = 0; i < rounds; ++i) {
        gfx::ImageRef before = gfx::renderScreen(desktop.drawnScale);
        const Slide in = slideOnce(desktop, times, [&] {
            auto chart = std::make_shared<MNLineChartViewController>();
            chart->setChartType(MNLineChartViewController::Symptoms);
            nav->pushViewController(chart, true);
        });
        gfx::ImageRef after = gfx::renderScreen(desktop.drawnScale);
        const Slide out = slideOnce(desktop, times, [&] { nav->popViewController(true); });
        bare.before = before;
        bare.after = after;
        const std::vector<double> floorIn = bare.slide(true), floorOut = bare.slide(false);
        for (auto [row, s, floor] : {std::tuple{&push, &in, &floorIn}, std::tuple{&pop, &out, &floorOut}}) {
            if (s->frames.empty() || floor->empty()) continue;
            row->first.push_back(s->frames.front());
            row->longest.push_back(*std::max_element(s->frames.begin(), s->frames.end()));
            row->draw.push_back(s->longestDraw);
            row->drawCpu.push_back(s->drawCpu);
            row->floorFirst.push_back(floor->front());
            row->floorLongest.push_back(*std::max_element(floor->begin(), floor->end()));
            row->frames.push_back(static_cast<double>(s->frames.size()));
            row->anew.push_back(static_cast<double>(s->frames.size() - std::min(s->frames.size(), s->whole)));
        }
    }
    print("push", push);
    print("pop", pop);
    window->setRootViewController(nullptr);
    ui::Application::shared().removeWindow(window.get());
    foundation::RunLoop::main().runUntilIdle();
    return 0;
}
