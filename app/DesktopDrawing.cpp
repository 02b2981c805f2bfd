#include "app/DesktopDrawing.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/MainThread.h"

#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace host {

void drawWithoutShaders(GdkDisplay* display) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const char* named = g_getenv("GSK_RENDERER");
    if (!display || (named && *named)) return;
    g_object_set_data_full(G_OBJECT(display), "gsk-renderer", g_strdup("cairo"), g_free);
}

namespace {

// Bytes of a frame of the window's pixels.
long frameBytes(int width, int height) {
    return static_cast<long>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) * height;
}

#ifdef GDK_WINDOWING_X11
struct KeptFrameMemory {
    cairo_surface_t* picture = nullptr;
    long bytes = 0; // of the frame the pool was made for
};

void keepSharedFrameMemory(GdkDisplay* display, int width, int height) {
    if (!GDK_IS_X11_DISPLAY(display)) return;
    auto* kept = static_cast<KeptFrameMemory*>(g_object_get_data(G_OBJECT(display), "kept-frame-memory"));
    const long bytes = frameBytes(width, height);
    // A pool takes frames up to the size it was made for; a window made much smaller since need
    // not hold a large one.
    if (kept && bytes <= kept->bytes && bytes * 4 > kept->bytes) return;
    if (!kept) {
        kept = new KeptFrameMemory;
        // Let go of with the display, before its connection closes.
        g_object_set_data_full(G_OBJECT(display), "kept-frame-memory", kept, +[](gpointer data) {
            auto* kept = static_cast<KeptFrameMemory*>(data);
            if (kept->picture) cairo_surface_destroy(kept->picture);
            delete kept;
        });
    }
    // The pool kept so far is given back first, as soon as no frame is in it.
    if (kept->picture) cairo_surface_destroy(std::exchange(kept->picture, nullptr));
    Display* x = gdk_x11_display_get_xdisplay(display);
    // The pool is made for the first picture that fits no pool there is; the kept one is taken
    // from it while the large one is in it, and the large one's room is then a frame's.
    cairo_surface_t* root = cairo_xlib_surface_create(x, DefaultRootWindow(x), DefaultVisual(x, DefaultScreen(x)), 1, 1);
    cairo_surface_t* whole = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    kept->picture = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 16, 16);
    kept->bytes = bytes;
    cairo_surface_destroy(whole);
    cairo_surface_destroy(root);
}
#endif

// Whether the heap's tuning is the program's to set.
bool tunesHeap() {
    static const bool tunes = !g_getenv("MALLOC_MMAP_THRESHOLD_") && !g_getenv("MALLOC_TRIM_THRESHOLD_");
    return tunes;
}

// A frame's buffers come from the heap below the size the C library maps on its own (it maps
// no more than 32 MiB so), and the heap keeps the three a frame frees together.
void keepHeapFrames(long bytes) {
    constexpr long MiB = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::clamp(bytes + MiB, 16 * MiB, 32 * MiB)));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::max(32 * MiB, 4 * bytes)));
}

void keepFor(GdkSurface* surface) {
    const int scale = std::max(1, gdk_surface_get_scale_factor(surface));
    const int width = gdk_surface_get_width(surface) * scale, height = gdk_surface_get_height(surface) * scale;
    if (width <= 0 || height <= 0) return;
#ifdef GDK_WINDOWING_X11
    keepSharedFrameMemory(gdk_surface_get_display(surface), width, height);
#endif
    if (tunesHeap()) keepHeapFrames(frameBytes(width, height));
}

void followSurface(GtkWidget* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface) return;
    for (const char* change : {"notify::width", "notify::height", "notify::scale-factor"})
        g_signal_connect(surface, change, G_CALLBACK(+[](GdkSurface* surface, GParamSpec*, gpointer) { keepFor(surface); }), nullptr);
    keepFor(surface);
}

struct ScreenDrawing {
    std::function<ScreenPlace(int width, int height)> place;
    std::function<void(cairo_t* cr, int width, int height)> draw;
};

struct ScreenArea {
    GtkDrawingArea parent;
};
struct ScreenAreaClass {
    GtkDrawingAreaClass parent;
};
G_DEFINE_TYPE(ScreenArea, screen_area, GTK_TYPE_DRAWING_AREA)

void screen_area_init(ScreenArea*) {}

void screenAreaSnapshot(GtkWidget* area, GtkSnapshot* snapshot) {
    auto* drawing = static_cast<ScreenDrawing*>(g_object_get_data(G_OBJECT(area), "screen-drawing"));
    const int width = gtk_widget_get_width(area), height = gtk_widget_get_height(area);
    if (!drawing || width <= 0 || height <= 0) return;
    const ScreenPlace screen = drawing->place(width, height);
    const double left = std::floor(screen.x), top = std::floor(screen.y), right = std::ceil(screen.x + screen.width),
                 bottom = std::ceil(screen.y + screen.height);
    // Black also under the pixels the screen covers only in part, as its edge was drawn over it.
    const GdkRGBA black{0, 0, 0, 1};
    auto beside = [&](double x0, double y0, double x1, double y1) {
        if (x1 <= x0 || y1 <= y0) return;
        const graphene_rect_t room{{static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)}};
        gtk_snapshot_append_color(snapshot, &black, &room);
    };
    beside(0, 0, width, std::ceil(screen.y));
    beside(0, std::floor(screen.y + screen.height), width, height);
    beside(0, 0, std::ceil(screen.x), height);
    beside(std::floor(screen.x + screen.width), 0, width, height);
    if (right <= left || bottom <= top) return;
    const graphene_rect_t bounds{{static_cast<float>(left), static_cast<float>(top)},
                                 {static_cast<float>(right - left), static_cast<float>(bottom - top)}};
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    drawing->draw(cr, width, height);
    cairo_destroy(cr);
}

void screen_area_class_init(ScreenAreaClass* c) { GTK_WIDGET_CLASS(c)->snapshot = screenAreaSnapshot; }

} // namespace

GtkWidget* screenAreaNew(std::function<ScreenPlace(int width, int height)> place,
                         std::function<void(cairo_t* cr, int width, int height)> draw) {
    GtkWidget* area = GTK_WIDGET(g_object_new(screen_area_get_type(), nullptr));
    g_object_set_data_full(G_OBJECT(area), "screen-drawing", new ScreenDrawing{std::move(place), std::move(draw)},
                           +[](gpointer drawing) { delete static_cast<ScreenDrawing*>(drawing); });
    return area;
}

void keepFrameBuffers(GtkWidget* window) {
    if (!window) return;
    // A surface is the window's from its realization to its unrealization; each is followed.
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer) { followSurface(window); }), nullptr);
    if (gtk_widget_get_realized(window)) followSurface(window);
}

} // namespace host
