// The desktop window's layer of pages over the drawn screen, as the window places it after each
// turn of the loop that ran work.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>

#include "app/DesktopWebOverlay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace {

class DesktopOverlayTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 600, 900);
        fixed_ = gtk_fixed_new();
        gtk_window_set_child(GTK_WINDOW(window_), fixed_);
        gtk_window_present(GTK_WINDOW(window_));
        ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(window_); }));
    }
    void TearDown() override {
        if (!window_) return;
        host::placeWebViews(fixed_, 1, {0, 0}, false);
        gtk_window_destroy(GTK_WINDOW(window_));
    }
    // The window's layouts while `work` runs: each asks the display for its monitor's work area.
    int layoutsWhile(const std::function<void()>& work) {
        int layouts = 0;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
        g_signal_connect(surface, "compute-size",
                         G_CALLBACK(+[](GdkToplevel*, GdkToplevelSize*, gpointer n) { ++*static_cast<int*>(n); }), &layouts);
        work();
        g_signal_handlers_disconnect_by_data(surface, &layouts);
        return layouts;
    }
    // Turns of the toolkit until its frame clock has laid out and drawn what was asked.
    void frames() {
        for (int i = 0; i < 3; ++i) {
            bool ticked = false;
            gtk_widget_add_tick_callback(window_, +[](GtkWidget*, GdkFrameClock*, gpointer t) -> gboolean {
                *static_cast<bool*>(t) = true;
                return G_SOURCE_REMOVE;
            }, &ticked, nullptr);
            gtk_widget_queue_draw(window_);
            ASSERT_TRUE(waitFor([&] { return ticked; }));
        }
    }
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
};

// Placed again after a turn that moved nothing (most turns: a timer, a reply), the layer asks no
// layout of the window. Each layout asked the display for the monitor's work area and the
// window's place, round trips that a busy display made tens of milliseconds of the main thread.
TEST_F(DesktopOverlayTest, PlacingPagesThatDidNotMoveLaysTheWindowOutNoMore) {
    auto screen = std::make_shared<ui::Window>();
    screen->makeKeyAndVisible();
    auto page = std::make_shared<ui::WebView>(ui::Rect{0, 64, 320, 400});
    screen->addSubview(page);
    page->loadHTMLString("<html><body>page</body></html>", {});
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    struct Case {
        const char* what;
        bool covered; // an alert over the page: the layer above it shows
    };
    for (const Case& c : {Case{"a page alone", false}, Case{"a page under an alert", true}}) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<ui::AlertView> alert;
        if (c.covered) {
            alert = std::make_shared<ui::AlertView>("Covered", "", nullptr, "OK", std::vector<std::string>{});
            alert->show();
            runLoop();
        }
        host::placeWebViews(fixed_, 1.5, {10, 20}, true);
        frames();
        EXPECT_EQ(layoutsWhile([&] {
                      for (int turn = 0; turn < 5; ++turn) {
                          host::placeWebViews(fixed_, 1.5, {10, 20}, true);
                          frames();
                      }
                  }),
                  0)
            << "layouts of the window for placings that moved nothing";
        EXPECT_GT(layoutsWhile([&] {
                      host::placeWebViews(fixed_, 1.5, {12, 20}, true);
                      frames();
                  }),
                  0)
            << "the layer moved";
        if (alert) alert->dismiss(0, false);
        runLoop();
    }
    page.reset();
    ui::Application::shared().removeWindow(screen.get());
}

} // namespace
