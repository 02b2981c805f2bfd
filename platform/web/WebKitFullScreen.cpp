/*
 * Puts a key controller on the view's root widget while an element fills the screen, and asks the
 * page to leave that state on Escape. Each call to changed() first undoes the one before, so the
 * destructor cleans up by the same path with a null view.
 */
#include "platform/web/WebKitFullScreen.h"

#include <webkit/webkit.h>

#include "platform/web/WebKitEngine.h"

namespace web {

void FullScreenEscape::changed(::WebKitWebView* view, bool on) {
    if (view) ++engineSteps;
    if (escape_) {
        // Removed while our reference still keeps the window alive, and before that reference is
        // dropped.
        gtk_widget_remove_controller(window_, escape_);
        g_object_unref(window_);
        escape_ = nullptr;
        window_ = nullptr;
    }
    view_ = view;
    GtkRoot* root = view ? gtk_widget_get_root(GTK_WIDGET(view)) : nullptr;
    if (!on || !root) return;
    window_ = GTK_WIDGET(g_object_ref(root));
    escape_ = gtk_event_controller_key_new();
    // Capture runs from the window down, so Escape is seen before the focused child gets it.
    gtk_event_controller_set_propagation_phase(escape_, GTK_PHASE_CAPTURE);
    g_signal_connect(escape_, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer user) -> gboolean {
                         if (key != GDK_KEY_Escape) return FALSE;
                         auto* self = static_cast<FullScreenEscape*>(user);
                         webkit_web_view_evaluate_javascript(self->view_, "document.exitFullscreen && document.exitFullscreen().catch(function () {})",
                                                             -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                         return TRUE;
                     }),
                     this);
    gtk_widget_add_controller(window_, escape_); // the window holds it from now on
}

} // namespace web
