#include "app/DesktopDrawing.h"

#include <gtk/gtk.h>
#include <malloc.h>

namespace host {

void drawWithoutShaders(GdkDisplay* display) {
    const char* named = g_getenv("GSK_RENDERER");
    if (!display || (named && *named)) return;
    g_object_set_data_full(G_OBJECT(display), "gsk-renderer", g_strdup("cairo"), g_free);
}

void keepFrameBuffers() {
    if (g_getenv("MALLOC_MMAP_THRESHOLD_") || g_getenv("MALLOC_TRIM_THRESHOLD_")) return;
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

} // namespace host
