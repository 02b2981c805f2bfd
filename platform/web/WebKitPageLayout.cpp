#include "platform/web/WebKitPageLayout.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "platform/web/PageScripts.h"
#include "platform/web/WebKitEngine.h"

namespace web {

namespace {

// The pages' styles on the display, loaded anew as a zoom is added: a page's widget shows the
// engine's white until the engine has drawn it (a page never drawn was see-through, and what the
// screen draws above it, an alert's dimming, was seen twice), and the engine's pop-ups (a list's
// options, a date's or a colour's chooser), widgets of the toolkit beside the page, are as large
// as the page's text at each page zoom, not the desktop's. False without a display.
bool loadPageStyles(std::optional<long> zoomPercent) {
    static std::set<long> zooms;
    static GtkCssProvider* provider = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    const bool added = zoomPercent && zooms.insert(*zoomPercent).second;
    if (provider && !added) return true;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    std::string css = ".menolia-page { background-color: white; }\n";
    for (long each : zooms)
        css += ".menolia-page-zoom-" + std::to_string(each) + " popover { font-size: " + std::to_string(each) + "%; }\n";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    return true;
}

// The name of the style that draws the engine's pop-ups at a page zoom of `units`.
std::string popUpStyle(double units) {
    const long percent = std::lround(units * 100);
    if (percent == 100) return {};
    loadPageStyles(percent);
    return "menolia-page-zoom-" + std::to_string(percent);
}

} // namespace

bool PageLayout::loadStyles() { return loadPageStyles(std::nullopt); }

void PageLayout::apply(::WebKitWebView* view, GtkWidget* window, double width, double height, double scale) {
    view_ = view;
    width_ = width;
    height_ = height;
    scale_ = scale;
    const double units = scale / std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    const int w = std::max(1, static_cast<int>(std::lround(width * units)));
    const int h = std::max(1, static_cast<int>(std::lround(height * units)));
    int oldW = 0, oldH = 0;
    gtk_widget_get_size_request(GTK_WIDGET(view), &oldW, &oldH);
    if (w == oldW && h == oldH && webkit_web_view_get_zoom_level(view) == units) return;
    webkit_web_view_set_zoom_level(view, units);
    const std::string style = popUpStyle(units);
    if (style != popUps_) {
        if (!popUps_.empty()) gtk_widget_remove_css_class(GTK_WIDGET(view), popUps_.c_str());
        if (!style.empty()) gtk_widget_add_css_class(GTK_WIDGET(view), style.c_str());
        popUps_ = style;
    }
    gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
    if (window) gtk_window_set_default_size(GTK_WINDOW(window), w, h);
    await(window != nullptr);
}

// The new size and zoom reach the page: its scripts, pictures and measures wait meanwhile.
void PageLayout::await(bool shown) {
    if (!shown) {
        stale_ = true;
        return;
    }
    stale_ = false;
    const unsigned long ticket = ++asked_;
    GVariantDict size;
    g_variant_dict_init(&size, nullptr);
    g_variant_dict_insert(&size, "w", "d", width_);
    g_variant_dict_insert(&size, "h", "d", height_);
    g_variant_dict_insert(&size, "ticket", "d", static_cast<double>(ticket));
    // Asked in our own script world: the page cannot hold it up. The page's resize ends the
    // wait as it happens; a timer looks again each turn of the page, as frames (and their
    // resize) of an unseen page may never come. It lasts as long as the size takes to reach
    // the page, however slow the machine; only a size the window gave the widget other than
    // the one asked (told by watchAllocation) ends it once the page has that one, drawn as
    // it is.
    callAsyncFunction(
        view_,
        "return await new Promise(function (done) {"
        "  var timer = 0, over = false, given = null;"
        "  function fits(size) { return Math.abs(window.innerWidth - size[0]) <= 1 && Math.abs(window.innerHeight - size[1]) <= 1; }"
        "  function end(asked) {"
        "    if (over) return;"
        "    over = true;"
        "    clearTimeout(timer);"
        "    window.removeEventListener('resize', check);"
        "    if (window.__layoutWait === wait) delete window.__layoutWait;"
        "    if (asked && document.documentElement) document.documentElement.getBoundingClientRect();"
        "    done(asked);"
        "  }"
        "  function check() {"
        "    if (over) return;"
        "    if (fits([w, h])) return end(true);"
        "    if (given && fits(given)) return end(false);"
        "    clearTimeout(timer);"
        "    timer = setTimeout(check, 10);"
        "  }"
        // A newer size ends the wait for an older one.
        "  if (window.__layoutWait) window.__layoutWait.end(false);"
        "  var wait = window.__layoutWait = { ticket: ticket, end: end,"
        "    given: function (gw, gh) { given = [gw, gh]; check(); } };"
        "  window.addEventListener('resize', check);"
        "  check();"
        "});",
        g_variant_dict_end(&size), kFramesWorld, [weak = weak_from_this(), ticket] {
            auto layout = weak.lock();
            // A newer wait (a newer size, or a new document) supersedes this one.
            if (!layout || ticket != layout->asked_) return;
            layout->done_ = ticket;
            if (layout->laidOut_) layout->laidOut_();
        });
    watchAllocation(ticket);
}

// Follows the widget's frames while the page waits for the size `ticket` asked: when the
// window, with room for it, gave the widget another size (its host's constraints), the page
// is told to end the wait once it has that one.
void PageLayout::watchAllocation(unsigned long ticket) {
    struct Watch {
        std::weak_ptr<PageLayout> layout;
        unsigned long ticket;
    };
    gtk_widget_add_tick_callback(
        GTK_WIDGET(view_),
        [](GtkWidget* widget, GdkFrameClock*, gpointer user) -> gboolean {
            auto* watch = static_cast<Watch*>(user);
            auto layout = watch->layout.lock();
            if (!layout || watch->ticket != layout->asked_ || !layout->resizing()) return G_SOURCE_REMOVE;
            int w = 0, h = 0;
            gtk_widget_get_size_request(widget, &w, &h);
            const int gotW = gtk_widget_get_width(widget), gotH = gtk_widget_get_height(widget);
            if (gotW == w && gotH == h) return G_SOURCE_CONTINUE; // the asked size is on its way
            // A window smaller than the widget asks is still being resized.
            GtkNative* native = gtk_widget_get_native(widget);
            GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
            if (!surface || (gotW != w && gdk_surface_get_width(surface) < w) ||
                (gotH != h && gdk_surface_get_height(surface) < h))
                return G_SOURCE_CONTINUE;
            const double units = layout->scale_ / std::max(1, gtk_widget_get_scale_factor(widget));
            const std::string script = "window.__layoutWait && window.__layoutWait.ticket === " +
                                       std::to_string(watch->ticket) + " && window.__layoutWait.given(" +
                                       std::to_string(gotW / units) + ", " + std::to_string(gotH / units) + ")";
            webkit_web_view_evaluate_javascript(layout->view_, script.c_str(), -1, kFramesWorld, nullptr, nullptr,
                                                nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        new Watch{weak_from_this(), ticket}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

} // namespace web
