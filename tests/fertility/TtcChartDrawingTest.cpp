// The chart page's drawing without a document, in the hidden page: which days a load call
// covers, where the picture starts, and the period bands.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/web/HiddenWebView.h"
#include "tests/support/TestEnvironment.h"

using json = nlohmann::json;

namespace {

// Drives the chart page's script from C++. SetUp loads the page, and prepare() hands it cycles and
// options over one fixed document and reads back a small JSON summary of the result. The today
// passed in is the constant 20150410, so the expected days do not move with the real date.
class TtcChartDrawingTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        page_.loadRequest(web::URLRequest{web::fileURLForPath(foundation::Folders::resources() / "ttc" / "ttc_chart.html")});
        runLoop();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a page whose script did
        // not load fails here and not inside prepare().
        ASSERT_EQ(page_.evaluate("typeof TTCChart.prepare"), "function");
    }
    json prepare(const json& cycles, const json& options) {
        // Starts on February 1, March 1 and March 29, 2015, with one recorded end on March 3. The
        // expected days and bands below follow from these.
        const json doc = {{"notes", json::array()},
                          {"periods", json::array({{{"period_type", 0}, {"yyyymmdd", 20150201}},
                                                   {{"period_type", 0}, {"yyyymmdd", 20150301}},
                                                   {{"period_type", 1}, {"yyyymmdd", 20150303}},
                                                   {{"period_type", 0}, {"yyyymmdd", 20150329}}})},
                          {"settings", {{"PeriodDaysKey", "5"}}}};
        // The same width, 375, goes to initialLeft and visibleDays, so that left plus visible can
        // be compared with the number of days.
        const std::string script = "(function(){var m = TTCChart.prepare(" + cycles.dump() + ", " + doc.dump() + ", " +
                                   options.dump() + ", 20150410); return JSON.stringify({first: m.days[0].key,"
                                   " last: m.days[m.days.length - 1].key, left: TTCChart.initialLeft(m, 375), bands: m.bands,"
                                   " visible: TTCChart.visibleDays(375), count: m.days.length});})()";
        return json::parse(page_.evaluate(script));
    }
    web::HiddenWebView page_;
};

TEST_F(TtcChartDrawingTest, LoadCallsCoverTheirCyclesUpToTodayAndStartWhereAsked) {
    // February 2015 has 28 days, so March 1 is index 28 on a chart that starts on February 1.
    // Sixty days before April 10 is February 9, and the start on March 29 ends the older cycle on
    // March 28.
    struct Case {
        const char* name;
        json cycles;
        json options;
        int first, last;
        double left; // -1: the newest day at the right edge
    } cases[] = {
        {"the newest two", {20150301, 20150329}, {{"kind", "weight"}, {"max_date_today", true}}, 20150301, 20150410, -1},
        {"older cycles end before the next start", {20150201, 20150301}, {{"kind", "temp"}, {"max_date_today", true}}, 20150201, 20150328, -1},
        {"no cycles: the 60 days before today", json::array(), {{"kind", "step"}, {"max_date_today", true}}, 20150209, 20150410, -1},
        {"a start day at the left", {20150201, 20150301, 20150329}, {{"kind", "symptoms"}, {"max_date_today", true}, {"start_chart_on", 20150301}}, 20150201, 20150410, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json got = prepare(c.cycles, c.options);
        EXPECT_EQ(got["first"], c.first);
        EXPECT_EQ(got["last"], c.last);
        if (c.left < 0) {
            // The newest day's right edge meets the plot's.
            EXPECT_NEAR(got["left"].get<double>() + got["visible"].get<double>(), got["count"].get<double>(), 1e-9);
        } else {
            EXPECT_DOUBLE_EQ(got["left"].get<double>(), c.left);
        }
    }
    // Bands: the recorded end, else the period length of the settings.
    json got = prepare({20150301, 20150329}, {{"kind", "weight"}, {"max_date_today", true}});
    // March 1 is index 0 and its end on March 3 is index 2. March 29 is index 28 and has no
    // recorded end, so five days run from 28 to 32.
    EXPECT_EQ(got["bands"], json::parse(R"([{"from":0,"to":2},{"from":28,"to":32}])"));
}

} // namespace
