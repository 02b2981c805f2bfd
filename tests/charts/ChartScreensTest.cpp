// The cycle and mood chart screens over a store, and the home screen's cycle-day strip: which
// bars come from which records, what a person sees on the screen, and the finger dragging the
// bars back.

#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "charts/MNCycleChartViewController.h"
#include "charts/MNCycleDayBarChartView.h"
#include "charts/MoodChartViewController.h"
#include "model/Mood.h"
#include "model/UIFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "online/MNDataShareService.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "model/PeriodLists.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/support/UITest.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using periodtest::Key;

using testsupport::ok;

// Keeps only what a person reads, the caption and the value text, so the cases can be written as
// plain string pairs and compared whole, order included.
std::vector<std::pair<std::string, std::string>> texts(const std::vector<MNBarItem>& items) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& i : items) out.emplace_back(i.label, i.valueString);
    return out;
}

// The parts of a placed bar column.
struct ScreenColumn {
    const ui::View* bar = nullptr;
    const ui::Label* value = nullptr;
    const ui::Label* caption = nullptr;
};
// Labels are told apart by height alone: 20 points is the caption, and another height is the value
// text. Parts that are not found stay null.
ScreenColumn screenColumnParts(const ui::View& column) {
    ScreenColumn c;
    for (auto& v : column.subviews()) {
        if (auto l = dynamic_cast<const ui::Label*>(v.get())) (l->frame().height == 20 ? c.caption : c.value) = l;
        else c.bar = v.get();
    }
    return c;
}

// Compares each channel on its own and leaves alpha out. The default of 0.02 is about 5 steps of
// an 8-bit channel, enough for rounding in a rendered picture.
bool nearScreenColor(const ui::Color& a, const ui::Color& b, double tolerance = 0.02) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance;
}

class ChartScreensTest : public periodtest::PeriodTest {
protected:
    // Takes the screen out of the window while both still exist, since the members are destroyed
    // only after this body. window_ is null in a test that never calls showInNavigation().
    ~ChartScreensTest() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    // Puts the screen at the root of a new navigation controller in a new key window and lets the
    // driver settle, so layout is done on return. The reference stays good only while something
    // holds the screen. For a caller that passes a temporary that is nav_, so the next call, which
    // replaces nav_, ends the earlier reference.
    template <class T>
    T& showInNavigation(std::shared_ptr<T> screen) {
        nav_ = std::make_shared<ui::NavigationController>(screen);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        driver.settle();
        return *screen;
    }
    // The moods column holds mood keys as text, separated by commas when there are several. A
    // failed insert is reported, but ASSERT_TRUE returns only from this helper and the test runs
    // on.
    static void note(DayKey key, const std::string& moods) {
        ASSERT_TRUE(db().executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, moods, symptoms, remark) VALUES (?, ?, '', '')",
                                       {key, moods}));
    }
    // custom=0 picks the built-in mood, which matters once a test has added a custom mood with the
    // same name.
    static std::int64_t moodKey(const std::string& name) {
        ResultSet rs = db().executeQuery("SELECT pk FROM moods WHERE name=? AND custom=0", {name});
        EXPECT_TRUE(rs.next()) << name;
        return rs.longForColumn("pk");
    }
    static std::string id(std::int64_t pk) { return std::to_string(pk); }

    ui::Driver driver;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ChartScreensTest, CycleChartBarsComeFromTheStartsAndPregnancies) {
    defaults().setInteger(PeriodDaysKey, 5); // periods without an end last 6 days
    struct Case {
        const char* what;
        std::vector<std::pair<int, DayKey>> events;
        std::vector<std::pair<std::string, std::string>> cycles, periods;
    };
    // A cycle runs from one start to the next, so the newest start has a period bar but no cycle
    // bar: three starts give two cycles and three periods. 3/1 to 3/29 is 28 days. A period counts
    // both of its ends, so 3/1 to 3/5 is 5 days.
    const Case cases[] = {
        {"no start", {}, {}, {}},
        {"one start", {{Period::PeriodStart, Key(2015, 3, 1)}}, {}, {{"3/1/15", "6"}}},
        {"three starts, the first with an end",
         {{Period::PeriodStart, Key(2015, 3, 1)}, {Period::PeriodEnd, Key(2015, 3, 5)},
          {Period::PeriodStart, Key(2015, 3, 29)}, {Period::PeriodStart, Key(2015, 4, 26)}},
         {{"3/1/15", "28"}, {"3/29/15", "28"}},
         {{"3/1/15", "5"}, {"3/29/15", "6"}, {"4/26/15", "6"}}},
        {"a pregnancy ends a cycle and has no bar",
         {{Period::PeriodStart, Key(2014, 1, 1)}, {Period::PeriodStart, Key(2014, 1, 29)},
          {Period::Pregnancy, Key(2014, 2, 20)}, {Period::PeriodStart, Key(2014, 11, 1)},
          {Period::PeriodStart, Key(2014, 12, 1)}},
         {{"1/1/14", "28"}, {"1/29/14", "Preg"}, {"11/1/14", "30"}},
         {{"1/1/14", "6"}, {"1/29/14", "6"}, {"11/1/14", "6"}, {"12/1/14", "6"}}},
    };
    for (const Case& c : cases) {
        resetData();
        // Written again for each case, after resetData(), so that no case depends on whether the
        // reset keeps the setting.
        defaults().setInteger(PeriodDaysKey, 5);
        for (auto [type, key] : c.events) add(type, key);
        auto& screen = showInNavigation(std::make_shared<MNCycleChartViewController>());
        EXPECT_EQ(screen.title(), "Cycle");
        EXPECT_EQ(texts(screen.cycleLengthBarChartView()->items()), c.cycles) << c.what;
        EXPECT_EQ(texts(screen.periodLengthBarChartView()->items()), c.periods) << c.what;
        EXPECT_EQ(screen.cycleLengthBarChartView()->dataTableView().visibleViews().size(), c.cycles.size()) << c.what;
    }
    // The "Preg" bar of the last case is as tall as the longest cycle.
    auto& screen = *dynamic_cast<MNCycleChartViewController*>(nav_->topViewController());
    MNBarChartView& cycles = *screen.cycleLengthBarChartView();
    // The cycles are 28, "Preg" and 30. The negative item stays out of the range, so 30 is the
    // top, and since 28 and 30 are more than one whole number apart nothing is added to it.
    EXPECT_FLOAT_EQ(cycles.maximumValue(), 30);
    EXPECT_EQ(cycles.columnLayout(-1).bar, cycles.columnLayout(30).bar);
}

TEST_F(ChartScreensTest, CycleChartShowsTheNewestBarsAndADragScrollsBack) {
    // 24 starts give 23 cycle bars and 24 period bars, enough to make both charts wider than the
    // screen so that they have somewhere to scroll.
    for (int i = 0; i < 24; ++i) add(Period::PeriodStart, DayKeyAddingDays(Key(2013, 1, 1), 28 * i));
    auto& screen = showInNavigation(std::make_shared<MNCycleChartViewController>());
    for (MNBarChartView* chart : {screen.cycleLengthBarChartView(), screen.periodLengthBarChartView()}) {
        MNHorizontalTableView& table = chart->dataTableView();
        EXPECT_EQ(table.contentOffset().x, table.maxContentOffset().x);
        EXPECT_GT(table.contentOffset().x, 0);
    }
    MNHorizontalTableView& cycles = screen.cycleLengthBarChartView()->dataTableView();
    const double before = cycles.contentOffset().x;
    // "28" is a cycle length; the period chart below shows none.
    ASSERT_TRUE(ok(driver.drag("28", 200, 0)));
    // Dragging to the right by 200 lowers the offset by exactly 200. The chart starts at its end,
    // so only a drag in this direction brings in further columns.
    EXPECT_EQ(cycles.contentOffset().x, before - 200);
    // The period chart below stays where it was.
    MNHorizontalTableView& periods = screen.periodLengthBarChartView()->dataTableView();
    EXPECT_EQ(periods.contentOffset().x, periods.maxContentOffset().x);
    // The columns now on screen are the older ones.
    EXPECT_LT(cycles.visibleIndexPaths().back().row, static_cast<int>(screen.cycleLengthBarChartView()->items().size()) - 1);
    EXPECT_FALSE(driver.drag("no such bar", 10, 0));
}

TEST_F(ChartScreensTest, CycleChartSnapshotShowsBarsTextsAndGrid) {
    add(Period::PeriodStart, Key(2015, 3, 1));
    add(Period::PeriodEnd, Key(2015, 3, 5));
    add(Period::PeriodStart, Key(2015, 3, 29));
    add(Period::PeriodStart, Key(2015, 4, 26));
    auto& screen = showInNavigation(std::make_shared<MNCycleChartViewController>());
    auto image = gfx::renderScreen();
    const double scale = image->scale();
    // Reads the rendered picture at a point given in a view's own coordinates: the point is
    // converted to the screen and then multiplied by the image scale to reach a pixel.
    auto at = [&](const ui::View& view, ui::Point p) {
        const ui::Point s = view.convert(p, nullptr);
        return image->pixelAt(static_cast<int>(s.x * scale), static_cast<int>(s.y * scale));
    };
    for (MNBarChartView* chart : {screen.cycleLengthBarChartView(), screen.periodLengthBarChartView()}) {
        const auto& columns = chart->dataTableView().visibleViews();
        ASSERT_FALSE(columns.empty());
        const ui::View& first = *columns.front();
        const ScreenColumn parts = screenColumnParts(first);
        ASSERT_TRUE(parts.bar && parts.value && parts.caption);
        const ui::Rect bar = parts.bar->frame();
        // 20 points above the bar's foot and in its middle, away from the value text, which starts
        // near the top of the bar.
        EXPECT_TRUE(nearScreenColor(at(first, {bar.midX(), bar.maxY() - 20}), chart->barColor()));
        EXPECT_EQ(parts.value->textColor(), ui::Color::whiteColor());
        // A grid line crosses the empty area right of the bars.
        const MNGridView& grid = chart->gridView();
        // The second line, read 10 points from the right edge, where the two or three columns of
        // these charts do not reach. The point 10 below it must be white, so a grey fill behind
        // the bars would not pass for a line.
        const double lineY = grid.lineOffsets()[1];
        EXPECT_TRUE(nearScreenColor(at(grid, {grid.bounds().width - 10, lineY}), ui::Color::rgb(158, 158, 160), 0.1));
        EXPECT_TRUE(nearScreenColor(at(grid, {grid.bounds().width - 10, lineY + 10}), ui::Color::whiteColor()));
    }
    EXPECT_TRUE(nearScreenColor(screen.cycleLengthBarChartView()->barColor(), ui::Color::rgb(129, 159, 90)));
    EXPECT_TRUE(nearScreenColor(screen.periodLengthBarChartView()->barColor(), ui::Color::rgb(212, 171, 182)));
    EXPECT_TRUE(driver.shows("Cycle Length"));
    EXPECT_TRUE(driver.shows("Period Length"));
    EXPECT_TRUE(driver.shows("3/29/15"));
    EXPECT_TRUE(ok(driver.snapshot(folder_.path() / "cycle.png")));
}

TEST_F(ChartScreensTest, MoodSharesCountNamesOverTheRangeDays) {
    setToday(2015, 5, 5);
    const std::int64_t happy = moodKey("Happy"), calm = moodKey("Calm"), sad = moodKey("Sad");
    // Calm on 3 days of the past week; Happy on all 8 days from 7 days ago through today.
    for (int d : {1, 3, 5}) note(Key(2015, 5, d), id(calm));
    // The first of the 8 days also lists Sad, to show that a hidden mood in a list is skipped
    // while its neighbour still counts. 5/1, 5/3 and 5/5 now have two rows each, and both rows
    // count.
    for (int i = 0; i < 8; ++i) note(DayKeyAddingDays(Key(2015, 4, 28), i), id(happy) + (i == 0 ? "," + id(sad) : ""));
    // A hidden mood is not counted; a second mood named as one already counted adds to it.
    ASSERT_TRUE(db().executeUpdate("UPDATE moods SET hidden=1 WHERE pk=?", {sad}));
    // The row was changed by plain SQL, behind the Mood class, so what it has cached must be
    // dropped before the chart reads the moods.
    Mood::clearCache();
    ASSERT_TRUE(db().executeUpdate("INSERT INTO moods (name, hidden, custom, image_name) VALUES ('Calm', 0, 1, '')"));
    // Read before the next note() call, which inserts a row of its own and would change the last
    // row id.
    const std::int64_t calm2 = db().lastInsertRowId();
    note(Key(2015, 4, 20), id(calm2)); // before the past week, inside the past month
    note(Key(2015, 5, 4), id(calm2));
    MoodChartViewController screen;
    struct Case {
        int days;
        std::vector<std::pair<std::string, std::string>> items;
    };
    // The range starts that many days before today and includes today, so it covers one day more
    // than it divides by. For 7 days Happy has 8 notes, 8 / 7 = 114.3%, and Calm has 3 of its own
    // plus 1 under the second key, 4 / 7 = 57.1%. For 30 days the note of 4/20 joins in, 5 / 30 =
    // 16.7%. For 1 day both have 2 notes over 1, which is 200%.
    const Case cases[] = {
        {7, {{"Happy", "114.3%(8)"}, {"Calm", "57.1%(4)"}}},
        {30, {{"Happy", "26.7%(8)"}, {"Calm", "16.7%(5)"}}},
        {1, {{"Happy", "200.0%(2)"}, {"Calm", "200.0%(2)"}}}, // from yesterday's day on
    };
    for (const Case& c : cases) {
        auto items = screen.itemsForPastDays(c.days);
        // Equal counts have no fixed order.
        if (c.days == 1) std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.label > b.label; });
        EXPECT_EQ(texts(items), c.items) << c.days;
    }
    // The item's value keeps the full share of 800 / 7; only its text is rounded to one decimal.
    EXPECT_NEAR(screen.itemsForPastDays(7)[0].value, 114.2857, 1e-3);
}

TEST_F(ChartScreensTest, MoodChartKeepsTheScaleAndShowsTheWeekOnEveryAppearance) {
    setToday(2015, 5, 5);
    auto screen = std::make_shared<MoodChartViewController>();
    auto& chart = showInNavigation(screen);
    EXPECT_EQ(chart.title(), "Moods");
    // The same bar view serves for the whole test: the restore, the segment and the return to the
    // screen all change its items in place.
    MNBarChartView& bars = *chart.moodsBarChartView();
    // No notes: no bars, and still the whole scale.
    EXPECT_TRUE(bars.items().empty());
    ASSERT_NE(bars.yAxisView(), nullptr);
    EXPECT_EQ(bars.yAxisView()->labelTexts(), (std::vector<std::string>{"100", "80", "60", "40", "20", "0"}));
    EXPECT_FLOAT_EQ(bars.barWidth(), 63);

    const std::int64_t calm = moodKey("Calm");
    for (int d : {1, 3, 5}) note(Key(2015, 5, d), id(calm));
    // Outside the past week but inside the past month, so the two ranges differ: 3 / 7 = 42.9% and
    // 4 / 30 = 13.3%.
    note(Key(2015, 4, 15), id(calm));
    // The notes went straight into the database, so the screen learns of them only from this
    // notification, without having to appear again.
    foundation::NotificationCenter::defaultCenter().post(MNCompanionRestoredDataNotification);
    driver.settle();
    ASSERT_EQ(bars.items().size(), 1u);
    EXPECT_EQ(bars.items()[0].valueString, "42.9%(3)");
    // The scale stays at 100 although the only bar is 42.9; a range taken from the items would
    // make that bar fill the chart.
    EXPECT_FLOAT_EQ(bars.maximumValue(), 100);
    EXPECT_TRUE(driver.shows("42.9%(3)"));
    EXPECT_TRUE(driver.shows("Calm"));

    ASSERT_TRUE(ok(driver.chooseSegment("Past Month", 2)));
    EXPECT_EQ(bars.items()[0].valueString, "13.3%(4)");
    // Another screen over it and back: the week again, the control unchanged.
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(bars.items()[0].valueString, "42.9%(3)");
    EXPECT_EQ(chart.pastDaysSegmentedControl()->selectedSegmentIndex(), 2);
    const ui::Rect b = chart.view()->bounds();
    // The control starts 50 points above the bottom safe area and is 30 high, which leaves 20
    // points below it, with 30 on either side.
    EXPECT_EQ(chart.pastDaysSegmentedControl()->frame(), (ui::Rect{30, b.height - 50 - chart.view()->safeAreaInsets().bottom, b.width - 60, 30}));
    EXPECT_TRUE(ok(driver.snapshot(folder_.path() / "moods.png")));
}

TEST(CycleDayStrip, PositionsAndNumbersFollowTheAverage) {
    struct Case {
        std::int32_t average;
        int bars;
        std::vector<std::string> labels;
    };
    // Counts up from one number by the step, then appends the average itself, whose gap may differ
    // from the step. odd(1, 25, 2, 28) gives 1, 3, ... 25, 28: 13 numbers and the last make 14,
    // the same as the bar count. The step may also be 1 or 3.
    auto odd = [](int from, int to, int step, int last) {
        std::vector<std::string> out;
        for (int d = from; d <= to; d += step) out.push_back(std::to_string(d));
        out.push_back(std::to_string(last));
        return out;
    };
    // An average of 50 gets a bar for every day but no numbers. An average of 0 still gets one
    // bar, so a width divided by the bar count stays finite.
    const Case cases[] = {
        {28, 14, odd(1, 25, 2, 28)},
        {35, 12, odd(1, 31, 3, 35)},
        {12, 12, odd(1, 11, 1, 12)},
        {47, 16, odd(1, 43, 3, 47)},
        {50, 50, {}},
        {1, 1, {"1"}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        MNCycleDayBarChartView strip({0, 0, 300, 56});
        strip.setAverageCycleLength(c.average);
        const auto g = strip.recomputeRects();
        EXPECT_EQ(g.bars, c.bars) << c.average;
        std::vector<std::string> labels;
        for (const auto& [x, text] : strip.cdLabels(g)) labels.push_back(text);
        EXPECT_EQ(labels, c.labels) << c.average;
        EXPECT_TRUE(std::isfinite(g.actualBarWidth)) << c.average;
        EXPECT_EQ(g.barRect, (ui::Rect{0, 20, 300, 16}));
        // Drawing never divides by zero, whatever the average.
        strip.setCurrentCD(3);
        strip.setPeriodDays(2);
        EXPECT_NE(gfx::renderView(strip, 1), nullptr) << c.average;
        if (c.bars >= 2) {
            // The last number ends at the right edge.
            const auto last = strip.cdLabels(g);
            if (!last.empty()) {
                // A label's x is its left edge, so its width has to be added to find where it
                // ends. The text is measured with the strip's own font and the room of one bar,
                // 300 / bars.
                const double width = TextSizeForLinkLabel(last.back().second, strip.cdLabelFont(), 1, 300.0 / c.bars).width;
                EXPECT_NEAR(last.back().first + width, 300, 0.5) << c.average;
            }
        }
    }
}

TEST(CycleDayStrip, RegionsAndTheMarkerTakeTheirColours) {
    const ui::Color red = MNCycleDayBarChartView::periodRegionColor(), green = MNCycleDayBarChartView::ovulationRegionColor(),
                    brown = MNCycleDayBarChartView::normalRegionColor();
    FertileRange window;
    // Starting on day 4 with a length of 6, the window covers days 4 to 9, both included.
    window.location = 4;
    window.length = 6;
    struct Case {
        const char* what;
        std::int32_t periodDays, currentCD;
        FertileRange fertile;
        ui::Color marker;
    };
    // Where period and fertile window overlap, the window decides the marker's colour: day 4 lies
    // in both and is green, while day 2 lies only in the period and is red. Without a window, day
    // 6 is already past the 5 period days and is brown.
    const Case cases[] = {
        {"inside the period and the fertile window", 5, 4, window, green},
        {"inside the period only", 5, 2, window, red},
        {"after both", 5, 12, window, brown},
        {"last fertile day", 5, 9, window, green},
        {"no fertile window", 5, 6, FertileRange::notFound(), brown},
    };
    for (const Case& c : cases) {
        MNCycleDayBarChartView strip({0, 0, 300, 56});
        strip.setAverageCycleLength(28);
        strip.setPeriodDays(c.periodDays);
        strip.setCurrentCD(c.currentCD);
        strip.setFertileCDRange(c.fertile);
        EXPECT_EQ(strip.currentCDColor(), c.marker) << c.what;
        const auto g = strip.recomputeRects();
        const auto [period, fertile] = strip.regionRects(g);
        EXPECT_EQ(period.x, 0) << c.what;
        // The period's colour ends at the right edge of the number 5, not at that day's left edge.
        // The literal 5 is the period length of every case, and 14 is the number of bars for an
        // average of 28.
        EXPECT_NEAR(period.maxX(), strip.xForCycleDay(g, 5) + TextSizeForLinkLabel("5", strip.cdLabelFont(), 1, 300 / 14.0).width, 1e-9);
        EXPECT_EQ(fertile.isEmpty(), !c.fertile.found()) << c.what;
        // On the picture: the band's colours below the numbers (without the marker's glow),
        // then the marker's middle.
        strip.setCurrentCD(0);
        auto image = gfx::renderView(strip, 1);
        // The band runs from y 20 to 36, so row 35 is its last row. At scale 1 a pixel is a point.
        auto pixel = [&](double x) { return image->pixelAt(static_cast<int>(x), 35); };
        EXPECT_TRUE(nearScreenColor(pixel(1), red)) << c.what;
        EXPECT_TRUE(nearScreenColor(pixel(298), brown)) << c.what;
        if (c.fertile.found()) {
            EXPECT_TRUE(nearScreenColor(pixel(fertile.midX()), green)) << c.what;
        } else {
            // Without a window there is no place to sample, so the whole row is searched for
            // green.
            for (double x = 0; x < 300; x += 1) ASSERT_FALSE(nearScreenColor(pixel(x), green)) << c.what << " at " << x;
        }
        strip.setCurrentCD(c.currentCD);
        image = gfx::renderView(strip, 1);
        const ui::Rect circle = strip.currentCDRect(g);
        // 3 points in from the circle's left edge at half height, which meets the marker's fill
        // and not the number in its centre.
        EXPECT_TRUE(nearScreenColor(image->pixelAt(static_cast<int>(circle.x + 3), static_cast<int>(circle.midY())), c.marker)) << c.what;
    }
    // Today beyond the average: the circle ends at the band's right end.
    MNCycleDayBarChartView strip({0, 0, 300, 56});
    strip.setAverageCycleLength(28);
    strip.setCurrentCD(40);
    const auto g = strip.recomputeRects();
    // The circle is 26 across, and 300 - 26 = 274 puts it flush with the right end. Its middle, 15
    // + 13 = 28, is also the middle of the band, 20 + 8.
    EXPECT_EQ(strip.currentCDRect(g), (ui::Rect{274, 15, 26, 26}));
    strip.setCurrentCD(0);
    // Day 0 means no marker, which is how the tests look at the bare band.
    EXPECT_TRUE(strip.currentCDRect(g).isEmpty());
    strip.setCurrentCD(1);
    // Day 1 stands flush with the left end, so the circle is never cut off there.
    EXPECT_EQ(strip.currentCDRect(g).x, 0);
}

// Today's marker is wider than the room between two numbers: on the picture, a number the marker
// reaches into is left out whole, never shown in part beside it (a cut "11" reads as "1"), and the
// numbers clear of the marker and its glow are all still there.
TEST(CycleDayStrip, NumbersBesideTheMarkerAreWholeOrLeftOut) {
    struct Case {
        const char* what;
        double width;
        std::int32_t average, today;
    };
    // With an average of 28 the band reads 1, 3, ... 25, 28, so day 10 falls between 9 and 11, and
    // day 26 between 25 and 28. With 35 the numbers are 3 apart, and day 20 lies a third of the
    // way from 19 to 22.
    const Case cases[] = {
        {"between a one- and a two-digit number", 355, 28, 10},
        {"between two two-digit numbers", 355, 28, 12},
        {"between two one-digit numbers", 355, 28, 4},
        {"at the left end", 355, 28, 2},
        {"on a number", 355, 28, 11},
        {"before the last number", 355, 28, 26},
        {"a third of the way between numbers", 355, 35, 20},
        {"two thirds of the way near the end", 355, 45, 45},
        {"daily numbers closer than the marker", 300, 16, 10},
    };
    const double scale = 2;
    // The high threshold keeps only pixels that a glyph fills almost wholly; blended edge pixels
    // would otherwise count as shown or hidden by chance.
    auto white = [](const ui::Color& c) { return c.red > 0.92 && c.green > 0.92 && c.blue > 0.92; };
    for (const Case& c : cases) {
        MNCycleDayBarChartView strip({0, 0, c.width, 56});
        strip.setAverageCycleLength(c.average);
        strip.setPeriodDays(5);
        const auto g = strip.recomputeRects();
        // Without a marker: every number, and the pixels of its glyphs.
        const auto all = strip.cdLabels(g);
        // Rendered before the current day is set, so the white pixels found here belong to the
        // band's numbers alone and show where each glyph would be.
        const auto bare = gfx::renderView(strip, scale);
        strip.setCurrentCD(c.today);
        const ui::Rect circle = strip.currentCDRect(g);
        const auto marked = gfx::renderView(strip, scale);
        for (const auto& [x, text] : all) {
            const gfx::Size size = TextSizeForLinkLabel(text, strip.cdLabelFont(), 1, g.positionWidth);
            int under = 0, besideShown = 0, besideHidden = 0;
            for (int py = static_cast<int>(g.barRect.y * scale); py < (g.barRect.y + size.height) * scale; ++py) {
                for (int px = static_cast<int>(x * scale); px < (x + size.width) * scale; ++px) {
                    if (!white(bare->pixelAt(px, py))) continue;
                    // The centre of the pixel, taken back to points, measured from the centre of
                    // the circle.
                    const double dx = (px + 0.5) / scale - circle.midX(), dy = (py + 0.5) / scale - circle.midY();
                    // Sorts each glyph pixel of the bare strip. Within the circle, plus half a
                    // point for its blended edge, the marker covers it and its colour tells
                    // nothing about the number. Outside, it is shown if it is still white with the
                    // marker on, and hidden if not.
                    if (std::hypot(dx, dy) <= circle.width / 2 + 0.5) ++under;
                    else if (white(marked->pixelAt(px, py))) ++besideShown;
                    else ++besideHidden;
                }
            }
            // Without glyph pixels all three counts would be 0 and both checks below would pass
            // without testing anything.
            ASSERT_GT(under + besideShown + besideHidden, 0) << c.what << ": " << text << " is not on the bare strip";
            // The 10 points allow for the marker's glow. A number nearer than that but not under
            // the circle may be either shown or hidden, and is not judged.
            const bool clear = x > circle.maxX() + 10 || x + size.width < circle.x - 10;
            if (clear) {
                EXPECT_EQ(besideHidden, 0) << c.what << ": " << text << " is missing";
            }
            // One covered pixel is enough: then no pixel of that number may show beside the
            // circle.
            if (under > 0) {
                EXPECT_EQ(besideShown, 0) << c.what << ": " << text << " shows cut by the marker";
            }
        }
    }
}

// Today's number stays inside its marker, whatever the gap since the last period, and inside the
// strip when the marker stands at its right end: read where the strip lays its texts out.
TEST(CycleDayStrip, TodaysNumberFitsItsMarkerWhateverItsDigits) {
    struct Case {
        const char* what;
        std::int32_t today;
    };
    // Days from 28 up stand at or beyond the average, so their marker is at the strip's right end,
    // where a wide number could also run over the edge.
    const Case cases[] = {
        {"one digit", 4}, {"two digits", 28}, {"three digits", 101}, {"four digits", 1016}, {"five digits", 10016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MNCycleDayBarChartView strip({0, 0, 355, 56});
        strip.setAverageCycleLength(28);
        strip.setPeriodDays(5);
        strip.setCurrentCD(c.today);
        const ui::Rect circle = strip.currentCDRect(strip.recomputeRects());
        std::vector<ui::Rect> placed;
        // Called with each text the strip lays out and its rectangle; only texts that read like
        // today's number are kept. It is handed over by address, so it has to outlive the
        // rendering.
        const gfx::TextPlacement tell = [&](const std::string& text, const ui::Rect& r) {
            if (text == std::to_string(c.today)) placed.push_back(r);
        };
        const gfx::TextPlacement* before = gfx::setTextPlacement(&tell);
        gfx::renderView(strip, 1);
        // The earlier callback is put back right after the rendering, before an assertion can
        // leave the loop with a pointer to the local one still installed.
        gfx::setTextPlacement(before);
        // The band's own number may read the same: the marker's is the one centred on it.
        const auto marker = std::find_if(placed.begin(), placed.end(), [&](const ui::Rect& r) {
            return std::abs(r.midX() - circle.midX()) < 1 && std::abs(r.midY() - circle.midY()) < 1;
        });
        ASSERT_NE(marker, placed.end()) << "no number in the marker";
        // A rectangle lies inside a circle exactly when its four corners do, so the distance of
        // each corner from the centre is compared with the radius; 0.01 allows for rounding.
        for (double x : {marker->x, marker->maxX()})
            for (double y : {marker->y, marker->maxY()})
                EXPECT_LE(std::hypot(x - circle.midX(), y - circle.midY()), circle.width / 2 + 0.01)
                    << "a corner of " << c.today << " reaches past the circle";
        EXPECT_LE(marker->maxX(), strip.bounds().width);
        EXPECT_GE(marker->x, 0);
    }
}

} // namespace
