#include "app/DesktopDrawing.h"

#include <gtk/gtk.h>
#include <malloc.h>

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

#ifdef GDK_WINDOWING_X11
void keepSharedFrameMemory(GdkDisplay* display, int width, int height) {
    if (!GDK_IS_X11_DISPLAY(display) || width <= 0 || height <= 0 ||
        g_object_get_data(G_OBJECT(display), "kept-frame-memory"))
        return;
    Display* x = gdk_x11_display_get_xdisplay(display);
    // The pool is made for the first picture that fits no pool there is; the kept one is taken
    // from it while the large one is in it, and the large one's room is then a frame's.
    cairo_surface_t* root = cairo_xlib_surface_create(x, DefaultRootWindow(x), DefaultVisual(x, DefaultScreen(x)), 1, 1);
    cairo_surface_t* whole = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* kept = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_surface_destroy(whole);
    cairo_surface_destroy(root);
    // Let go of with the display, before its connection closes.
    g_object_set_data_full(G_OBJECT(display), "kept-frame-memory", kept, +[](gpointer kept) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(kept));
    });
}
#endif

} // namespace

void keepFrameBuffers(GdkDisplay* display, int width, int height) {
#ifdef GDK_WINDOWING_X11
    if (display) keepSharedFrameMemory(display, width, height);
#endif
    if (g_getenv("MALLOC_MMAP_THRESHOLD_") || g_getenv("MALLOC_TRIM_THRESHOLD_")) return;
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

} // namespace host
