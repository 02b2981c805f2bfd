// The chart screens on the real engine keep their page between them: Back leaves the view and
// its process to the next chart screen, which draws its own data in it and finds nothing of
// the screen before (script state, a finger left down, messages on the way).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <webkit/webkit.h>

#include <chrono>
#include <cmath>

#include "app/DesktopWebOverlay.h"
#include "charts/MNJSLineChartViewController.h"
#include "fertility/TTCChartsViewController.h"
#include "fertility/MNTtcService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitEngine.h"
#include "platform/web/WebKitWebView.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/UITest.h"

namespace keptchart {

using nlohmann::json;

struct Heard : web::ScriptMessageHandler {
    std::vector<json> bodies;
    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) override { bodies.push_back(message.body); }
};

class KeptChartPageTest : public ttctest::TtcStoreTest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        ttctest::TtcStoreTest::SetUp();
        ui::WebView::setEngineFactory(nullptr);
        web::KeptWebViews::clear();
        MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
        // A list to go back to, as the charts list is.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
    }
    void TearDown() override {
        // The screens go first: they give their pages back as they go.
        screen.reset();
        if (window) window->setRootViewController(nullptr);
        nav.reset();
        window.reset();
        web::KeptWebViews::clear();
        runLoop();
    }

    // Pushes a new chart screen of `kind` and waits until its page says the chart is drawn.
    void open(MNChartType kind) {
        screen = std::make_shared<MNJSLineChartViewController>();
        screen->setChartType(kind);
        nav->pushViewController(screen, false);
        driver.settle();
        ASSERT_TRUE(waitFor([&] { return screen->spinner() && !screen->spinner()->isAnimating(); }));
        // A page kept at another size draws again once it is laid out at this one.
        ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    }
    void back() {
        screen.reset();
        nav->popViewController(false);
        driver.settle();
    }
    json evaluate(const std::string& script) { return evaluateIn(*screen->webView(), script); }
    // The answer outlives a wait that gave up: the kept page may still answer after the test.
    json evaluateIn(ui::WebView& element, const std::string& script) {
        auto answer = std::make_shared<std::optional<json>>();
        element.evaluateJavaScript(script, [answer, script](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            *answer = value;
        });
        EXPECT_TRUE(waitFor([&] { return answer->has_value(); })) << script;
        return answer->value_or(json());
    }
    std::string svg() { return svgIn(*screen->webView()); }
    std::string svgIn(ui::WebView& element) {
        const json text = evaluateIn(element, "chart.svgText()");
        return text.is_string() ? text.get<std::string>() : "";
    }
    static bool plots(const std::string& svg, DayKey day) {
        return svg.find("class=\"dot\" data-day=\"" + std::to_string(day) + "\"") != std::string::npos;
    }
    static void weigh(DayKey day, float weight) {
        MNNote2 n = MNNote2::noteOnYYYYMMDD(day).value_or(MNNote2());
        n.setYyyymmdd(day);
        n.setWeight(weight);
        ASSERT_TRUE(n.save());
    }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MNJSLineChartViewController> screen;
    ui::Driver driver;
};

TEST_F(KeptChartPageTest, ReopenedChartKeepsItsPageAndShowsOnlyItsOwnDataAndState) {
    // The virtual clock stands on 2 April 2018: the two newest cycles are plotted.
    start(20180220);
    start(20180320);
    for (DayKey day = 20180321; day <= 20180330; ++day) {
        note(day, 36.5f);
        weigh(day, 150.0f);
    }
    note(20180331, 36.7f); // a temperature alone

    open(MNChartType::Weight);
    std::string drawn = svg();
    EXPECT_TRUE(plots(drawn, 20180325));
    EXPECT_FALSE(plots(drawn, 20180331)) << "no weight that day";
    const std::weak_ptr<web::WebView> engine = screen->webView()->engine();
    // What this screen leaves in its page: a script's state, a finger down, a message on its way.
    auto weightHeard = std::make_shared<Heard>();
    screen->webView()->addScriptMessageHandler("probe", weightHeard);
    evaluate("window.leftover = 'weight'; 0");
    screen->webView()->engine()->sendPointer(web::PointerPhase::Down, 100, 100);
    screen->webView()->evaluateJavaScript("setTimeout(function () { webkit.messageHandlers.probe.postMessage('weight'); }, 0); 0",
                                          nullptr);
    back();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    EXPECT_EQ(web::KeptWebViews::count(), 1);

    open(MNChartType::Temperature);
    EXPECT_EQ(screen->webView()->engine(), engine.lock()) << "the view of the screen before, kept";
    drawn = svg();
    EXPECT_TRUE(plots(drawn, 20180331));
    EXPECT_TRUE(plots(drawn, 20180325));
    EXPECT_EQ(drawn.find(">lbs<"), std::string::npos) << "no weight axis";
    EXPECT_EQ(drawn.find(">kg<"), std::string::npos) << "no weight axis";
    EXPECT_EQ(evaluate("typeof window.leftover"), "undefined");
    EXPECT_EQ(evaluate("window.__pointerTarget ? 'held' : 'none'"), "none");
    EXPECT_EQ(evaluate("typeof (window.webkit && webkit.messageHandlers.probe)"), "undefined");
    auto temperatureHeard = std::make_shared<Heard>();
    screen->webView()->addScriptMessageHandler("probe", temperatureHeard);
    runLoop();
    EXPECT_TRUE(temperatureHeard->bodies.empty()) << temperatureHeard->bodies.size();
    evaluate("window.leftover = 'temperature'; 0");
    back();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    EXPECT_EQ(web::KeptWebViews::count(), 1);

    // A weight noted meanwhile shows when the weight chart opens again, in the same view.
    weigh(20180401, 163.0f);
    open(MNChartType::Weight);
    EXPECT_EQ(screen->webView()->engine(), engine.lock());
    drawn = svg();
    EXPECT_TRUE(plots(drawn, 20180401));
    EXPECT_TRUE(plots(drawn, 20180325));
    EXPECT_FALSE(plots(drawn, 20180331));
    EXPECT_EQ(drawn.find("°"), std::string::npos) << "no temperature axis";
    EXPECT_EQ(evaluate("typeof window.leftover"), "undefined");
    EXPECT_TRUE(weightHeard->bodies.empty()) << "a message sent after Back reaches nobody";
}

// The symptoms chart opened again takes the page its first opening left, loaded: it draws
// the lines of the chosen symptoms there too, not an empty grid.
TEST_F(KeptChartPageTest, TheSymptomsChartOpenedAgainDrawsItsSymptomLines) {
    start(20180220);
    start(20180320);
    const std::int64_t cramps = Symptom::symptomWithName("Cramps")->primaryKey();
    for (DayKey day = 20180321; day <= 20180330; ++day) {
        MNNote2 n = MNNote2::noteOnYYYYMMDD(day).value_or(MNNote2());
        n.setYyyymmdd(day);
        n.addSymptom(Symptom::symptomWithName("Cramps"), 1 + day % 3);
        ASSERT_TRUE(n.save());
    }
    const std::string line = "class=\"symptom\" data-id=\"" + std::to_string(cramps) + "\"";
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        open(MNChartType::Symptoms);
        EXPECT_EQ(web::KeptWebViews::count(), 0) << "the page kept from the first opening, taken";
        const std::string drawn = svg();
        EXPECT_NE(drawn.find(line), std::string::npos) << drawn.substr(0, 600);
        back();
        ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    }
}

// The TTC chart screen shows the same page: it takes the view the weight chart left, draws
// the TTC chart alone in it, and leaves it in turn to the next chart screen.
TEST_F(KeptChartPageTest, TheTtcChartScreenSharesTheKeptChartPage) {
    start(20180220);
    start(20180320);
    for (DayKey day = 20180321; day <= 20180330; ++day) {
        note(day, 36.5f);
        weigh(day, 150.0f);
    }
    open(MNChartType::Weight);
    const std::weak_ptr<web::WebView> engine = screen->webView()->engine();
    evaluate("window.leftover = 'weight'; 0");
    back();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));

    auto ttc = std::make_shared<TTCChartsViewController>();
    nav->pushViewController(ttc, false);
    driver.settle();
    ASSERT_TRUE(waitFor([&] { return ttc->spinner() && !ttc->spinner()->isAnimating(); }));
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    ASSERT_TRUE(ttc->webView());
    EXPECT_EQ(ttc->webView()->engine(), engine.lock()) << "the weight chart's view, kept";
    EXPECT_EQ(web::KeptWebViews::count(), 0);
    const std::string drawn = svgIn(*ttc->webView());
    EXPECT_NE(drawn.find("class=\"ttc-reading\" data-day=\"20180325\""), std::string::npos) << drawn.substr(0, 400);
    EXPECT_FALSE(plots(drawn, 20180325)) << "no weight dots";
    EXPECT_EQ(evaluateIn(*ttc->webView(), "typeof window.leftover"), "undefined");
    evaluateIn(*ttc->webView(), "window.leftover = 'ttc'; 0");
    ttc.reset();
    nav->popViewController(false);
    driver.settle();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    EXPECT_EQ(web::KeptWebViews::count(), 1);

    open(MNChartType::Weight);
    EXPECT_EQ(screen->webView()->engine(), engine.lock());
    EXPECT_TRUE(plots(svg(), 20180325));
    EXPECT_EQ(evaluate("typeof window.leftover"), "undefined");
}

// Screens closed at any point of their page's life: while it loads, while the chart is being
// drawn, and the moment it was handed over from the kept ones. The next screen draws its own
// chart each time, and a page closed while loading is kept all the same.
TEST_F(KeptChartPageTest, AScreenClosedWhileItsPageLoadsOrDrawsLeavesAWorkingPage) {
    start(20180220);
    start(20180320);
    for (DayKey day = 20180321; day <= 20180330; ++day) weigh(day, 150.0f);
    for (int round = 0; round < 3; ++round) {
        screen = std::make_shared<MNJSLineChartViewController>();
        screen->setChartType(MNChartType::Weight);
        nav->pushViewController(screen, false);
        ASSERT_TRUE(screen->webView()) << "on screen";
        if (round == 0) {
            ASSERT_TRUE(screen->webView()->isLoading()) << "the page on its way";
        } else if (round == 1) {
            runLoop();
        } else {
            driver.settle();
        }
        back();
    }
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    EXPECT_EQ(web::KeptWebViews::count(), 1);
    open(MNChartType::Weight);
    EXPECT_EQ(web::KeptWebViews::count(), 0);
    EXPECT_TRUE(plots(svg(), 20180325));
}

// A page prepared before any chart screen is what
// the first chart screen takes: loaded, or while its first load is still under way.
TEST_F(KeptChartPageTest, TheFirstChartScreenTakesThePreparedPage) {
    start(20180220);
    start(20180320);
    for (DayKey day = 20180321; day <= 20180330; ++day) weigh(day, 150.0f);
    for (const bool loadedFirst : {false, true}) {
        SCOPED_TRACE(loadedFirst ? "prepared and loaded" : "prepared, still loading");
        web::KeptWebViews::clear();
        MNTtcService::prepareChartPage();
        ASSERT_EQ(web::KeptWebViews::count(), 1);
        if (loadedFirst) {
            ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
        }
        open(MNChartType::Weight);
        EXPECT_EQ(web::KeptWebViews::count(), 0) << "the prepared view taken";
        const std::string drawn = svg();
        EXPECT_TRUE(plots(drawn, 20180325)) << drawn.substr(0, 600);
        back();
    }
}

// A window fitted to a smaller monitor draws the screen at fewer pixels a point than the
// phone's. The kept chart page is readied, taken and drawn at the window's: reopened after Back
// and drawn frame after frame, it is neither zoomed nor sized again (each a layout of the page,
// which doubled the reopen's time), and it lays out in the window's pixels.
TEST_F(KeptChartPageTest, AKeptPageReopenedInAWindowOfOtherUnitsIsNotLaidOutAgain) {
    start(20180220);
    start(20180320);
    for (DayKey day = 20180321; day <= 20180330; ++day) weigh(day, 150.0f);
    const double drawnBefore = gfx::screenScaleDrawn();
    const double units = ui::Screen::scale() * 0.73;
    // The window's frames, as it draws them at its units.
    const auto frame = [&] { ASSERT_TRUE(gfx::renderScreen(units)); };
    frame();
    web::KeptWebViews::clear();
    MNTtcService::prepareChartPage();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    open(MNChartType::Weight);
    frame();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    GtkWidget* widget = std::dynamic_pointer_cast<web::WebKitWebView>(screen->webView()->engine())->gtkWidget();
    ASSERT_TRUE(widget);
    g_object_ref(widget);
    struct Relayouts {
        int zooms = 0, sizes = 0;
    } counted;
    g_signal_connect(widget, "notify::zoom-level", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer c) { ++static_cast<Relayouts*>(c)->zooms; }),
                     &counted);
    g_signal_connect(widget, "notify::width-request", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer c) { ++static_cast<Relayouts*>(c)->sizes; }),
                     &counted);
    back();
    frame();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    open(MNChartType::Weight);
    frame();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    frame();
    EXPECT_EQ(std::dynamic_pointer_cast<web::WebKitWebView>(screen->webView()->engine())->gtkWidget(), widget)
        << "the kept page";
    EXPECT_EQ(counted.zooms, 0) << "zoom changes on the reopen";
    EXPECT_EQ(counted.sizes, 0) << "size requests on the reopen";
    const double factor = std::max(1, gtk_widget_get_scale_factor(widget));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget)), units / factor);
    g_signal_handlers_disconnect_by_data(widget, &counted);
    g_object_unref(widget);
    gfx::renderScreen(drawnBefore);
}

} // namespace keptchart

namespace keptchart {

class KeptWebViewsTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        web::KeptWebViews::clear();
    }
    void TearDown() override { web::KeptWebViews::clear(); }
    using State = web::KeptWebViews::State;
    // A view of `page` as a screen leaves it: loaded, with state and settings of its own,
    // then given back.
    std::weak_ptr<web::WebKitWebView> shown(const web::KeptWebViews::Page& page) {
        web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
        if (taken.state != State::Loaded) {
            if (taken.state == State::New) taken.view->loadHTMLString(page.html, page.baseFolder);
            EXPECT_TRUE(waitFor([&] { return !taken.view->isLoading(); }));
        }
        taken.view->evaluate("window.n = 5");
        taken.view->setPageScriptsEnabled(false);
        std::weak_ptr<web::WebKitWebView> weak = taken.view;
        web::KeptWebViews::giveBack(page, taken.view);
        return weak;
    }
    bool settled() {
        return waitFor([] { return !web::WebKitWebView::hasPendingWork(); }) && (runLoop(), true);
    }
    web::KeptWebViews::Page page{"<html><body><script>window.n = (window.n || 0) + 1;</script></body></html>", folder_.path()};
    web::KeptWebViews::Page other{"<html><body>other</body></html>", folder_.path()};
};

TEST_F(KeptWebViewsTest, HandsOutAViewGivenBackOnlyOnceItsPageLoadedAfreshAndAsANewViewHasIt) {
    auto first = shown(page);
    // Its fresh load is under way: not handed out yet.
    web::KeptWebViews::Taken early = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(early.state, State::New);
    EXPECT_NE(early.view, first.lock());
    early.view.reset();
    ASSERT_TRUE(settled());
    EXPECT_EQ(web::KeptWebViews::take(other, 300, 200).state, State::New) << "another page's view stays kept";
    web::KeptWebViews::Taken again = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(again.state, State::Loaded);
    EXPECT_EQ(again.view, first.lock());
    EXPECT_EQ(again.view->evaluate("window.n"), "1")
        << "the page loaded afresh, its own scripts on, without the state left in it";
    EXPECT_EQ(web::KeptWebViews::count(), 0);
}

TEST_F(KeptWebViewsTest, KeepsTheNewestViewOfAPageForTheNewestThreePages) {
    std::vector<std::weak_ptr<web::WebKitWebView>> views;
    for (int i = 0; i < 2; ++i) views.push_back(shown(page));
    ASSERT_TRUE(settled());
    EXPECT_EQ(web::KeptWebViews::count(), 1);
    EXPECT_TRUE(views[0].expired()) << "the older view of the page goes, with its process";
    EXPECT_FALSE(views[1].expired());

    const web::KeptWebViews::Page third{"<html><body>third</body></html>", folder_.path()};
    const web::KeptWebViews::Page fourth{"<html><body>fourth</body></html>", folder_.path()};
    auto ofOther = shown(other);
    auto ofThird = shown(third);
    auto ofFourth = shown(fourth);
    ASSERT_TRUE(settled());
    EXPECT_EQ(web::KeptWebViews::count(), web::KeptWebViews::kKept);
    EXPECT_TRUE(views[1].expired()) << "the oldest page goes";
    EXPECT_FALSE(ofOther.expired());
    EXPECT_FALSE(ofThird.expired());
    EXPECT_FALSE(ofFourth.expired());
}

// A page loaded as text without a folder of its own (its address about:blank) is kept as one
// with a folder is: prepared, then given back.
TEST_F(KeptWebViewsTest, KeepsAPageWithoutAFolder) {
    const web::KeptWebViews::Page bare{"<html><body>bare</body></html>", {}};
    web::KeptWebViews::prepare(bare, 300, 200, 1);
    ASSERT_TRUE(settled());
    ASSERT_EQ(web::KeptWebViews::count(), 1) << "its own load is not refused";
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(bare, 300, 200);
    EXPECT_EQ(taken.state, State::Loaded);
    EXPECT_EQ(taken.view->url(), "about:blank");
    web::KeptWebViews::giveBack(bare, taken.view);
    ASSERT_TRUE(settled());
    EXPECT_EQ(web::KeptWebViews::take(bare, 300, 200).state, State::Loaded) << "given back, loaded afresh";
}

// A prepared view, which no screen had, is handed out while its first load is under way; its
// taker hears the end of that load.
TEST_F(KeptWebViewsTest, HandsOutAPreparedViewWhileItLoads) {
    web::KeptWebViews::prepare(page, 300, 200, 1);
    web::KeptWebViews::prepare(page, 300, 200, 1);
    EXPECT_EQ(web::KeptWebViews::count(), 1) << "one a page";
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
    ASSERT_EQ(taken.state, State::Loading);
    struct Finished : web::WebViewDelegate {
        int loads = 0;
        void webViewDidFinishLoad(web::WebView&) override { ++loads; }
    };
    auto heard = std::make_shared<Finished>();
    taken.view->setDelegate(heard);
    ASSERT_TRUE(waitFor([&] { return heard->loads == 1; }));
    EXPECT_EQ(taken.view->evaluate("window.n"), "1");
    EXPECT_EQ(web::KeptWebViews::count(), 0);
}

// A page prepared while the user may already be tapping: preparing leaves the loop at once, and
// the engine starts in pieces between the loop's other work. (The engine's own start took most
// of a second in one piece, longer on a busy machine; the bound is a tap's answer.)
TEST_F(KeptWebViewsTest, PreparingAPageLeavesTheLoopAtOnce) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    web::KeptWebViews::prepare(page, 300, 200, 1);
    const double held = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    bool tapped = false;
    foundation::dispatchMain([&] { tapped = true; });
    ASSERT_TRUE(waitFor([&] { return tapped; }));
    EXPECT_LT(held, 100) << "ms the loop was held by preparing";
    ASSERT_TRUE(settled());
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(taken.state, State::Loaded) << "the prepared page loaded meanwhile";
    EXPECT_EQ(taken.view->evaluate("window.n"), "1");
}

// A desktop window places each page it shows as the page's widget is made, asking every page on
// screen for its engine. A page on screen made with the engine up (a chart opened while its kept
// view was still loading again, say) was asked while its own engine was being made, made another
// and was asked again, without end: it is made once, and placed once it has it.
TEST_F(KeptWebViewsTest, APageOnScreenMadeWhileAWindowPlacesPagesIsMadeOnce) {
    shown(other); // the engine up
    ASSERT_TRUE(settled());
    for (const bool keptPage : {false, true}) {
        SCOPED_TRACE(keptPage ? "a kept page, none ready" : "a page of its own");
        web::KeptWebViews::clear();
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto element = std::make_shared<ui::WebView>(ui::Rect{0, 0, 300, 200});
        window->addSubview(element);
        int placings = 0;
        // As the window does; a bound on the asking keeps a fault from overflowing the stack.
        web::WebKitWebView::setHostPlacesPages([&] {
            if (++placings > 20) return;
            if (auto engine = element->engine()) {
                EXPECT_TRUE(std::dynamic_pointer_cast<web::WebKitWebView>(engine)->gtkWidget());
            }
        });
        if (keptPage) element->loadKeptPage(page.html, page.baseFolder);
        else element->loadHTMLString(page.html, page.baseFolder);
        web::WebKitWebView::setHostPlacesPages(nullptr);
        EXPECT_EQ(placings, 1) << "views made";
        ASSERT_TRUE(element->engine());
        EXPECT_TRUE(waitFor([&] { return !element->isLoading(); }));
        EXPECT_EQ(element->engine()->evaluate("window.n"), "1");
        element.reset();
        ui::Application::shared().removeWindow(window.get());
        ASSERT_TRUE(settled());
    }
}

// A kept page taken while a desktop window places pages (a chart reopened, the composer's
// page) goes straight to that window once the window places it: no window of its own is made on
// the way, which made a renderer for one frame (20 to 50 ms of the main thread on a software
// display), and the window lays it out and shows it. Without such a window it shows in a window
// of its own at once, as the runner and a hidden page need.
TEST_F(KeptWebViewsTest, AKeptPageTakenWhileAWindowPlacesPagesGoesStraightToIt) {
    const auto toplevels = [] { return g_list_model_get_n_items(gtk_window_get_toplevels()); };
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "a window places pages" : "no window places pages");
        // Readied ahead, as the composer's page and the first chart's are: no window has it.
        web::KeptWebViews::prepare(page, 300, 200, 1);
        ASSERT_TRUE(settled());
        // The desktop's window: the screen drawn, the pages' widgets over it where it shows them.
        GtkWidget* host = gtk_window_new();
        GtkWidget* fixed = gtk_fixed_new();
        gtk_window_set_child(GTK_WINDOW(host), fixed);
        gtk_window_set_default_size(GTK_WINDOW(host), 800, 600);
        gtk_window_present(GTK_WINDOW(host));
        ASSERT_TRUE(settled());
        if (hosted) web::WebKitWebView::setHostPlacesPages([] {});
        const guint windows = toplevels();
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto element = std::make_shared<ui::WebView>(ui::Rect{0, 0, 300, 200});
        window->addSubview(element);
        EXPECT_TRUE(element->loadKeptPage(page.html, page.baseFolder)) << "the kept page, loaded";
        auto engine = std::dynamic_pointer_cast<web::WebKitWebView>(element->engine());
        ASSERT_TRUE(engine);
        GtkWidget* widget = engine->gtkWidget();
        EXPECT_EQ(toplevels(), hosted ? windows : windows + 1) << "windows made for the taken page";
        // The window's units a point: those the page was readied and taken at.
        const double units = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
        if (hosted) {
            EXPECT_FALSE(gtk_widget_get_parent(widget)) << "waits for the window, unseen";
            // The window places its pages after the turn, with its own placing code.
            host::placeWebViews(fixed, units, {10, 20}, true);
        }
        ASSERT_TRUE(settled());
        EXPECT_EQ(gtk_widget_get_root(widget), hosted ? GTK_ROOT(host) : gtk_widget_get_root(widget));
        EXPECT_TRUE(gtk_widget_get_mapped(widget)) << "shown";
        // The window lays it out in a frame of its own.
        const auto laidOut = [&] { return engine->evaluate("[window.innerWidth, window.innerHeight, window.n].join()"); };
        EXPECT_TRUE(waitFor([&] { return laidOut() == "300,200,1"; })) << laidOut() << ": laid out at its place, loaded once";
        web::WebKitWebView::setHostPlacesPages(nullptr);
        if (hosted) host::placeWebViews(fixed, units, {10, 20}, false);
        engine.reset();
        element.reset();
        ui::Application::shared().removeWindow(window.get());
        gtk_window_destroy(GTK_WINDOW(host));
        ASSERT_TRUE(settled());
    }
}

// The window shows a page by the engine's widget, out of the view's own window; given back,
// the widget leaves the window's screen with no window at all and is still kept and loaded.
TEST_F(KeptWebViewsTest, KeepsAViewWhoseWidgetAWindowTookAndLetGo) {
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
    taken.view->loadHTMLString(page.html, page.baseFolder);
    ASSERT_TRUE(waitFor([&] { return !taken.view->isLoading(); }));
    GtkWidget* host = gtk_window_new();
    taken.view->detachFromOwnWindow();
    gtk_window_set_child(GTK_WINDOW(host), taken.view->gtkWidget());
    gtk_window_present(GTK_WINDOW(host));
    ASSERT_TRUE(settled());
    gtk_window_set_child(GTK_WINDOW(host), nullptr);
    gtk_window_destroy(GTK_WINDOW(host));
    const std::weak_ptr<web::WebKitWebView> kept = taken.view;
    web::KeptWebViews::giveBack(page, std::move(taken.view));
    ASSERT_TRUE(settled());
    web::KeptWebViews::Taken again = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(again.state, State::Loaded);
    EXPECT_EQ(again.view, kept.lock());
    EXPECT_EQ(again.view->evaluate("window.n"), "1");
}

// A kept view whose page process ended (a crash, the system short of memory) shows nothing:
// it is dropped, and the next taker gets a new view.
TEST_F(KeptWebViewsTest, DropsAKeptViewWhosePageProcessEnded) {
    auto kept = shown(page);
    ASSERT_TRUE(settled());
    ASSERT_EQ(web::KeptWebViews::count(), 1);
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(kept.lock()->gtkWidget()));
    ASSERT_TRUE(waitFor([] { return web::KeptWebViews::count() == 0; }));
    runLoop();
    EXPECT_TRUE(kept.expired());
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(taken.state, State::New);
}

// A view given back the moment its first load was let go to the engine, before the engine asked
// about it (a screen closed as it opened, its page process still starting): the engine then asks
// about both loads, and the fresh one is still the page's own. It was taken for a frame's
// navigation and refused: nothing loaded, the view was never handed out again, and the page
// stayed under way for good.
TEST_F(KeptWebViewsTest, KeepsAViewGivenBackTheMomentItsFirstLoadWasLetGo) {
    // A page under way for good is not waited for long.
    struct ShortWaits {
        foundation::RunLoop& loop = foundation::RunLoop::main();
        const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
        ShortWaits() { loop.setExternalWaitLimits(2, 20); }
        ~ShortWaits() { loop.setExternalWaitLimits(limit, ceiling); }
    } shortWaits;
    // The engine up, as when a chart screen closes as it opens: a page made before waits for it.
    web::Engine::shared();
    web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
    ASSERT_EQ(taken.state, State::New);
    taken.view->loadHTMLString(page.html, page.baseFolder);
    // A turn of the toolkit's loop at a time, so that nothing of the engine's comes in between.
    ::WebKitWebView* engineView = WEBKIT_WEB_VIEW(taken.view->gtkWidget());
    web::spinUntil([&] { return webkit_web_view_is_loading(engineView); });
    ASSERT_TRUE(webkit_web_view_is_loading(engineView)) << "the load let go";
    const std::weak_ptr<web::WebKitWebView> given = taken.view;
    web::KeptWebViews::giveBack(page, std::move(taken.view));
    EXPECT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }, 60)) << "the page quiet";
    runLoop();
    web::KeptWebViews::Taken again = web::KeptWebViews::take(page, 300, 200);
    EXPECT_EQ(again.state, State::Loaded);
    EXPECT_EQ(again.view, given.lock());
}

} // namespace keptchart

namespace keptchart {

// Every chart screen opened right after every other one (its page kept from that one, at that
// one's size) looks as it does opened first, on a page of its own: whole, sharp, at its size.
enum class Chart { Weight, Symptoms, Temperature, Steps, Ttc };

std::string chartName(Chart chart) {
    switch (chart) {
    case Chart::Weight: return "Weight";
    case Chart::Symptoms: return "Symptoms";
    case Chart::Temperature: return "Temperature";
    case Chart::Steps: return "Steps";
    case Chart::Ttc: return "TTC";
    }
    return "";
}

class ChartAfterChartTest : public KeptChartPageTest, public ::testing::WithParamInterface<Chart> {
protected:
    void SetUp() override {
        KeptChartPageTest::SetUp();
        if (IsSkipped()) return;
        start(20180220);
        start(20180320);
        for (DayKey day = 20180221; day <= 20180401; ++day) {
            MNNote2 n = MNNote2::noteOnYYYYMMDD(day).value_or(MNNote2());
            n.setYyyymmdd(day);
            n.setTemperature(36.2f + static_cast<float>(day % 7) / 10);
            n.setWeight(140.0f + static_cast<float>(day % 5));
            n.addSymptom(Symptom::symptomWithName("Cramps"), 1 + static_cast<int>(day % 3));
            n.setSteps({MNStepNote::initWithType(2, 3000 + (day % 9) * 500, 1.5f)});
            ASSERT_TRUE(n.save());
        }
    }
    void TearDown() override {
        ttc.reset();
        KeptChartPageTest::TearDown();
    }

    // Opens the chart and waits until it is drawn and its page has settled.
    ui::WebView& show(Chart chart) {
        if (chart != Chart::Ttc) {
            open(static_cast<MNChartType>(static_cast<int>(chart) + 1));
            return *screen->webView();
        }
        // Presented in a navigation of its own, as the home screen does.
        ttc = std::make_shared<TTCChartsViewController>();
        nav->presentViewController(std::make_shared<ui::NavigationController>(ttc), false);
        driver.settle();
        EXPECT_TRUE(waitFor([&] { return ttc->spinner() && !ttc->spinner()->isAnimating(); }));
        EXPECT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
        driver.settle();
        return *ttc->webView();
    }
    void leave() {
        if (ttc) {
            ttc.reset();
            nav->dismissViewController(false);
            driver.settle();
        } else {
            back();
        }
        ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    }
    // The chart's part of the screen's picture, in pixels.
    struct Picture {
        ui::Rect frame;
        std::shared_ptr<const gfx::Image> screen;
    };
    Picture picture(ui::WebView& element) {
        driver.settle();
        return {element.frameInWindow(), gfx::renderScreen()};
    }
    // The share of the chart's pixels that differ from the reference.
    static double difference(const Picture& a, const Picture& b) {
        const double scale = a.screen->scale();
        const int x0 = static_cast<int>(a.frame.x * scale), y0 = static_cast<int>(a.frame.y * scale);
        const int w = static_cast<int>(a.frame.width * scale), h = static_cast<int>(a.frame.height * scale);
        int differing = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const gfx::Color p = a.screen->pixelAt(x, y), q = b.screen->pixelAt(x, y);
                if (std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue) > 0.1) ++differing;
            }
        return w * h > 0 ? static_cast<double>(differing) / (w * h) : 1;
    }

    std::shared_ptr<TTCChartsViewController> ttc;
};

TEST_P(ChartAfterChartTest, DrawsAsWhenOpenedFirst) {
    const Chart chart = GetParam();
    // Opened first, with no page kept.
    web::KeptWebViews::clear();
    const Picture first = picture(show(chart));
    ASSERT_GT(first.frame.height, 50);
    leave();
    for (Chart before : {Chart::Weight, Chart::Symptoms, Chart::Temperature, Chart::Steps, Chart::Ttc}) {
        if (before == chart) continue;
        SCOPED_TRACE("after " + chartName(before));
        web::KeptWebViews::clear();
        show(before);
        leave();
        ASSERT_EQ(web::KeptWebViews::count(), 1);
        const Picture again = picture(show(chart));
        EXPECT_EQ(web::KeptWebViews::count(), 0) << "the page the chart before left, taken";
        ASSERT_EQ(again.frame, first.frame);
        EXPECT_LT(difference(again, first), 0.005);
        leave();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChart, ChartAfterChartTest,
                         ::testing::Values(Chart::Weight, Chart::Symptoms, Chart::Temperature, Chart::Steps, Chart::Ttc),
                         [](const ::testing::TestParamInfo<Chart>& info) { return chartName(info.param); });

} // namespace keptchart
