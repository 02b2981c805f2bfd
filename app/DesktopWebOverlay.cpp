#include "app/DesktopWebOverlay.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"

namespace host {
namespace {

struct Placed {
    std::weak_ptr<ui::View> view;
    GtkWidget* widget; // a reference of ours while it sits in the overlay
    int x = 0, y = 0;  // where it was put
};

std::vector<Placed>& placed() {
    static std::vector<Placed> p;
    return p;
}

void collect(ui::View& v, std::vector<std::shared_ptr<ui::View>>& out) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    if (dynamic_cast<ui::WebView*>(&v))
        if (auto keep = v.weak_from_this().lock()) out.push_back(keep);
    for (auto& s : v.subviews()) collect(*s, out);
}

// Takes the widget from where the engine keeps it (an offscreen window or another container).
void detach(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent) return;
    if (GTK_IS_WINDOW(parent)) gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_FIXED(parent)) gtk_fixed_remove(GTK_FIXED(parent), widget);
    else gtk_widget_unparent(widget);
}

void remove(GtkWidget* fixed, Placed& p) {
    if (gtk_widget_get_parent(p.widget) == fixed) gtk_fixed_remove(GTK_FIXED(fixed), p.widget);
    g_object_unref(p.widget);
}

} // namespace

void placeWebViews(GtkWidget* fixed, double unitsPerPoint, gfx::Point origin, bool shown) {
    std::vector<std::shared_ptr<ui::View>> views;
    if (shown)
        for (auto& w : ui::Application::shared().windows())
            if (!w->isHidden()) collect(*w, views);
    std::vector<Placed> next;
    for (auto& v : views) {
        auto engine = dynamic_cast<web::WebKitWebView*>(static_cast<ui::WebView&>(*v).engine().get());
        GtkWidget* widget = engine ? engine->gtkWidget() : nullptr;
        if (!widget) continue;
        ui::Rect r = v->frameInWindow();
        int x = static_cast<int>(std::lround(origin.x + r.x * unitsPerPoint));
        int y = static_cast<int>(std::lround(origin.y + r.y * unitsPerPoint));
        int w = std::max(1, static_cast<int>(std::lround(r.width * unitsPerPoint)));
        int h = std::max(1, static_cast<int>(std::lround(r.height * unitsPerPoint)));
        auto old = std::find_if(placed().begin(), placed().end(), [&](const Placed& p) { return p.widget == widget; });
        if (old == placed().end()) {
            g_object_ref(widget);
            engine->detachFromOwnWindow(); // the page is drawn by the window from now on
            detach(widget);
            gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
            next.push_back({v, widget, x, y});
        } else {
            if (gtk_widget_get_parent(widget) != fixed) {
                detach(widget);
                gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
            } else if (old->x != x || old->y != y) {
                // A move lays the overlay out again, even to where the page is.
                gtk_fixed_move(GTK_FIXED(fixed), widget, x, y);
            }
            next.push_back({old->view, widget, x, y});
            placed().erase(old);
        }
        gtk_widget_set_size_request(widget, w, h);
        // A page shown as a picture takes no clicks or scrolling in the window either.
        gtk_widget_set_can_target(widget, static_cast<ui::WebView&>(*v).takesInput());
        gtk_widget_set_visible(widget, true);
    }
    for (auto& p : placed()) remove(fixed, p);
    placed() = std::move(next);
}

} // namespace host

