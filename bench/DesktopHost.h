#pragma once
// The program's desktop window as the benchmarks of pages have it: the screen drawn at the
// window's units and the pages' widgets placed over it, after each turn of the loop that ran
// work, with the window's renderer and frame memory, as app/Desktop.cpp does (its overlay and
// drawing settings, app/DesktopWebOverlay.cpp and app/DesktopDrawing.cpp, are compiled in).

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <vector>

#include "app/DesktopDrawing.h"
#include "app/DesktopWebOverlay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/web/WebKitWebView.h"

namespace bench {

// Paints of a toplevel's frames, counted from its frame clock, and the longest of them: from
// the clock's start of a frame to its end (the toolkit's layout, our drawing, the renderer's).
struct PaintCount {
    unsigned long paints = 0;
    double longestFrame = 0; // ms, since the last `restart`
    std::chrono::steady_clock::time_point began;
    void restart() { longestFrame = 0; }
    void follow(GtkWidget* window) {
        g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                             GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
                             g_signal_connect(clock, "before-paint", G_CALLBACK(&PaintCount::frameBegins), self);
                             g_signal_connect(clock, "after-paint", G_CALLBACK(&PaintCount::frameEnded), self);
                         }),
                         this);
    }

private:
    static void frameBegins(GdkFrameClock*, gpointer self) {
        static_cast<PaintCount*>(self)->began = std::chrono::steady_clock::now();
    }
    static void frameEnded(GdkFrameClock*, gpointer self) {
        auto* count = static_cast<PaintCount*>(self);
        ++count->paints;
        using Ms = std::chrono::duration<double, std::milli>;
        count->longestFrame = std::max(count->longestFrame, Ms(std::chrono::steady_clock::now() - count->began).count());
    }
};

// Widget units a point the program's window opens with: the phone's screen as large as the
// monitor holds it whole, its frame's room aside.
inline double fittedUnits() {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    if (g_list_model_get_n_items(monitors) == 0) return ui::Screen::scale();
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &work);
    const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
    g_object_unref(monitor);
    const ui::Rect screen = ui::Screen::bounds();
    const double fits = std::min(work.width / screen.width, (work.height - 48) / screen.height);
    return std::min(ui::Screen::scale() / factor, fits);
}

struct DesktopWindow {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkWidget* fixed = nullptr;
    PaintCount painted;
    double startUnits = 1;
    double drawnScale = 0;
    std::size_t drawnScreens = 0;
    bool drawQueued = false;
    double longestDraw = 0; // ms of our drawing in a frame, since the last `restartFrames`
    std::vector<double> draws; // ms of our drawing in each frame, since then
    std::vector<double> drawsCpu; // and the main thread's processor time in it

    DesktopWindow() {
        // The renderer and the memory the program's window draws its frames with.
        host::drawWithoutShaders(gdk_display_get_default());
        startUnits = fittedUnits();
        const ui::Rect screen = ui::Screen::bounds();
        const int width = static_cast<int>(std::ceil(screen.width * startUnits)),
                  height = static_cast<int>(std::ceil(screen.height * startUnits));
        window = gtk_window_new();
        host::keepFrameBuffers(window);
        painted.follow(window);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        GtkWidget* overlay = gtk_overlay_new();
        area = host::screenAreaNew(
            [this](int, int) {
                const ui::Point o = origin();
                const ui::Rect screen = ui::Screen::bounds();
                return host::ScreenPlace{o.x, o.y, screen.width * units(), screen.height * units()};
            },
            [this](cairo_t* cr, int, int) { draw(cr); });
        gtk_widget_set_hexpand(area, TRUE);
        gtk_widget_set_vexpand(area, TRUE);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), area);
        fixed = gtk_fixed_new();
        gtk_widget_set_can_target(fixed, FALSE);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
        gtk_window_set_child(GTK_WINDOW(window), overlay);
        gtk_window_present(GTK_WINDOW(window));
        web::WebKitWebView::setHostPlacesPages([this] { refresh(); });
    }
    ~DesktopWindow() {
        web::WebKitWebView::setHostPlacesPages(nullptr);
        host::placeWebViews(fixed, units(), origin(), false);
        gtk_window_destroy(GTK_WINDOW(window));
    }
    double units() const {
        const int w = gtk_widget_get_width(area), h = gtk_widget_get_height(area);
        const ui::Rect screen = ui::Screen::bounds();
        if (w <= 0 || h <= 0) return startUnits;
        return std::min(w / screen.width, h / screen.height);
    }
    ui::Point origin() const {
        if (gtk_widget_get_width(area) <= 0) return {0, 0};
        const ui::Rect screen = ui::Screen::bounds();
        return {std::floor((gtk_widget_get_width(area) - screen.width * units()) / 2),
                std::floor((gtk_widget_get_height(area) - screen.height * units()) / 2)};
    }
    void draw(cairo_t* cr) {
        auto* d = this;
        d->drawQueued = false;
        const double u = d->units();
        const ui::Point o = d->origin();
        cairo_translate(cr, o.x, o.y);
        cairo_scale(cr, u, u);
        const ui::Rect screen = ui::Screen::bounds();
        cairo_rectangle(cr, 0, 0, screen.width, screen.height);
        cairo_clip(cr);
        gfx::DrawingContext ctx(cr);
        d->drawnScale = u * std::max(1, gtk_widget_get_scale_factor(d->area));
        const auto began = std::chrono::steady_clock::now();
        timespec cpuBegan{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuBegan);
        auto picture = gfx::renderScreen(d->drawnScale);
        d->drawnScreens = gfx::screenFramesDrawn();
        ctx.drawImage(*picture, {0, 0, picture->size().width, picture->size().height});
        using Ms = std::chrono::duration<double, std::milli>;
        d->draws.push_back(Ms(std::chrono::steady_clock::now() - began).count());
        timespec cpuEnded{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnded);
        d->drawsCpu.push_back(static_cast<double>(cpuEnded.tv_sec - cpuBegan.tv_sec) * 1e3 +
                              static_cast<double>(cpuEnded.tv_nsec - cpuBegan.tv_nsec) / 1e6);
        d->longestDraw = std::max(d->longestDraw, d->draws.back());
    }
    void restartFrames() {
        painted.restart();
        longestDraw = 0;
        draws.clear();
        drawsCpu.clear();
    }
    // As the window does after each turn of the loop that ran work: a frame where the screen
    // may show something else, and the pages placed.
    void refresh() {
        if (!drawQueued &&
            (drawnScale == 0 || gfx::screenFramesDrawn() != drawnScreens || gfx::screenDiffersFromLast(drawnScale))) {
            drawQueued = true;
            gtk_widget_queue_draw(area);
        }
        host::placeWebViews(fixed, units(), origin(), true);
    }
    // A turn of the platform's loop and of the toolkit's, as the window's loop turns them.
    void turn(bool wait) {
        foundation::RunLoop::main().runUntilIdle();
        refresh();
        g_main_context_iteration(nullptr, wait ? TRUE : FALSE);
    }
};


} // namespace bench
