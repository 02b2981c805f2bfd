#include "app/DesktopWebOverlay.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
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

// ---- What the screen draws above a page -------------------------------------------------------
//
// The engine's widgets lie over the drawn screen, so what the screen draws over a page (an alert
// and its dimming, a sheet, a picker, a panel, a cover, the keyboard) would be hidden under it
// and its clicks would reach the page. Such layers are drawn once more in a widget above the
// pages, only where a page lies, and a page under one takes no clicks, which go to the drawn
// screen below.

// The windows in the order the screen draws them (alerts above the status bar).
std::vector<std::shared_ptr<ui::Window>> windowsInDrawingOrder() {
    std::vector<std::shared_ptr<ui::Window>> below, above;
    for (auto& w : ui::Application::shared().windows()) {
        if (w->isHidden()) continue;
        (w->windowLevel() < ui::Window::LevelAlert ? below : above).push_back(w);
    }
    below.insert(below.end(), above.begin(), above.end());
    return below;
}

// Whether `view` or one of its subviews draws something inside `area` (window points): a
// background, or a view of a kind that draws itself; a clear plain view only holds others.
bool drawsInside(ui::View& view, const ui::Rect& area) {
    if (view.isHidden() || view.alpha() < 0.01) return false;
    const bool meets = view.frameInWindow().intersects(area);
    if (!meets && view.clipsToBounds()) return false;
    if (meets && (!view.backgroundColor().isClear() || typeid(view) != typeid(ui::View))) return true;
    for (auto& s : view.subviews())
        if (drawsInside(*s, area)) return true;
    return false;
}

// Whether anything is drawn above `page` inside its frame: the views after it in the screen's
// drawing order, then the keyboard.
bool covered(const ui::View& page) {
    const ui::Rect area = page.frameInWindow();
    bool passed = false;
    std::function<bool(ui::View&)> visit = [&](ui::View& v) {
        if (v.isHidden() || v.alpha() < 0.01) return false;
        if (passed) return drawsInside(v, area);
        if (&v == &page) {
            passed = true;
            return false;
        }
        for (auto& s : v.subviews())
            if (visit(*s)) return true;
        return false;
    };
    for (auto& w : windowsInDrawingOrder())
        if (visit(*w)) return true;
    return ui::Keyboard::isVisible() && ui::Keyboard::frame().intersects(area);
}

// Draws what the screen draws after `page`: the views that come after it are drawn as the screen
// draws them, the ones before it (and the page) only place what follows.
void drawAfter(gfx::DrawingContext& ctx, ui::View& view, const ui::View& page, bool& passed) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    if (passed) {
        gfx::drawViewTree(ctx, view);
        return;
    }
    if (&view == &page) {
        passed = true;
        return;
    }
    const ui::Rect b = view.bounds();
    const ui::Point c = view.center();
    ctx.save();
    ctx.translate(c.x, c.y);
    if (!view.transform().isIdentity()) ctx.concat(view.transform());
    ctx.translate(-b.width / 2, -b.height / 2);
    if (view.clipsToBounds()) {
        const ui::Rect local{0, 0, b.width, b.height};
        if (view.cornerRadius() > 0) ctx.clipToRoundedRect(local, view.cornerRadius());
        else ctx.clipToRect(local);
    }
    ctx.translate(-b.x, -b.y);
    for (auto& s : view.subviews()) drawAfter(ctx, *s, page, passed);
    ctx.restore();
}

struct Upper {
    GtkWidget* area = nullptr; // a reference of ours while the overlay has it
    double units = 1;
    gfx::Point origin;                          // where it is in the overlay
    std::vector<std::weak_ptr<ui::View>> pages; // the covered pages, in the screen's drawing order
};

Upper& upper() {
    static Upper u;
    return u;
}

void drawUpper(GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
    auto& u = upper();
    if (u.pages.empty()) return;
    cairo_scale(cr, u.units, u.units);
    gfx::DrawingContext ctx(cr);
    for (auto& weak : u.pages) {
        auto page = weak.lock();
        if (!page || !page->window()) continue;
        ctx.save();
        ctx.clipToRect(page->frameInWindow());
        bool passed = false;
        for (auto& w : windowsInDrawingOrder()) drawAfter(ctx, *w, *page, passed);
        if (ui::Keyboard::isVisible()) {
            // The keyboard is drawn last and whole: the screen's drawing shows it where it is.
            ctx.save();
            ctx.clipToRect(ui::Keyboard::frame());
            gfx::drawScreen(ctx);
            ctx.restore();
        }
        ctx.restore();
    }
}

// Puts the upper layer over the pages of `fixed`, at the phone's screen, and has it drawn anew.
void placeUpper(GtkWidget* fixed, double unitsPerPoint, gfx::Point origin, std::vector<std::weak_ptr<ui::View>> pages) {
    auto& u = upper();
    if (!u.area) {
        u.area = gtk_drawing_area_new();
        g_object_ref_sink(u.area);
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(u.area), drawUpper, nullptr, nullptr);
        // Seen, never clicked: what it shows answers through the drawn screen below.
        gtk_widget_set_can_target(u.area, FALSE);
        gtk_widget_set_can_focus(u.area, FALSE);
    }
    const bool had = !u.pages.empty();
    u.pages = std::move(pages);
    u.units = unitsPerPoint;
    if (gtk_widget_get_parent(u.area) != fixed) {
        if (GtkWidget* parent = gtk_widget_get_parent(u.area)) gtk_fixed_remove(GTK_FIXED(parent), u.area);
        gtk_fixed_put(GTK_FIXED(fixed), u.area, origin.x, origin.y);
    } else if (u.origin.x != origin.x || u.origin.y != origin.y) {
        // Only a move: any move lays the whole window out again, which asks the display for the
        // monitor's work area, after every turn that ran work.
        gtk_fixed_move(GTK_FIXED(fixed), u.area, origin.x, origin.y);
    }
    u.origin = origin;
    // Above every page, those put after it included.
    if (gtk_widget_get_next_sibling(u.area)) gtk_widget_insert_before(u.area, fixed, nullptr);
    const ui::Rect screen = ui::Screen::bounds();
    gtk_widget_set_size_request(u.area, std::max(1, static_cast<int>(std::lround(screen.width * unitsPerPoint))),
                                std::max(1, static_cast<int>(std::lround(screen.height * unitsPerPoint))));
    gtk_widget_set_visible(u.area, !u.pages.empty());
    if (had || !u.pages.empty()) gtk_widget_queue_draw(u.area);
}

// A page under what the screen draws above it gives up the keys it had: Return and Escape go to
// what covers it (an alert, a sheet) through the window, not to the page. A click on the page
// gives them back once it is uncovered.
void letGoOfKeys(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    if (!root || !GTK_IS_WINDOW(root)) return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && (focus == widget || gtk_widget_is_ancestor(focus, widget))) gtk_window_set_focus(GTK_WINDOW(root), nullptr);
}

} // namespace

void placeWebViews(GtkWidget* fixed, double unitsPerPoint, gfx::Point origin, bool shown) {
    std::vector<std::shared_ptr<ui::View>> views;
    if (shown)
        for (auto& w : ui::Application::shared().windows())
            if (!w->isHidden()) collect(*w, views);
    std::vector<Placed> next;
    std::vector<std::weak_ptr<ui::View>> coveredPages;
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
        // A page shown as a picture takes no clicks or scrolling in the window either, nor does
        // one under what the screen draws above it.
        const bool under = covered(*v);
        if (under) {
            coveredPages.push_back(v);
            letGoOfKeys(widget);
        }
        gtk_widget_set_can_target(widget, static_cast<ui::WebView&>(*v).takesInput() && !under);
        gtk_widget_set_visible(widget, true);
    }
    for (auto& p : placed()) remove(fixed, p);
    placed() = std::move(next);
    placeUpper(fixed, unitsPerPoint, origin, std::move(coveredPages));
}

} // namespace host

