// The chart screens on the real engine keep their page between them: Back leaves the view and
// its process to the next chart screen, which draws its own data in it and finds nothing of
// the screen before (script state, a finger left down, messages on the way).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "charts/MNJSLineChartViewController.h"
#include "fertility/MNTtcService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/web/KeptWebViews.h"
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
        screen.reset();
        if (window) window->setRootViewController(nullptr);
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
    }
    void back() {
        screen.reset();
        nav->popViewController(false);
        driver.settle();
    }
    json evaluate(const std::string& script) {
        json result;
        bool done = false;
        screen->webView()->evaluateJavaScript(script, [&](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; })) << script;
        return result;
    }
    std::string svg() { return evaluate("chart.svgText()").get<std::string>(); }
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

} // namespace keptchart

namespace keptchart {

class KeptWebViewsTest : public testsupport::UITest {
protected:
    void SetUp() override {
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        web::KeptWebViews::clear();
    }
    void TearDown() override { web::KeptWebViews::clear(); }
    // A view of `page` as a screen leaves it: loaded, then given back.
    std::weak_ptr<web::WebKitWebView> shown(const web::KeptWebViews::Page& page) {
        web::KeptWebViews::Taken taken = web::KeptWebViews::take(page, 300, 200);
        if (!taken.loaded) {
            taken.view->loadHTMLString(page.html, page.baseFolder);
            EXPECT_TRUE(waitFor([&] { return !taken.view->isLoading(); }));
        }
        taken.view->evaluate("window.n = 5");
        std::weak_ptr<web::WebKitWebView> weak = taken.view;
        web::KeptWebViews::giveBack(page, taken.view);
        return weak;
    }
    bool settled() {
        return waitFor([] { return !web::WebKitWebView::hasPendingWork(); }) && (runLoop(), true);
    }
};

TEST_F(KeptWebViewsTest, HandsOutOnlyViewsOfTheSamePageWhoseFreshLoadEndedAndKeepsTheNewestTwo) {
    const web::KeptWebViews::Page page{"<html><body><script>window.n = (window.n || 0) + 1;</script></body></html>", folder_.path()};
    const web::KeptWebViews::Page other{"<html><body>other</body></html>", folder_.path()};

    auto first = shown(page);
    // Its fresh load is under way: not handed out yet.
    web::KeptWebViews::Taken early = web::KeptWebViews::take(page, 300, 200);
    EXPECT_FALSE(early.loaded);
    EXPECT_NE(early.view, first.lock());
    early.view.reset();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(web::KeptWebViews::take(other, 300, 200).loaded) << "another page's view stays kept";
    web::KeptWebViews::Taken again = web::KeptWebViews::take(page, 300, 200);
    EXPECT_TRUE(again.loaded);
    EXPECT_EQ(again.view, first.lock());
    EXPECT_EQ(again.view->evaluate("window.n"), "1") << "the page loaded afresh, without the state left in it";
    EXPECT_EQ(web::KeptWebViews::count(), 0);

    // Three given back: the oldest goes, with its process.
    again.view.reset();
    std::vector<web::KeptWebViews::Taken> open;
    for (int i = 0; i < 3; ++i) open.push_back(web::KeptWebViews::take(page, 300, 200));
    std::vector<std::weak_ptr<web::WebKitWebView>> views;
    for (web::KeptWebViews::Taken& taken : open) {
        ASSERT_FALSE(taken.loaded);
        views.push_back(taken.view);
        web::KeptWebViews::giveBack(page, std::move(taken.view));
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(web::KeptWebViews::count(), web::KeptWebViews::kKept);
    EXPECT_TRUE(views[0].expired());
    EXPECT_FALSE(views[1].expired());
    EXPECT_FALSE(views[2].expired());
}

} // namespace keptchart
