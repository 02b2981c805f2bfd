// An input method for the window's tests, loaded by the toolkit from GTK_PATH's immodules folder
// and chosen with GTK_IM_MODULE=menolia-test-im. It types as the toolkit's simple method does and
// writes what the window tells it to the file MENOLIA_TEST_IM_LOG names, a line each:
//   cursor X Y WIDTH HEIGHT       where the caret is, in the window's units
//   surrounding CURSOR ANCHOR|TEXT the text around the caret (F8 asks for it), or "surrounding none"
//   deleted 1|0                   whether the window deleted the character before the caret (F9)
#include <gtk/gtk.h>
#include <gtk/gtkimmodule.h>
#include <stdio.h>

typedef struct {
    GtkIMContextSimple parent;
} TestIm;
typedef struct {
    GtkIMContextSimpleClass parent;
} TestImClass;

G_DEFINE_DYNAMIC_TYPE(TestIm, test_im, GTK_TYPE_IM_CONTEXT_SIMPLE)

static void note(const char* format, ...) G_GNUC_PRINTF(1, 2);
static void note(const char* format, ...) {
    const char* path = g_getenv("MENOLIA_TEST_IM_LOG");
    if (!path) return;
    va_list args;
    va_start(args, format);
    char* line = g_strdup_vprintf(format, args);
    va_end(args);
    // A whole line at a time, so a reader never sees half of one.
    FILE* file = fopen(path, "a");
    if (file) {
        fprintf(file, "%s\n", line);
        fclose(file);
    }
    g_free(line);
}

static void test_im_set_cursor_location(GtkIMContext* context, GdkRectangle* area) {
    note("cursor %d %d %d %d", area->x, area->y, area->width, area->height);
    GtkIMContextClass* parent = GTK_IM_CONTEXT_CLASS(test_im_parent_class);
    if (parent->set_cursor_location) parent->set_cursor_location(context, area);
}

static gboolean test_im_filter_keypress(GtkIMContext* context, GdkEvent* event) {
    const guint key = gdk_key_event_get_keyval(event);
    if (key == GDK_KEY_F8 || key == GDK_KEY_F9) {
        if (gdk_event_get_event_type(event) != GDK_KEY_PRESS) return TRUE;
        if (key == GDK_KEY_F8) {
            char* text = NULL;
            int cursor = 0, anchor = 0;
            if (gtk_im_context_get_surrounding_with_selection(context, &text, &cursor, &anchor))
                note("surrounding %d %d|%s", cursor, anchor, text ? text : "");
            else
                note("surrounding none");
            g_free(text);
        } else {
            note("deleted %d", gtk_im_context_delete_surrounding(context, -1, 1) ? 1 : 0);
        }
        return TRUE;
    }
    return GTK_IM_CONTEXT_CLASS(test_im_parent_class)->filter_keypress(context, event);
}

static void test_im_class_init(TestImClass* c) {
    GTK_IM_CONTEXT_CLASS(c)->set_cursor_location = test_im_set_cursor_location;
    GTK_IM_CONTEXT_CLASS(c)->filter_keypress = test_im_filter_keypress;
}
static void test_im_class_finalize(TestImClass* c) { (void)c; }
static void test_im_init(TestIm* im) { (void)im; }

G_MODULE_EXPORT void g_io_module_load(GIOModule* module) {
    g_type_module_use(G_TYPE_MODULE(module));
    test_im_register_type(G_TYPE_MODULE(module));
    g_io_extension_point_implement(GTK_IM_MODULE_EXTENSION_POINT_NAME, test_im_get_type(), "menolia-test-im", 0);
}

G_MODULE_EXPORT void g_io_module_unload(GIOModule* module) { (void)module; }

G_MODULE_EXPORT char** g_io_module_query(void) {
    char* points[] = {(char*)GTK_IM_MODULE_EXTENSION_POINT_NAME, NULL};
    return g_strdupv(points);
}
