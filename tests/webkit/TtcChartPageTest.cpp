// The TTC chart in the shipped chart page on the real engine, in a 375-wide screen: the curve,
// the crosshairs as stored, the period and fertile days, the rows of signs, comparing two
// cycles, and the pictures the page paints for sharing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/encoding/Base64.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WebView.h"
#include "platform/web/HiddenWebView.h"
#include "platform/web/WebKitWebView.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/TtcDataFixture.h"
#include "tests/support/UITest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A path that cannot be opened gives an empty string, not an error. In openPage that would show up
// later, when the script that names TTCModule fails in evaluate.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Stands between the page and its navigations for the whole test. Addresses that begin with "ios:"
// are noted and cancelled, so the chart stays loaded and a test can still see what was asked for.
// The finish count lets openPage tell one completed load from none or several.
struct PageEvents : web::WebViewDelegate {
    int finished = 0;
    std::vector<std::string> navigations;
    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        // With a start position of 0, rfind can match at the very beginning and nowhere else, so
        // this is a prefix test: "ios:x" is caught, an address with "ios:" further on is not.
        if (action.request.url.rfind("ios:", 0) == 0) {
            navigations.push_back(action.request.url);
            return web::NavigationPolicy::Cancel;
        }
        return web::NavigationPolicy::Allow;
    }
    void webViewDidFinishLoad(web::WebView&) override { ++finished; }
};

// What the page drew, read back from the SVG's classes and data attributes.
const char* const kDrawn = R"js((function (selector) {
  return Array.prototype.map.call(document.querySelectorAll('#chart svg ' + selector), function (e) {
    function a(n) { return e.getAttribute(n) || ''; }
    return { cls: a('class'), style: a('data-style'), day: +a('data-day') || 0, value: a('data-value'),
             celsius: a('data-celsius'), row: a('data-row'), mark: a('data-mark'), cycle: +a('data-cycle') || 0,
             fill: a('fill'), stroke: a('stroke'), x: +(a('x') || a('cx') || a('x1')), y: +(a('y') || a('cy') || a('y1')),
             points: a('points'), text: e.textContent };
  });
}))js";

// Puts the shipped chart page in a window and tests it by script. A test calls openPage once,
// hands load() a chart call, then reads the result with drawn() or evaluate(). The data comes
// either from the stored fixture through the service, or from documents written by hand with the
// helpers further down. Calls to load() within a test reuse the same page, so a later chart takes
// the place of an earlier one.
class TtcChartPageTest : public ttctest::TtcStoreTest {
protected:
    void SetUp() override {
        // The skip leaves SetUp at this point, before the store is set up, and the test body does
        // not run.
        if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
        ttctest::TtcStoreTest::SetUp();
        ui::WebView::setEngineFactory(nullptr);
    }

    // Needed before load() and drawn(), which work on the page it creates. Today is fixed at 20
    // January 2024 so that a chart does not depend on the date of the run; it is set after the
    // load because TTCModule exists once the page's scripts have run. Tests that need another day
    // call set_today again.
    void openPage() {
        auto screen = std::make_shared<ui::ViewController>();
        page = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 600});
        page->setAccessibilityLabel("chart");
        screen->view()->addSubview(page);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // The delegate has to be in place before the load starts, or the finished count checked
        // below could miss it.
        page->setDelegate(events);
        const fs::path base = foundation::Folders::resources() / "ttc";
        // The page is loaded as text, so the folder goes along as the base against which its
        // relative addresses are resolved.
        page->loadHTMLString(readFile(base / "ttc_chart.html"), base);
        driver.runLoop();
        ASSERT_EQ(events->finished, 1);
        evaluate("TTCModule.set_today(20240120)");
    }
    // Turns the asynchronous script call into a plain one. The callback writes to locals of this
    // method, so the loop must deliver the answer before the return, and the check of `done`
    // reports when it has not. A script error is recorded as a failure while the test goes on.
    // Messages quote the first 200 characters because a load call carries a whole document.
    json evaluate(const std::string& script) {
        json result;
        bool done = false;
        page->evaluateJavaScript(script, [&](const json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script.substr(0, 200) << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        driver.runLoop();
        EXPECT_TRUE(done) << script.substr(0, 200);
        return result;
    }
    // Loads and answers chart.height.
    double load(const std::string& call) {
        // The value of a script is that of its last expression, so one call both draws the chart
        // and answers its height. An answer that is no number becomes -1, which keeps a broken
        // call apart from the height 0 of a chart without cycles.
        json height = evaluate(call + "; chart.height");
        return height.is_number() ? height.get<double>() : -1;
    }
    // kDrawn is a function in parentheses and is called here with the selector; dump() quotes and
    // escapes it as a JavaScript string, so quotes inside an attribute selector survive. The
    // result is an array in document order, empty when nothing matches. Attributes an element
    // lacks come back as empty text, or as 0 for day and cycle.
    json drawn(const std::string& selector) { return evaluate(std::string(kDrawn) + "(" + json(selector).dump() + ")"); }

    // The fixture with TTC mode on, the methods of the registry at their defaults, and the
    // ovulation rows computed by the shipped module through the real updater.
    void fixtureWithComputedRows() {
        // The order counts: the records are written before the service starts, and the service has
        // its script view before TTC mode is switched on. The rows are computed outside the run
        // loop's own turn, so a test may read them only after the final wait.
        testsupport::WriteTtcFixtureRecords();
        auto& service = MNTtcService::sharedService();
        service.registerDefaults();
        service.setTtcjsWebView(std::make_shared<web::HiddenWebView>());
        service.start();
        runLoop();
        ASSERT_TRUE(service.enableTTC());
        ASSERT_TRUE(waitForOutsideWork());
    }
    std::string callForFirstCycle() {
        // Lets the service build the call from the stored records, so these tests cover the
        // document the app itself makes. The tests that use call() write that document by hand
        // instead.
        const std::vector<Period> starts = Period::allPeriodStartDates();
        EXPECT_FALSE(starts.empty());
        return MNTtcService::sharedService().loadChartFunctionCallForPeriods(std::vector<Period>{starts.front()});
    }

    // Shared by the delegate and the tests; navigations pile up over the whole test, so an empty
    // list means that nothing was asked for since the page was opened.
    std::shared_ptr<PageEvents> events = std::make_shared<PageEvents>();
    std::shared_ptr<ui::WebView> page;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

// Pictures go to the folder named by the environment variable when it is set, which keeps them
// after the run; otherwise to the folder the caller offers. Callers create the folder, since the
// named one may not exist yet.
fs::path shotsFolder(const fs::path& fallback) {
    const char* folder = std::getenv("MENOLIA_CHART_PICTURES");
    return folder ? fs::path(folder) : fallback;
}

TEST_F(TtcChartPageTest, TheFixtureDrawsItsCurveStoredCrosshairsSignsAndPictures) {
    fixtureWithComputedRows();
    // The stored row is checked before a page is opened, so a wrong computation fails here and is
    // not mistaken for a wrong drawing.
    auto row = MNOvulation::ovulationWithCycle(20240101);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->ovTemp(), 20240112);
    ASSERT_EQ(row->ovTempType(), 1);
    ASSERT_NEAR(row->ovTempCoverline(), 36.4, 1e-4);

    openPage();
    // The count comes back as text, here and below, which is why it is compared with "0" and later
    // read with atoi.
    EXPECT_EQ(evaluate(MNTtcService::sharedService().getChartImagesCountFunctionCall()), "0") << "nothing loaded yet";
    const double height = load(callForFirstCycle());
    ASSERT_GT(height, 0);
    EXPECT_TRUE(events->navigations.empty()) << "the TTC chart sends no callback";

    json readings = drawn(".ttc-reading");
    ASSERT_EQ(readings.size(), 15u);
    // The value is shown in the unit of the settings: 36.7 °C × 1.8 + 32 = 98.06 °F.
    EXPECT_EQ(readings[12]["value"], "98.06") << "Fahrenheit, as the settings say";
    EXPECT_EQ(drawn(".ttc-unit")[0]["text"], "°F");
    EXPECT_EQ(drawn(".ttc-curve").size(), 1u);

    json coverline = drawn(".ttc-coverline"), ovulation = drawn(".ttc-ovulation");
    ASSERT_EQ(coverline.size(), 1u);
    EXPECT_EQ(coverline[0]["style"], "solid");
    // The stored coverline of 36.4 °C is 36.4 × 1.8 + 32 = 97.52 °F. The Celsius attribute keeps
    // the unconverted value, so the checks here cover the conversion as well as its source.
    EXPECT_EQ(coverline[0]["value"], "97.52");
    EXPECT_EQ(coverline[0]["celsius"], "36.40");
    ASSERT_EQ(ovulation.size(), 1u);
    EXPECT_EQ(ovulation[0]["style"], "solid");
    EXPECT_EQ(ovulation[0]["day"], 20240112);
    json cycleDay12 = drawn(".ttc-cycle-day[data-day='20240112']");
    ASSERT_EQ(cycleDay12.size(), 1u);
    EXPECT_EQ(cycleDay12[0]["text"], "12");
    // The label is a text with an x and the crosshair a line with an x1. kDrawn folds x, cx and x1
    // into one member, which makes the two positions comparable.
    EXPECT_DOUBLE_EQ(cycleDay12[0]["x"].get<double>(), ovulation[0]["x"].get<double>()) << "on CD 12";

    // Period days 1-5 and the fertile days around 12 Jan (7-13) as the calendar marks them.
    json marks = drawn(".ttc-day-mark");
    std::vector<std::pair<int, std::string>> days;
    // The remainder by 100 leaves the day of the month, 20240112 giving 12. That is enough to tell
    // the days apart because the marks expected here lie in January.
    for (const json& m : marks) days.emplace_back(m["day"].get<int>() % 100, m["mark"].get<std::string>());
    std::vector<std::pair<int, std::string>> expected;
    for (int d = 1; d <= 5; ++d) expected.emplace_back(d, "period");
    // With ovulation on the 12th the fertile days run from five days before it to one day after:
    // 12 - 5 = 7 and 12 + 1 = 13.
    for (int d = 7; d <= 13; ++d) expected.emplace_back(d, "fertile");
    EXPECT_EQ(days, expected);

    // The rows: intimacy, the switched-on methods, the pregnancy test.
    std::vector<std::string> rows;
    for (const json& label : drawn(".ttc-row-label")) rows.push_back(label["row"]);
    // The order is the order from top to bottom in the chart, and methods that are switched off
    // have no row. The end of this test switches one on and expects it just before "preg".
    EXPECT_EQ(rows, (std::vector<std::string>{"date", "cd", "sex", "cm", "opk", "preg"}));
    struct Sign {
        const char* row;
        int day;
        const char* value;
    } signs[] = {{"cm", 20240111, "E"}, {"opk", 20240112, "+"}, {"preg", 20240115, "-"}};
    // The three signs come row by row, in the order of the table above. Intimacy is not among
    // them: it is drawn as a mark of its own class and checked separately below.
    json drawnSigns = drawn(".ttc-sign");
    ASSERT_EQ(drawnSigns.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(drawnSigns[i]["row"], signs[i].row);
        EXPECT_EQ(drawnSigns[i]["day"], signs[i].day);
        EXPECT_EQ(drawnSigns[i]["value"], signs[i].value);
    }
    json sex = drawn(".ttc-mark");
    ASSERT_EQ(sex.size(), 1u);
    EXPECT_EQ(sex[0]["mark"], "sex");
    EXPECT_EQ(sex[0]["day"], 20240111);

    // What is on screen is the drawn height.
    EXPECT_EQ(evaluate("document.querySelector('#chart svg').getBoundingClientRect().height"), height);
    const fs::path shots = shotsFolder(folder_.path());
    fs::create_directories(shots);
    EXPECT_TRUE(gfx::snapshotScreen(shots / "ttc-chart-page.png", 2));

    // The pictures: pages of one height whose widths add up to the chart's.
    const std::string count = evaluate(MNTtcService::sharedService().getChartImagesCountFunctionCall());
    // atoi gives 0 for text that is no number, so a bad answer fails here instead of skipping the
    // loop over the pictures unnoticed.
    ASSERT_GE(std::atoi(count.c_str()), 1);
    double width = 0;
    for (int i = 0; i < std::atoi(count.c_str()); ++i) {
        const std::string address = evaluate(MNTtcService::sharedService().getChartImageFunctionCallForPage(i));
        ASSERT_EQ(address.rfind("data:image/png", 0), 0u) << address.substr(0, 40);
        // The encoded picture follows the first comma of a data address, as in
        // "data:image/png;base64,...".
        auto bytes = encoding::base64Decode(address.substr(address.find(',') + 1));
        ASSERT_TRUE(bytes);
        auto picture = gfx::Image::fromPNGData(*bytes);
        ASSERT_TRUE(picture);
        // At scale 1 one pixel of the picture stands for one unit of the chart, so the pixel sizes
        // can be compared directly with the chart's height and width.
        EXPECT_EQ(picture->scale(), 1);
        EXPECT_EQ(picture->pixelHeight(), static_cast<int>(height));
        width += picture->pixelWidth();
        if (i == 0) picture->writePNG(shots / "ttc-chart-picture.png");
    }
    // The sum has to match exactly: pages that overlapped would add up to more than the chart, and
    // pages that left a strip out to less.
    EXPECT_EQ(width, evaluate("document.querySelector('#chart svg').getBoundingClientRect().width").get<double>());
    // A page number past the last one answers an empty text instead of failing.
    EXPECT_EQ(evaluate(MNTtcService::sharedService().getChartImageFunctionCallForPage(7)), "");

    // The fertility monitor gets its row once it is switched on.
    foundation::UserDefaults::standard().setBool("FMTTCMethodKey", true);
    // The call is built again after the setting has changed, because the page learns of settings
    // from the call it is given.
    load(callForFirstCycle());
    rows.clear();
    for (const json& label : drawn(".ttc-row-label")) rows.push_back(label["row"]);
    EXPECT_EQ(rows, (std::vector<std::string>{"date", "cd", "sex", "cm", "opk", "fm", "preg"}));
}

// A crosshair moved by the user must outlive the computed rows. The test moves it, switches TTC
// mode off and on so that the rows are computed again, and then checks both the stored row and the
// drawing.
TEST_F(TtcChartPageTest, MovedCrosshairsStayThroughAFullRecomputation) {
    fixtureWithComputedRows();
    auto updater = MNTtcService::sharedService().activeUpdater();
    ASSERT_TRUE(updater);
    // The arguments are the new ovulation day, the new coverline in °C and the cycle's start. They
    // differ from the computed values, 12 January and 36.4, so the checks below can tell which of
    // the two was kept.
    updater->moveOvulationTo(20240113, 36.5f, 20240101);
    // The move has to be finished before TTC mode is switched off, or the recomputation could run
    // without it.
    ASSERT_TRUE(waitForOutsideWork());
    MNTtcService::sharedService().disableTTC();
    runLoop();
    ASSERT_TRUE(MNTtcService::sharedService().enableTTC());
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(MNOvulation::ovulationWithCycle(20240101)->ovTempManual(), 20240113);

    openPage();
    ASSERT_GT(load(callForFirstCycle()), 0);
    json ovulation = drawn(".ttc-ovulation"), coverline = drawn(".ttc-coverline");
    ASSERT_EQ(ovulation.size(), 1u);
    // The style "moved" takes the place of "solid", and a single line of each kind is expected:
    // the computed crosshairs are not drawn beside the moved ones.
    EXPECT_EQ(ovulation[0]["style"], "moved");
    EXPECT_EQ(ovulation[0]["day"], 20240113);
    ASSERT_EQ(coverline.size(), 1u);
    EXPECT_EQ(coverline[0]["style"], "moved");
    EXPECT_EQ(coverline[0]["celsius"], "36.50");
}

// Documents made by hand: one cycle of 1 Jan (the next on 29 Jan), readings in °C.
json document(const json& notes, const json& ovulations, const json& settings = json::object()) {
    json s = {{"TempUnitKey", "0"}, {"PeriodDaysKey", "5"}, {"CMTTCMethodKey", true}, {"OPKTTCMethodKey", true}};
    // Members given by the caller replace the defaults of the same name and add the others, so a
    // test names just the settings that matter to it.
    s.update(settings);
    // The starts lie 28 days apart. The third one closes the cycle of 29 January too, so either of
    // the first two cycles can be charted as a finished one.
    return {{"notes", notes},
            {"periods", json::array({{{"yyyymmdd", 20240101}, {"period_type", 0}},
                                     {{"yyyymmdd", 20240129}, {"period_type", 0}},
                                     {{"yyyymmdd", 20240226}, {"period_type", 0}}})},
            {"settings", s},
            {"symptoms", json::array()},
            {"moods", json::array()},
            {"pills", json::array()},
            {"ovulations", ovulations}};
}

// Readings on days 1.. of the cycle starting on `start` (0 leaves a day without one).
json readings(const std::vector<double>& values, int start = 20240101) {
    // A left-out value still takes up its place: {36.4, 0, 36.5} gives notes for days 1 and 3.
    // Without zeros the index of a note is its cycle day minus one, which tests rely on when they
    // change notes[4] to alter day 5.
    json notes = json::array();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0) notes.push_back({{"yyyymmdd", start + static_cast<int>(i)}, {"temp", values[i]}});
    return notes;
}

json row(int cycle, json members) {
    // Every member starts at 0, which stands for "none", and a case then overrides those it is
    // about.
    json r = {{"cycle", cycle}, {"ov_master", 0}, {"ov_manual", 0}, {"ov_temp", 0}, {"ov_temp_type", 0},
              {"ov_temp_manual", 0}, {"ov_opk", 0}, {"ov_fm", 0}, {"ov_ferning", 0}, {"ov_watch", 0},
              {"ov_temp_coverline", 0}, {"ov_temp_manual_coverline", 0}};
    r.update(members);
    return r;
}

std::string call(const json& cycles, const json& doc, const std::string& mode = "continuous") {
    // JSON text is valid JavaScript, so the dumps can stand in the call as literals. A braced list
    // of day keys becomes an array: {20240101} is written as [20240101]. For a comparison the
    // newer cycle is listed first and the mode is "compare".
    return "TTCModule.load_chart(" + cycles.dump() + ", " + doc.dump() + ", " +
           json({{"platform", "ios"}, {"kind", "ttc"}, {"mode", mode}, {"start_chart_on", 0}, {"fixed_height", false}}).dump() + ")";
}

// Twelve low readings that alternate between 36.4 and 36.3, then three raised ones from day 13 on.
// The highest low reading, 36.4, is the coverline the tests expect. The first 14 values alone
// leave the rise one reading short.
const std::vector<double> kShift = {36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.7, 36.8, 36.7};

TEST_F(TtcChartPageTest, CrosshairStylesAndReadingsAsTheRowsAndNotesSay) {
    openPage();
    // One expected crosshair. An ovulation line is compared by its day and a coverline by its
    // value; the other member is left at 0 or empty and is not looked at.
    struct Line {
        std::string style;
        int day;            // vertical line
        std::string value;  // coverline, °C
    };
    struct Case {
        const char* name;
        json doc;
        // An empty optional means that the chart must not have that line at all, not that the line
        // goes unchecked.
        std::optional<Line> ovulation, coverline;
    };
    // Holds a computed crosshair (the 12th, 36.4) as well as a moved one (the 13th, 36.5), so the
    // case shows that the moved values win.
    json moved = row(20240101, {{"ov_master", 20240113}, {"ov_temp", 20240112}, {"ov_temp_type", 1}, {"ov_temp_coverline", 36.4},
                                {"ov_temp_manual", 20240113}, {"ov_temp_manual_coverline", 36.5}});
    // A positive test on the 12th and no temperatures. The row of that case puts ovulation on the
    // 13th, the day after the test, and the line is dotted because no shift confirms it.
    json opkNote = json::array({{{"yyyymmdd", 20240112}, {"ttc_opk", 2}}});
    std::vector<double> rising(kShift.begin(), kShift.begin() + 14);
    const Case cases[] = {
        {"moved crosshairs, and no computed ones", document(readings(kShift), json::array({moved})),
         Line{"moved", 20240113, ""}, Line{"moved", 0, "36.50"}},
        {"a positive test only: a suspected day", document(opkNote, json::array({row(20240101, {{"ov_master", 20240113}, {"ov_opk", 20240113}})})),
         Line{"dotted", 20240113, ""}, std::nullopt},
        {"a rise waiting for its third reading", document(readings(rising), json::array({row(20240101, json::object())})),
         std::nullopt, Line{"dotted", 0, "36.40"}},
        {"a recorded ovulation without a shift", document(readings({36.5, 36.4}), json::array({row(20240101, {{"ov_master", 20240110}, {"ov_manual", 20240110}})})),
         Line{"solid", 20240110, ""}, std::nullopt},
        {"a row of another cycle counts for nothing", document(readings(kShift), json::array({row(20240129, {{"ov_master", 20240210}, {"ov_manual", 20240210}})})),
         std::nullopt, std::nullopt},
    };
    // The cases share one page, so the counts also show that a load clears the lines of the case
    // before: the second case expects no coverline right after one was drawn. In the last case the
    // readings do shift, yet neither line is expected because the only row belongs to another
    // cycle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(load(call({20240101}, c.doc)), 0);
        json ovulation = drawn(".ttc-ovulation"), coverline = drawn(".ttc-coverline");
        ASSERT_EQ(ovulation.size(), c.ovulation ? 1u : 0u);
        if (c.ovulation) {
            EXPECT_EQ(ovulation[0]["style"], c.ovulation->style);
            EXPECT_EQ(ovulation[0]["day"], c.ovulation->day);
        }
        ASSERT_EQ(coverline.size(), c.coverline ? 1u : 0u);
        if (c.coverline) {
            EXPECT_EQ(coverline[0]["style"], c.coverline->style);
            EXPECT_EQ(coverline[0]["celsius"], c.coverline->value);
        }
    }

    // No readings: no curve, but a chart with its rows.
    EXPECT_GT(load(call({20240101}, document(json::array(), json::array()))), 0);
    EXPECT_TRUE(drawn(".ttc-curve").empty());
    EXPECT_TRUE(drawn(".ttc-reading").empty());
    EXPECT_EQ(drawn(".ttc-row-label[data-row='preg']").size(), 1u);

    // A disregarded reading stands apart, off the line.
    json notes = readings(kShift);
    // The fifth note is 5 January. Of the 15 readings it leaves the curve and the ordinary dots,
    // which is why 14 are expected below.
    notes[4]["temp"] = 37.5;
    notes[4]["temp_disregarded"] = 1;
    ASSERT_GT(load(call({20240101}, document(notes, json::array()))), 0);
    json apart = drawn(".ttc-disregarded");
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0]["day"], 20240105);
    EXPECT_EQ(apart[0]["celsius"], "37.50");
    EXPECT_EQ(drawn(".ttc-reading").size(), 14u);
    // The points read "x,y x,y ...", so the text is split at the spaces and the part before each
    // comma is taken as a number. If none of them has the x of day 5, the curve goes straight from
    // day 4 to day 6.
    json xs = evaluate("document.querySelector('.ttc-curve').getAttribute('points').split(' ').map(function (p) { return +p.split(',')[0]; })");
    ASSERT_EQ(xs.size(), 14u);
    for (const json& x : xs) EXPECT_NE(x.get<double>(), apart[0]["x"].get<double>()) << "the curve passes day 5";

    // Nothing to draw without a cycle.
    EXPECT_EQ(load(call(json::array(), document(notes, json::array()))), 0);
    EXPECT_EQ(evaluate(MNTtcService::sharedService().getChartImagesCountFunctionCall()), "0");
}

// The day key `days` days after `key`.
int dayAfter(int key, int days) {
    using namespace std::chrono;
    // The key is taken apart as 20240129 → 2024, 1, 29, and the sum is made on real days, so it
    // crosses months and leap years: 28 days later is 20240226. A negative count goes back: 90
    // days before 20240101 is 20231003. Month and day convert only to unsigned, hence the double
    // casts.
    const year_month_day ymd = sys_days(year(key / 10000) / month(key / 100 % 100) / day(key % 100)) + std::chrono::days(days);
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// Pairs of texts of the page's chart whose boxes, as the engine laid them out, overlap.
const char* const kOverlaps = R"js((function () {
  var texts = Array.prototype.slice.call(document.querySelectorAll('#chart svg text')).filter(function (t) {
    return t.textContent !== ''; });
  var boxes = texts.map(function (t) { var r = t.getBoundingClientRect();
    return { what: (t.getAttribute('class') || '') + ' "' + t.textContent + '"', l: r.left, r: r.right, t: r.top, b: r.bottom }; });
  var found = [];
  for (var i = 0; i < boxes.length; i++)
    for (var j = i + 1; j < boxes.length; j++) {
      var a = boxes[i], b = boxes[j];
      var w = Math.min(a.r, b.r) - Math.max(a.l, b.l), h = Math.min(a.b, b.b) - Math.max(a.t, b.t);
      if (w > 0.25 && h > 0.25) found.push(a.what + ' at ' + a.l.toFixed(1) + ',' + a.t.toFixed(1) + ' and ' + b.what + ' at ' +
                                          b.l.toFixed(1) + ',' + b.t.toFixed(1));
    }
  return { texts: boxes.length, overlaps: found.slice(0, 6), count: found.length };
})())js";

// Lays out charts of growing length with all the rows filled and lets the engine itself measure
// the texts. Besides the overlaps it checks how the chart avoids them: by thinning the dates, not
// by dropping signs.
TEST_F(TtcChartPageTest, NoTwoTextsOverlapAtAnyCycleLength) {
    openPage();
    // Every row switched on and each day's widest codes, with a reading every day.
    json settings = {{"TempUnitKey", "0"}, {"PeriodDaysKey", "5"}};
    for (const char* key : {"CMTTCMethodKey", "OPKTTCMethodKey", "FMTTCMethodKey", "FernTTCMethodKey", "OVWTTCMethodKey",
                            "COTTCMethodKey", "AITTCMethodKey", "IUITTCMethodKey", "IVTTCMethodKey"})
        settings[key] = true;
    // The temperatures go round from 36.3 to 36.7 in steps of 0.1, and no day is left out, so the
    // number of readings drawn must equal the number of days.
    auto cycleNotes = [](int start, int days) {
        json notes = json::array();
        for (int i = 0; i < days; ++i)
            notes.push_back({{"yyyymmdd", dayAfter(start, i)}, {"temp", 36.3 + 0.1 * (i % 5)}, {"cm", 4}, {"ttc_opk", 2},
                             {"ttc_fm", 2}, {"ttc_ferning", 2}, {"ttc_ovw", 2}, {"co_position", 2}, {"co_texture", 2},
                             {"co_opening", 3}, {"intimate", 1}, {"ttc_artiinsem", 1}, {"ttc_intrainsem", 1},
                             {"ttc_vitro", 1}, {"pregnancy_test", 2}});
        return notes;
    };
    // Unlike document(), this puts in just the given starts as periods. With no later start the
    // newest cycle stays open and its length is that of its notes.
    auto doc = [&](const json& notes, const json& starts) {
        json periods = json::array();
        for (const json& s : starts) periods.push_back({{"yyyymmdd", s}, {"period_type", 0}});
        return json{{"notes", notes}, {"periods", periods}, {"settings", settings}, {"symptoms", json::array()},
                    {"moods", json::array()}, {"pills", json::array()}, {"ovulations", json::array()}};
    };
    struct Case {
        int days;       // of the newest cycle, which runs to its last note
        int olderDays;  // > 0: compared with the cycle before it, this long
    };
    const Case cases[] = {{21, 0}, {45, 0}, {70, 0}, {113, 0}, {200, 0}, {113, 90}};
    const fs::path shots = shotsFolder(folder_.path());
    fs::create_directories(shots);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.days) + (c.olderDays ? " compared with " + std::to_string(c.olderDays) : "") + " days";
        SCOPED_TRACE(name);
        const int start = 20240101;
        json notes = cycleNotes(start, c.days);
        std::string loadCall = call({start}, doc(notes, {start}));
        if (c.olderDays) {
            const int older = dayAfter(start, -c.olderDays);
            // The older cycle ends the day before the newer one starts, so the two share no day.
            // Its notes come after the newer ones, out of date order.
            for (const json& n : cycleNotes(older, c.olderDays)) notes.push_back(n);
            loadCall = call({start, older}, doc(notes, {older, start}), "compare");
        }
        ASSERT_GT(load(loadCall), 0);
        // Both cycles count here: 113 days compared with 90 must give 203 readings.
        ASSERT_EQ(drawn(".ttc-reading").size(), static_cast<std::size_t>(c.days + c.olderDays)) << "one cycle block per cycle";
        // A pair counts when its boxes overlap by more than 0.25 in both directions, so texts that
        // just touch pass. The list in the message stops at six pairs, while the count has them
        // all.
        json result = evaluate(kOverlaps);
        EXPECT_EQ(result["count"], 0) << result["overlaps"].dump(1);
        // Thinned, but still read along the whole cycle: the first day and at least one in ten.
        json dates = drawn(".ttc-date[data-cycle='" + std::to_string(start) + "']");
        ASSERT_FALSE(dates.empty());
        EXPECT_EQ(dates[0]["day"], start);
        // Multiplying avoids a rounded division: 113 days need at least 12 dates, since 11 × 10 is
        // below 113.
        EXPECT_GE(dates.size() * 10, static_cast<std::size_t>(c.days));
        // Dates and cycle days are thinned together, so a date that is shown has its cycle day
        // with it.
        EXPECT_EQ(drawn(".ttc-cycle-day[data-cycle='" + std::to_string(start) + "']").size(), dates.size());
        if (c.days <= 21) {
            EXPECT_EQ(dates.size(), static_cast<std::size_t>(c.days)) << "a short cycle names every day";
        }
        // Every sign of every day is still drawn.
        EXPECT_EQ(drawn(".ttc-sign[data-cycle='" + std::to_string(start) + "']").size(), static_cast<std::size_t>(c.days * 9));
        if (c.days == 113 && !c.olderDays) {
            EXPECT_TRUE(gfx::snapshotScreen(shots / "ttc-chart-113-days.png", 2));
        }
    }
}

// A disregarded reading far outside the others must not stretch the axis. The chart is drawn once
// without such a reading, and then each case is held against that first drawing.
TEST_F(TtcChartPageTest, ADisregardedReadingKeepsTheCurvesScale) {
    openPage();
    // The axis and the curve as drawn, to compare.
    const char* const axis = "Array.prototype.map.call(document.querySelectorAll('.ttc-tick'), function (t) {"
                             " return t.textContent + '@' + t.getAttribute('y'); }).join(' ')";
    ASSERT_GT(load(call({20240101}, document(readings(kShift), json::array()))), 0);
    // Joins the text and the height of each tick into one string, so a change of either a label or
    // a position shows as a difference.
    const json ticks = evaluate(axis);
    const json curve = drawn(".ttc-curve");
    ASSERT_EQ(curve.size(), 1u);
    struct Case {
        const char* name;
        double celsius;
    };
    for (const Case& c : {Case{"a high one", 38.4}, Case{"a low one", 35.1}}) {
        SCOPED_TRACE(c.name);
        json notes = readings(kShift);
        // The reading is added on 16 January, the day after the last one in kShift, so the
        // readings that make up the curve are the same as in the first drawing.
        notes.push_back({{"yyyymmdd", 20240116}, {"temp", c.celsius}, {"temp_disregarded", 1}});
        ASSERT_GT(load(call({20240101}, document(notes, json::array()))), 0);
        EXPECT_EQ(evaluate(axis), ticks) << "the axis of the readings taken into account";
        EXPECT_EQ(drawn(".ttc-curve"), curve);
        // Still drawn, at the plot's edge toward its value.
        json apart = drawn(".ttc-disregarded");
        ASSERT_EQ(apart.size(), 1u);
        EXPECT_EQ(apart[0]["celsius"], c.celsius > 37 ? "38.40" : "35.10");
        // The plot's top and bottom: those of a period day's band.
        json plot = evaluate("(function (r) { return [+r.getAttribute('y'), +r.getAttribute('y') + +r.getAttribute('height')]; })"
                             "(document.querySelector('.ttc-day-mark'))");
        ASSERT_EQ(plot.size(), 2u);
        // In an SVG y grows downwards, so the top is the smaller number. The high reading must lie
        // within 1 of it and the low one within 1 of the bottom, whatever their real distance from
        // the scale.
        const double top = plot[0].get<double>(), bottom = plot[1].get<double>();
        const double y = apart[0]["y"].get<double>();
        EXPECT_GE(y, top);
        EXPECT_LE(y, bottom);
        EXPECT_TRUE(c.celsius > 37 ? y < top + 1 : y > bottom - 1) << y;
    }
    const fs::path shots = shotsFolder(folder_.path());
    fs::create_directories(shots);
    json notes = readings(kShift);
    notes[4]["temp"] = 38.4;
    notes[4]["temp_disregarded"] = 1;
    ASSERT_GT(load(call({20240101}, document(notes, json::array()))), 0);
    EXPECT_TRUE(gfx::snapshotScreen(shots / "ttc-chart-disregarded.png", 2));
}

// A long cycle keeps its signs and hearts readable: below a day's least width the chart is drawn
// wider than the screen and scrolls sideways under a finger, its labels staying at the left.
TEST_F(TtcChartPageTest, LongCyclesStayReadableAndScrollSideways) {
    openPage();
    page->setScrollEnabled(false); // as the chart screen has it: the page takes the finger
    json settings = {{"TempUnitKey", "0"}, {"PeriodDaysKey", "5"}, {"OVWTTCMethodKey", true}, {"CMTTCMethodKey", true}};
    // A day carries two signs, "cm" and "ttc_ovw", and one heart. The counts below follow from
    // that: 28 days give 56 signs and 28 hearts, and 45 days compared with 113 give 316 and 158.
    auto notesOf = [](int start, int days) {
        json notes = json::array();
        for (int i = 0; i < days; ++i)
            notes.push_back({{"yyyymmdd", dayAfter(start, i)}, {"temp", 36.3 + 0.1 * (i % 5)}, {"cm", 4}, {"ttc_ovw", 2},
                             {"intimate", 1}});
        return notes;
    };
    auto doc = [&](const json& notes, const json& starts) {
        json periods = json::array();
        for (const json& s : starts) periods.push_back({{"yyyymmdd", s}, {"period_type", 0}});
        return json{{"notes", notes}, {"periods", periods}, {"settings", settings}, {"symptoms", json::array()},
                    {"moods", json::array()}, {"pills", json::array()}, {"ovulations", json::array()}};
    };
    // Reads sizes in the chart's own units: letters from their font-size, hearts from their box.
    // The smallest of each is reported, so one unreadable sign is enough to fail. The chart's
    // width against the window's tells whether there is anything to scroll.
    const char* const sizes = R"js((function () {
      var signs = Array.prototype.map.call(document.querySelectorAll('#chart svg .ttc-sign'), function (t) { return +t.getAttribute('font-size'); });
      var hearts = Array.prototype.map.call(document.querySelectorAll('#chart svg .ttc-mark'), function (p) { return p.getBBox().width; });
      var svg = document.querySelector('#chart svg');
      return { sign: Math.min.apply(null, signs), heart: Math.min.apply(null, hearts), signs: signs.length, hearts: hearts.length,
               width: +svg.getAttribute('width'), view: window.innerWidth };
    })())js";
    struct Case {
        int days;
        int olderDays;  // > 0: compared with the cycle before it, this long
        bool scrolls;
    };
    const Case cases[] = {{28, 0, false}, {113, 0, true}, {45, 113, true}};
    const int start = 20240101;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.days) + " days" + (c.olderDays ? " compared with " + std::to_string(c.olderDays) : ""));
        json notes = notesOf(start, c.days);
        std::string loadCall = call({start}, doc(notes, {start}));
        if (c.olderDays) {
            const int older = dayAfter(start, -c.olderDays);
            for (const json& n : notesOf(older, c.olderDays)) notes.push_back(n);
            loadCall = call({start, older}, doc(notes, {older, start}), "compare");
        }
        ASSERT_GT(load(loadCall), 0);
        json drawnSizes = evaluate(sizes);
        EXPECT_EQ(drawnSizes["signs"], (c.days + c.olderDays) * 2);
        EXPECT_EQ(drawnSizes["hearts"], c.days + c.olderDays);
        EXPECT_GE(drawnSizes["sign"].get<double>(), 6) << "the smallest sign letter";
        EXPECT_GE(drawnSizes["heart"].get<double>(), 7) << "the narrowest heart";
        EXPECT_EQ(drawnSizes["width"].get<double>() > drawnSizes["view"].get<double>(), c.scrolls) << drawnSizes.dump();
        json atStart = evaluate("chart.scrollLeft()");
        if (!c.scrolls) {
            EXPECT_EQ(atStart, 0);
            continue;
        }
        // An open cycle opens at its newest days, a comparison at the cycles' starts.
        const double widest = drawnSizes["width"].get<double>() - drawnSizes["view"].get<double>();
        EXPECT_NEAR(atStart.get<double>(), c.olderDays ? 0 : widest, 1);
        // The drag has to go where there is room: from the newest days the finger moves right to
        // bring back earlier ones, from the start it moves left. The offset changes by the
        // opposite of the finger's way, so a drag of 150 takes it 150 lower.
        const double dx = c.olderDays ? -150 : 150;
        ASSERT_TRUE(driver.drag("chart", dx, 0));
        EXPECT_NEAR(evaluate("chart.scrollLeft()").get<double>(), atStart.get<double>() - dx, 2) << "the days follow the finger";
        // The row labels stay where they were, over the days scrolled under them.
        json label = evaluate("(function () { var e = document.querySelector('#chart-axis svg'); if (!e) return null;"
                              " var t = Array.prototype.filter.call(e.querySelectorAll('text'), function (t) { return t.textContent === 'CM'; })[0];"
                              " return t ? t.getBoundingClientRect().left : null; })()");
        ASSERT_TRUE(label.is_number()) << "no labels kept at the left";
        EXPECT_LT(label.get<double>(), 10);
    }
}

// A cycle too long for the view opens on whole days, so no date or cycle day is cut by the axis
// that stays at the left: an open one at its newest days, a closed one where its temperatures
// shift, else at its start; an arrow at each side where more days lie says that it scrolls.
TEST_F(TtcChartPageTest, ALongCycleOpensOnWholeDaysWhereItShiftsAndShowsThatItScrolls) {
    openPage();
    page->setScrollEnabled(false);
    const int start = 20231101;
    // Cycle days count from 1, hence i + 1. From shiftDay on the readings are 36.8, before it 36.3
    // or 36.35; a shiftDay beyond the last day gives a cycle without a shift.
    auto notesOf = [&](int days, int shiftDay) {
        json notes = json::array();
        for (int i = 0; i < days; ++i)
            notes.push_back({{"yyyymmdd", dayAfter(start, i)}, {"temp", i + 1 >= shiftDay ? 36.8 : 36.3 + 0.05 * (i % 2)}});
        return notes;
    };
    auto doc = [&](const json& notes, const json& starts, const json& ovulations) {
        json periods = json::array();
        for (const json& s : starts) periods.push_back({{"yyyymmdd", s}, {"period_type", 0}});
        return json{{"notes", notes}, {"periods", periods}, {"settings", {{"TempUnitKey", "0"}, {"PeriodDaysKey", "5"}}},
                    {"symptoms", json::array()}, {"moods", json::array()}, {"pills", json::array()}, {"ovulations", ovulations}};
    };
    // The edge is the right side of the fixed axis, less 1 for rounding. A label is cut when it
    // lies on both sides of that edge; one hidden wholly beneath the axis is not. The first day
    // shown is the first label that starts at or right of the edge. Whether an arrow is shown is
    // judged by its computed style, since it may be in the page but hidden.
    const char* const seen = R"js((function () {
      var strip = document.querySelector('#chart-axis svg');
      var edge = strip ? strip.getBoundingClientRect().right - 1 : 0, view = window.innerWidth;
      var cut = Array.prototype.filter.call(document.querySelectorAll('#chart svg .ttc-date, #chart svg .ttc-cycle-day'),
        function (t) { var r = t.getBoundingClientRect(); return r.right > edge && r.left < edge - 0.5; });
      var firstShown = Array.prototype.filter.call(document.querySelectorAll('#chart svg .ttc-cycle-day'),
        function (t) { return t.getBoundingClientRect().left >= edge - 0.5; })[0];
      var line = document.querySelector('#chart svg .ttc-ovulation');
      var x = line ? line.getBoundingClientRect().left : -1;
      function shown(id) { var e = document.getElementById(id); return !!e && getComputedStyle(e).display !== 'none'; }
      return { cut: cut.map(function (t) { return t.textContent; }), first: firstShown ? +firstShown.textContent : 0,
               ovulationSeen: x > edge && x < view, before: shown('chart-more-before'), after: shown('chart-more-after') };
    })())js";
    struct Case {
        const char* what;
        int days;
        bool open;
        int ovulationDay; // 0: none stored
        int firstShown;   // the first cycle day shown whole; 0: any
        bool ovulationSeen, before, after;
    };
    const Case cases[] = {
        {"an open cycle", 80, true, 0, 0, false, true, false},
        {"a closed cycle, ovulation on day 31", 45, false, 31, 17, true, true, true},
        {"a closed cycle without a shift", 45, false, 0, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For an open cycle today is its last noted day: 80 days from 1 November 2023 end on 19
        // January 2024. A closed one is seen from 1 March, after the next period has begun on 16
        // December.
        evaluate("TTCModule.set_today(" + std::to_string(c.open ? dayAfter(start, c.days - 1) : 20240301) + ")");
        json starts = c.open ? json::array({start}) : json::array({start, dayAfter(start, c.days)});
        json ovulations = json::array();
        if (c.ovulationDay)
            ovulations.push_back({{"cycle", start}, {"ov_master", dayAfter(start, c.ovulationDay - 1)},
                                  {"ov_manual", dayAfter(start, c.ovulationDay - 1)}});
        // The temperatures rise on the day after the ovulation, on day 32 for an ovulation on day
        // 31. The value 999 lies past the end of the notes and so stands for no shift.
        ASSERT_GT(load(call({start}, doc(notesOf(c.days, c.ovulationDay ? c.ovulationDay + 1 : 999), starts, ovulations))), 0);
        json got = evaluate(seen);
        EXPECT_EQ(got["cut"], json::array()) << "labels cut by the axis";
        if (c.firstShown) {
            EXPECT_EQ(got["first"], c.firstShown);
        }
        EXPECT_EQ(got["ovulationSeen"], c.ovulationSeen);
        EXPECT_EQ(got["before"], c.before);
        EXPECT_EQ(got["after"], c.after);
    }
}

// A long cycle comes to rest on whole days however it is moved: dragged by a finger, turned by
// a sideways or an upright wheel. No date or cycle day is cut by the axis at the left, and the
// right edge of the view falls between two days, never across one.
TEST_F(TtcChartPageTest, ALongCycleComesToRestOnWholeDaysWhateverMovesIt) {
    openPage();
    page->setScrollEnabled(false);
    // The cycle is closed by a period 100 days on, 9 February 2024, and its readings never shift.
    // Such a cycle opens at its first day, which is why the moves below start from offset 0.
    const int start = 20231101, days = 100;
    json notes = json::array();
    for (int i = 0; i < days; ++i) notes.push_back({{"yyyymmdd", dayAfter(start, i)}, {"temp", 36.3 + 0.05 * (i % 3)}});
    json doc = {{"notes", notes},
                {"periods", json::array({{{"yyyymmdd", start}, {"period_type", 0}}, {{"yyyymmdd", dayAfter(start, days)}, {"period_type", 0}}})},
                {"settings", {{"TempUnitKey", "0"}, {"PeriodDaysKey", "5"}}},
                {"symptoms", json::array()}, {"moods", json::array()}, {"pills", json::array()}, {"ovulations", json::array()}};
    evaluate("TTCModule.set_today(20240301)");
    ASSERT_GT(load(call({start}, doc)), 0);
    // The day boundaries in the view, the labels the axis cuts, and where the view's right edge
    // falls among the days.
    const char* const edges = R"js((function () {
      var strip = document.querySelector('#chart-axis svg');
      var edge = strip ? strip.getBoundingClientRect().right - 1 : 0, view = window.innerWidth;
      var lines = Array.prototype.filter.call(document.querySelectorAll('#chart svg line'), function (l) {
        return l.getAttribute('x1') === l.getAttribute('x2') && +l.getAttribute('y2') - +l.getAttribute('y1') > 150; });
      var bounds = lines.map(function (l) { var r = l.getBoundingClientRect(); return r.left + r.width / 2; })
                        .sort(function (a, b) { return a - b; })
                        .filter(function (b, i, all) { return i === 0 || b - all[i - 1] > 1; });
      var last = bounds[bounds.length - 1];
      function nearest(x) { return Math.min.apply(null, bounds.map(function (b) { return Math.abs(b - x); })); }
      var cut = Array.prototype.filter.call(document.querySelectorAll('#chart svg .ttc-date, #chart svg .ttc-cycle-day'),
        function (t) { var r = t.getBoundingClientRect(); return r.right > edge && r.left < edge - 0.5; });
      return { at: chart.scrollLeft(), day: bounds[1] - bounds[0], left: nearest(edge), right: last < view ? 0 : nearest(view),
               cut: cut.map(function (t) { return t.textContent; }) };
    })())js";
    // An event dispatched by a script does not scroll anything by itself, so what moves is the
    // work of the page's own wheel handler. The event bubbles and can be cancelled, as one from a
    // real wheel. The driver then settles, so that the chart is measured at rest.
    auto wheel = [&](double dx, double dy) {
        evaluate("document.getElementById('chart').dispatchEvent(new WheelEvent('wheel', {deltaX: " + std::to_string(dx) +
                 ", deltaY: " + std::to_string(dy) + ", bubbles: true, cancelable: true}))");
        driver.settle();
    };
    // One step of a series. A negative dragX moves the finger left and so brings later days; a
    // zero means that the input is not used.
    struct Move {
        const char* what;
        double dragX, wheelX, wheelY;
        int direction; // of the scroll: +1 towards later days, -1 earlier, 0 none
    };
    const Move moves[] = {
        {"opening", 0, 0, 0, 0},
        {"a drag to the left", -100, 0, 0, +1},
        {"a short drag back", 37, 0, 0, -1},
        {"a sideways wheel", 0, 53, 0, +1},
        {"an upright wheel turned down", 0, 0, 53, +1},
        {"an upright wheel turned up", 0, 0, -53, -1},
        {"a drag past the last day", -5000, 0, 0, +1},
    };
    // Carried from move to move: each one starts where the last came to rest, so the order of the
    // table is part of the test.
    double before = 0;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        if (m.dragX) {
            ASSERT_TRUE(driver.drag("chart", m.dragX, 0));
        }
        if (m.wheelX || m.wheelY) wheel(m.wheelX, m.wheelY);
        json got = evaluate(edges);
        const double at = got["at"].get<double>(), day = got["day"].get<double>();
        EXPECT_EQ(got["cut"], json::array()) << "labels cut by the axis";
        // Measured to the nearest day boundary, which the script takes from the tall vertical
        // lines of the chart. At the right, 0 is reported when the last boundary is already inside
        // the view, since no day can be cut there.
        EXPECT_LE(got["left"].get<double>(), 0.6) << "a day cut at the axis, at " << at;
        EXPECT_LE(got["right"].get<double>(), 0.6) << "a day cut at the right edge, at " << at;
        if (m.direction) {
            EXPECT_EQ(at > before, m.direction > 0) << before << " -> " << at;
        }
        // The drag of -5000 is left out here because the chart stops at its last day long before
        // it has followed the finger that far.
        if (m.dragX && m.dragX > -1000) {
            // Coming to rest on the nearest boundary may shift the chart by up to half a day, and
            // 1 more is allowed for rounding. With days 14 wide, a drag of -100 must end between
            // 92 and 108 further on.
            EXPECT_NEAR(at, before - m.dragX, day / 2 + 1) << "the days follow the finger";
        }
        before = at;
    }
}

TEST_F(TtcChartPageTest, TwoComparedCyclesAreBothDrawnInTheirColours) {
    openPage();
    json notes = readings(kShift);
    for (const json& n : readings({36.2, 36.3, 36.2, 36.3, 36.2, 36.3, 36.2, 36.3, 36.6, 36.7}, 20240129)) notes.push_back(n);
    const double single = load(call({20240129}, document(notes, json::array())));
    const double both = load(call({20240129, 20240101}, document(notes, json::array()), "compare"));
    // Two cycles drawn over each other would need about the height of one. The factor stays below
    // 2 so that the two blocks need not be exactly twice as high as a single chart.
    EXPECT_GT(both, single * 1.8) << "stacked";
    struct Expected {
        int cycle;
        std::size_t readings;
        const char* color;
    } expected[] = {{20240129, 10, "#009BDD"}, {20240101, 15, "#FF8000"}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.cycle);
        // Selecting by the cycle attribute keeps the two blocks apart, so a dot drawn in the other
        // cycle's colour or counted to the wrong cycle fails.
        json dots = drawn(".ttc-reading[data-cycle='" + std::to_string(e.cycle) + "']");
        ASSERT_EQ(dots.size(), e.readings);
        for (const json& dot : dots) EXPECT_EQ(dot["fill"], e.color);
        json curve = drawn(".ttc-curve[data-cycle='" + std::to_string(e.cycle) + "']");
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_EQ(curve[0]["stroke"], e.color);
        json title = drawn(".ttc-title[data-cycle='" + std::to_string(e.cycle) + "']");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0]["fill"], e.color);
    }
    // The titles come in document order and a smaller y is higher up, so the cycle listed first in
    // the call must stand on top.
    EXPECT_LT(drawn(".ttc-title")[0]["y"].get<double>(), drawn(".ttc-title")[1]["y"].get<double>()) << "the newer first";
}

} // namespace
