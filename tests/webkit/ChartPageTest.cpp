// The on-screen element as the chart page needs it (viewport, a finger's drag as pointer
// events, no input while it takes none, refused page callbacks), and the shipped chart page on
// the real engine: one "chart_loaded" per load, readable SVG per kind, units, today, symptom
// switches, steps goal and paging callbacks.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/UITest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The page's "ios:" callbacks, refused as the chart screen refuses them.
struct Callbacks : web::WebViewDelegate {
    // Kept in order of arrival with repeats, so a test can tell one callback from two; the tests
    // clear it before the load or drag they measure.
    std::vector<std::string> addresses;
    int finished = 0;
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (action.request.url.rfind("ios:", 0) == 0) {
            addresses.push_back(action.request.url);
            return web::NavigationPolicy::Cancel;
        }
        return web::NavigationPolicy::Allow;
    }
    void webViewDidFinishLoad(web::WebView&) override { ++finished; }
};

// Reads the whole file into one string. A file that cannot be opened gives an empty string, not an
// error.
std::string readPage(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Fixture for one page on screen: a test calls `open` once, then talks to the page through
// `evaluate` and to the finger through `driver`. Navigation callbacks collect in `callbacks` over
// the whole test.
class ChartPageTest : public testsupport::UITest {
protected:
    void SetUp() override {
        // Drops any factory set earlier in the process, so the element is not given a fake engine.
        ui::WebView::setEngineFactory(nullptr);
        callbacks = std::make_shared<Callbacks>();
    }
    // Shows a new element with `html` loaded and waits for the load. It can serve only once per
    // test, because the finished count must be exactly 1 and is not reset here.
    void open(ui::Rect frame, const std::string& html, const fs::path& base) {
        auto screen = std::make_shared<ui::ViewController>();
        page = std::make_shared<ui::WebView>(frame);
        page->setAccessibilityLabel("chart");
        // With scrolling off, a drag is handed to the page as pointer events, which the drag
        // checks rely on.
        page->setScrollEnabled(false);
        screen->view()->addSubview(page);
        window = show(screen);
        // Set before the load starts, so its end is counted and callbacks made while loading are
        // recorded.
        page->setDelegate(callbacks);
        page->loadHTMLString(html, base);
        driver.runLoop();
        ASSERT_EQ(callbacks->finished, 1);
    }
    // Turns the asynchronous answer into a return value by running the loop until the callback has
    // come. The callback writes to locals by reference, so it has to run before this returns;
    // `done` tells a missing answer from a null one.
    json evaluate(const std::string& script) {
        json result;
        bool done = false;
        page->evaluateJavaScript(script, [&](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        driver.runLoop();
        EXPECT_TRUE(done) << script;
        return result;
    }
    std::shared_ptr<Callbacks> callbacks;
    std::shared_ptr<ui::WebView> page;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ChartPageTest, ElementIsTheViewportPassesDragsAsPointerEventsAndKeepsThePageOnRefusedCallbacks) {
    open({20, 100, 300, 200},
         "<html><body style='margin:0'><div id='a' style='height:2000px'></div><script>"
         "var seen = [];"
         "['pointerdown', 'pointermove', 'pointerup'].forEach(function (n) {"
         " document.addEventListener(n, function (e) { seen.push([n, Math.round(e.clientX), Math.round(e.clientY)]); }); });"
         "</script></body></html>",
         folder_.path());
    // The viewport has the size of the frame, 300 by 200; the frame's origin (20, 100) plays no
    // part.
    EXPECT_EQ(evaluate("[innerWidth, innerHeight]"), json::array({300, 200}));

    // The drag starts at the element's centre, (150, 100) in page coordinates, and goes 120 left,
    // so the finger lifts at (30, 100).
    ASSERT_TRUE(driver.drag("chart", -120, 0));
    json seen = evaluate("seen");
    // Down, up and at least one move between them.
    ASSERT_GE(seen.size(), 3u) << seen.dump();
    EXPECT_EQ(seen.front(), json::array({"pointerdown", 150, 100}));
    EXPECT_EQ(seen.back(), json::array({"pointerup", 30, 100}));
    int lastX = 150;
    // Skips the first and last entries, checked above, so whatever lies between must be a move no
    // further right than the one before.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i][0], "pointermove");
        EXPECT_LE(seen[i][1].get<int>(), lastX) << "moves follow the finger";
        lastX = seen[i][1].get<int>();
    }
    EXPECT_EQ(evaluate("window.scrollY"), 0) << "the page does not scroll";

    // Taking no touches, it hears nothing.
    evaluate("seen = []");
    page->setUserInteractionEnabled(false);
    driver.drag("chart", -120, 0);
    EXPECT_EQ(evaluate("seen.length"), 0);
    page->setUserInteractionEnabled(true);

    // A callback the delegate refuses leaves the page as it was.
    evaluate("window.mark = 7; location.href = 'ios:chart_loaded'; 0");
    driver.runLoop();
    EXPECT_EQ(callbacks->addresses, std::vector<std::string>{"ios:chart_loaded"});
    // The mark lives in the page's window object, so it would be lost if the refused address had
    // replaced the document.
    EXPECT_EQ(evaluate("window.mark"), 7);
    // From a timer the navigation starts after the script has returned, not during it. The list
    // was not cleared, so the same address is expected twice below.
    evaluate("setTimeout(function () { location.href = 'ios:chart_loaded'; }, 0); 0");
    driver.runLoop();
    EXPECT_EQ(callbacks->addresses, (std::vector<std::string>{"ios:chart_loaded", "ios:chart_loaded"}));
}

// Two cycles (1 and 29 March 2015, the first period recorded to 5 March), a note a day.
json document(int weightUnit, int tempUnit) {
    json notes = json::array();
    for (int d = 1; d <= 41; ++d) {
        // Days 1 to 31 fall in March and the rest in April: 31 gives 20150331, 32 gives 20150401
        // and 41 gives 20150410, the day the tests set as today.
        int key = d <= 31 ? 20150300 + d : 20150400 + (d - 31);
        // Values cycle with the day inside the ranges set in `options`: weight 148 to 152,
        // temperature 36.3 to 36.6, steps 3100 to 7100. 3 and 10 March have fixed weight and
        // temperature, so converted values can be checked by number. Symptom 3 is noted on odd
        // days only, which include 3 March.
        notes.push_back({{"id", d},
                         {"yyyymmdd", key},
                         {"weight", key == 20150310 || key == 20150303 ? 150.0 : 148.0 + d % 5},
                         {"temp", key == 20150310 || key == 20150303 ? 36.5 : 36.3 + (d % 4) * 0.1},
                         {"symptoms", d % 2 ? "2:1,3:2" : "2:0"},
                         {"total_steps", 3000 + d * 100}});
    }
    // Lists are spelled with json::array because nlohmann reads a brace list of pairs that start
    // with strings as an object. The settings are strings, hence to_string.
    return {{"notes", notes},
            {"periods", json::array({{{"id", 1}, {"period_type", 0}, {"yyyymmdd", 20150301}},
                                     {{"id", 2}, {"period_type", 1}, {"yyyymmdd", 20150305}},
                                     {{"id", 3}, {"period_type", 0}, {"yyyymmdd", 20150329}}})},
            {"settings", {{"WeightUnitKey", std::to_string(weightUnit)}, {"TempUnitKey", std::to_string(tempUnit)}, {"PeriodDaysKey", "5"}}},
            {"symptoms", json::array()},
            {"moods", json::array()},
            {"pills", json::array()},
            {"ovulations", json::array()}};
}

// Builds the options shared by the kinds, then adds what one kind needs. A `startOn` of 0 is used
// where the test expects the chart to open at its newest days.
json options(const std::string& kind, long startOn = 0) {
    json o = {{"platform", "ios"}, {"kind", kind}, {"mode", "continuous"}, {"start_chart_on", startOn},
              {"fixed_height", true}, {"max_date_today", true}};
    if (kind == "weight") o.update({{"min_value", 148}, {"max_value", 152}});
    if (kind == "temp") o.update({{"min_value", 36.3}, {"max_value", 36.6}});
    // The top equals the last note's steps, 3000 + 41 * 100 = 7100, and the goal lies among the
    // values, so both bars and goal line have room.
    if (kind == "step") o.update({{"min_value", 0}, {"max_value", 7100}, {"goal", 5000}});
    // The colours are keyed by symptom id; the tests recognise a symptom's line in the SVG by its
    // colour.
    if (kind == "symptoms")
        o.update({{"y_labels_map", {{"0", "None"}, {"1", "Light"}, {"2", "Med"}, {"3", "Heavy"}}},
                  {"symptoms_to_show", json::array({2, 3})},
                  {"symptoms_colors_map", {{"2", "#F1A0AC"}, {"3", "#979448"}}}});
    return o;
}

// Writes the call as script text; dumped JSON serves directly as a JavaScript literal. The two
// dates are the cycle starts, matching the period entries of type 0 in `document`. Callers append
// "; 0" so the script's value is a plain number, not whatever the call returns.
std::string loadCall(const std::string& kind, int weightUnit = 0, int tempUnit = 0, long startOn = 0) {
    return "TTCModule.load_chart([20150301, 20150329], " + document(weightUnit, tempUnit).dump() + ", " +
           options(kind, startOn).dump() + ")";
}

// Leaves the check to xmllint and takes exit status 0 as well-formed. Where that tool is not
// installed the command fails too, so the answer is false.
bool wellFormed(const std::string& svg, const fs::path& folder) {
    const fs::path file = folder / "chart.svg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(file) << svg;
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The line charts open at their newest days, the first of them partly under the value axis that
// stays at the left: a date or cycle day is drawn whole beside it or not at all.
TEST_F(ChartPageTest, NoDayLabelIsDrawnUnderTheAxis) {
    const fs::path base = foundation::Folders::resources() / "ttc";
    open({0, 0, 375, 300}, readPage(base / "ttc_chart.html"), base);
    // Fixes today at the last note's day, so the result does not depend on the clock.
    evaluate("TTCModule.set_today(20150410)");
    // Counts the day labels and collects those cut by the axis edge at x = 46, with half a unit of
    // tolerance. A label at x 40 and 12 wide ends at 52 and is cut; one at x 30 ends at 42, wholly
    // under the axis, and passes.
    const char* const under = R"js((function () {
      var texts = document.querySelectorAll('#chart svg text.day, #chart svg text.cycle-day');
      var cut = Array.prototype.filter.call(texts, function (t) { var b = t.getBBox(); return b.x < 46 - 0.5 && b.x + b.width > 46; });
      return { count: texts.length, cut: cut.map(function (t) { return t.textContent; }) };
    })())js";
    for (const char* kind : {"weight", "temp", "symptoms", "step"}) {
        SCOPED_TRACE(kind);
        evaluate(loadCall(kind) + "; 0");
        driver.runLoop();
        const json got = evaluate(under);
        // Without enough labels the empty list of cut ones would prove nothing.
        EXPECT_GT(got["count"].get<int>(), 10);
        EXPECT_EQ(got["cut"], json::array());
    }
}

// One page serves the whole test, loaded again for each step, so the order matters: the paging
// checks at the end drag the symptoms chart left by the switch checks.
TEST_F(ChartPageTest, ChartPageDrawsEachKindReportsOnceAndPagesAtItsEnds) {
    const fs::path base = foundation::Folders::resources() / "ttc";
    open({0, 0, 375, 300}, readPage(base / "ttc_chart.html"), base);
    evaluate("TTCModule.set_today(20150410)");

    // The expected values are 10 March's fixed ones, converted: 150 lbs is 68.0 kg, and 36.5 °C is
    // 36.5 * 9 / 5 + 32 = 97.7 °F.
    struct Case {
        std::string kind;
        int weightUnit, tempUnit;
        std::vector<std::string> texts; // in the SVG
    } cases[] = {
        {"weight", 0, 0, {">lbs<"}},
        {"weight", 1, 0, {">kg<", "data-day=\"20150310\" data-value=\"68.0\""}},
        {"temp", 0, 1, {">°F<", "data-day=\"20150310\" data-value=\"97.7\""}},
        {"temp", 0, 0, {">°C<", "data-day=\"20150310\" data-value=\"36.5\""}},
        {"symptoms", 0, 0, {">Heavy<", "stroke=\"#F1A0AC\"", "stroke=\"#979448\""}},
        {"step", 0, 0, {"class=\"bar\"", "class=\"goal\" data-value=\"5000\"", ">goal<"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + std::to_string(c.weightUnit) + std::to_string(c.tempUnit));
        // Cleared before each load, so the list compared below holds this load's callbacks alone.
        callbacks->addresses.clear();
        // Starting on 10 March puts that day at the left, so the named days are drawn.
        evaluate(loadCall(c.kind, c.weightUnit, c.tempUnit, 20150308) + "; 0");
        // The chart takes the full height of the 300-point frame.
        EXPECT_EQ(evaluate("chart.height"), 300);
        driver.runLoop();
        EXPECT_EQ(callbacks->addresses, std::vector<std::string>{"ios:chart_loaded"});
        const std::string svg = evaluate("chart.svgText()").get<std::string>();
        EXPECT_TRUE(wellFormed(svg, folder_.path())) << svg.substr(0, 400);
        for (const std::string& text : c.texts) EXPECT_NE(svg.find(text), std::string::npos) << text;
        // 11 April is the day after the one set as today.
        EXPECT_EQ(svg.find("data-day=\"20150411\""), std::string::npos) << "nothing after today";
        EXPECT_NE(svg.find("class=\"band\""), std::string::npos);
    }

    // Pictures: each kind's plotted 3 March (on the first period's band) and the band above it
    // show in the screen's picture, in the page's colours.
    struct Picture {
        std::string kind;
        // Each script picks a spot sure to carry the mark's colour: a dot's centre, a place 5 in
        // from a bar's left and bottom edges, or the vertex of symptom 3's line whose x is within
        // 0.5 of the day label's.
        std::string point; // script answering [x, y] of 3 March's mark in the page
        gfx::Color mark;
    } pictures[] = {
        {"weight", "(function(){var c=document.querySelector('circle.dot[data-day=\"20150303\"]');return [+c.getAttribute('cx'),+c.getAttribute('cy')];})()", gfx::Color::rgb(0xC2, 0x40, 0x5E)},
        {"temp", "(function(){var c=document.querySelector('circle.dot[data-day=\"20150303\"]');return [+c.getAttribute('cx'),+c.getAttribute('cy')];})()", gfx::Color::rgb(0xC2, 0x40, 0x5E)},
        {"step", "(function(){var r=document.querySelector('rect.bar[data-day=\"20150303\"]');return [+r.getAttribute('x')+5,+r.getAttribute('y')+(+r.getAttribute('height'))-5];})()", gfx::Color::rgb(0x7F, 0xB7, 0xD9)},
        {"symptoms", "(function(){var x=+document.querySelector('text.day[data-day=\"20150303\"]').getAttribute('x');var p=document.querySelector('polyline[data-id=\"3\"]').getAttribute('points').split(' ').filter(function(q){return Math.abs(+q.split(',')[0]-x)<0.5;})[0].split(',');return [+p[0],+p[1]];})()", gfx::Color::rgb(0x97, 0x94, 0x48)},
    };
    // Compares channel by channel; 0.08 on a scale of 0 to 1 is about 20 steps of 255, room for
    // blending at edges.
    auto near = [](gfx::Color a, gfx::Color b) {
        return std::abs(a.red - b.red) < 0.08 && std::abs(a.green - b.green) < 0.08 && std::abs(a.blue - b.blue) < 0.08;
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE("picture " + p.kind);
        // Starts a day before 3 March, so the mark to be measured is among the days drawn.
        evaluate(loadCall(p.kind, 0, 0, 20150302) + "; 0");
        driver.runLoop();
        json at = evaluate(p.point);
        // Stops here if the script found no mark, since the coordinates are used as numbers below.
        ASSERT_TRUE(at.is_array() && at[0].is_number() && at[1].is_number()) << at.dump();
        // At scale 1 a window point is one pixel of the picture, so converted points can index it
        // directly.
        auto picture = gfx::renderScreen(1);
        ASSERT_TRUE(picture);
        // The variable names a folder in which to keep the pictures; otherwise they go to the
        // test's own folder. These files are drawn at scale 2 and are not compared.
        const char* folder = std::getenv("MENOLIA_CHART_PICTURES");
        gfx::snapshotScreen((folder ? fs::path(folder) : folder_.path()) / (p.kind + "-page.png"), 2);
        const ui::Point mark = page->convertToWindow({at[0].get<double>(), at[1].get<double>()});
        // Same x as the mark but 20 from the page's top, where the band shows behind the plot.
        const ui::Point band = page->convertToWindow({at[0].get<double>(), 20});
        EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(mark.x), static_cast<int>(mark.y)), p.mark));
        EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(band.x), static_cast<int>(band.y)), gfx::Color::rgb(0xFB, 0xE3, 0xE8)));
    }

    // Symptom switches redraw: a hidden symptom's line goes.
    evaluate(loadCall("symptoms") + "; 0");
    driver.runLoop();
    // The SVG is read right after, with no new load: hiding and showing must change the chart at
    // once.
    evaluate("chart.hide_symptom(3)");
    std::string svg = evaluate("chart.svgText()").get<std::string>();
    EXPECT_EQ(svg.find("stroke=\"#979448\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#F1A0AC\""), std::string::npos);
    evaluate("chart.show_symptom(3)");
    svg = evaluate("chart.svgText()").get<std::string>();
    EXPECT_NE(svg.find("stroke=\"#979448\""), std::string::npos);

    // The newest range ends today: pulling right sends nothing; pulling left sends one
    // callback with the drawn range, and no other until the next load.
    callbacks->addresses.clear();
    // A negative distance moves the finger left, towards newer days, and there are none after
    // today.
    driver.drag("chart", -300, 0);
    EXPECT_TRUE(callbacks->addresses.empty());
    // Eight pulls carry on past the left end, so a callback repeated at each pull would show as
    // extra entries.
    for (int i = 0; i < 8; ++i) driver.drag("chart", 300, 0);
    // The address carries the first and last day drawn: 1 March, the first note, and 10 April,
    // today.
    EXPECT_EQ(callbacks->addresses, std::vector<std::string>{"ios:left_end_of_chart_reached:20150301:20150410"});
    evaluate(loadCall("symptoms") + "; 0");
    driver.runLoop();
    // Removes the new load's own "chart_loaded", so only paging callbacks are compared. The same
    // address coming again shows that a load lets the chart report its end once more.
    callbacks->addresses.clear();
    for (int i = 0; i < 8; ++i) driver.drag("chart", 300, 0);
    EXPECT_EQ(callbacks->addresses, std::vector<std::string>{"ios:left_end_of_chart_reached:20150301:20150410"});
}

} // namespace
