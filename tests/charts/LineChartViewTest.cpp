// The natively drawn line chart and its axis: the series paths (segments and dots), which
// series are drawn and in what colour, the bands, cycle days, hearts and the axis labels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "charts/MNLineAxisView.h"
#include "charts/MNLineChartView.h"
#include "model/DateFunctions.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Width of one column in points. Ten of them make the 350-point view, so columns 0 to 9 are
// visible and column 10 begins at the right edge.
constexpr double kColumn = 35;

// The centre of a drawn circle, in the view's points.
struct Dot {
    double x, y;
};
struct Segment {
    ui::Point from, to;
};
// Both lists keep the order of the path, which the cases rely on when they read a segment or a dot
// by its index.
struct Shape {
    std::vector<Segment> segments;
    std::vector<Dot> dots;
};

// Lines that go somewhere, and the 6-point circles, of a series path.
Shape shapeOf(const gfx::Path& path) {
    Shape shape;
    // Where the pen stands, which is where the next segment starts. Circles leave it unchanged, so
    // a line after a circle is measured from the last move or line before that circle.
    ui::Point at{};
    const auto& e = path.elements();
    for (std::size_t i = 0; i < e.size(); ++i) {
        using K = gfx::Path::Element::Kind;
        // A move directly followed by a curve is taken for a circle. The 5 added here and the
        // loop's own increment step over its six elements, so a circle made of another number of
        // curves would put the walk out of step.
        if (e[i].kind == K::Move && i + 1 < e.size() && e[i + 1].kind == K::Curve) {
            shape.dots.push_back({e[i].point.x - 3, e[i].point.y}); // a circle starts at its right edge
            i += 5;                                                 // four curves and the close
            continue;
        }
        // A line to the point where the pen already stands is left out, so the counts in the cases
        // cover lines with a length only. The test has to come before the pen is moved on the next
        // line.
        if (e[i].kind == K::Line && (e[i].point.x != at.x || e[i].point.y != at.y)) shape.segments.push_back({at, e[i].point});
        at = e[i].point;
    }
    return shape;
}

// Channels run from 0 to 1, so 0.02 allows about five steps of 255. Alpha is not compared.
bool near(const ui::Color& a, const ui::Color& b) {
    return std::fabs(a.red - b.red) < 0.02 && std::fabs(a.green - b.green) < 0.02 && std::fabs(a.blue - b.blue) < 0.02;
}

// Works out the expected coordinates from days and values without asking the view. With 1 March as
// the start date, day d lies in column d - 1: day 9 is column 8.
class LineChartViewTest : public testsupport::AppTest {
protected:

    // Ten columns from 1 March 2015, a data rectangle 200 high from y 5, values 0 to 10.
    std::shared_ptr<MNLineChartView> chart() {
        auto view = std::make_shared<MNLineChartView>(ui::Rect{0, 0, kColumn * 10, 250});
        view->setYWidth(kColumn);
        view->setMinValue(0);
        view->setMaxValue(10);
        view->layoutSubviews();
        return view;
    }
    // Day 5 gives the key 20150305. The result is dereferenced unchecked, so d has to be a real
    // day of March.
    static foundation::Date day(int d) { return *DateFromDayKey(20150300 + d); }
    static std::string key(int d) { return MNLineChartDateKey(3, d, 2015); }
    // Values are drawn at the middle of their column: column 2 gives 2 * 35 + 17.5 = 87.5.
    static double centre(int column) { return column * kColumn + kColumn / 2; }
    // y of a value, and of the bottom line, half a device pixel down.
    static double yOf(double value) { return 5 + 0.25 + 200 - 200 * value / 10; }
    // The same as yOf(0), 205.25. It holds only while the data rectangle is 200 high, which is why
    // the resize case writes out its own sum.
    static double bottom() { return 5 + 0.25 + 200; }
};

TEST_F(LineChartViewTest, DrawsWhatItsDictionariesSay) {
    // The quarter point in yOf and bottom is half a pixel only at two pixels a point, so the scale
    // is set before any view is made.
    ui::Screen::setScale(2);
    struct Case {
        const char* what;
        // Gets a freshly built view. A failed ASSERT inside it ends that lambda alone, and the
        // loop below goes on to the next case.
        std::function<void(MNLineChartView&)> check;
    };
    const Case cases[] = {
        {"without a start date only the grid is drawn, and preparing keeps the earlier paths",
         [&](MNLineChartView& v) {
             // Every kind of data is given here and only the start date is held back, so the empty
             // results below can come from nothing but the missing date.
             v.setData({{key(2), {4.0f}}});
             v.setPeriodsData({{key(1), {5, 0}}});
             v.setIntimateData({key(2)});
             v.setInitialCD(3);
             v.showLine(true, 0);
             v.prepareForDrawing();
             EXPECT_FALSE(v.hasPreparedDrawing());
             EXPECT_TRUE(v.paths().empty());
             EXPECT_TRUE(v.periodBands().empty());
             EXPECT_TRUE(v.dateLabels().empty());
             EXPECT_TRUE(v.cycleDayLabels().empty());
             EXPECT_TRUE(v.heartRects().empty());
             // At two pixels a point a grid line is one pixel row: 5.25 and 45.25 points.
             auto picture = gfx::renderView(v, 2);
             // Pixel row 10 covers points 5 to 5.5 and row 90 covers 45 to 45.5, so each holds one
             // line. The lines are 40 points apart, which is 200 in the five divisions a view has
             // when none are set.
             EXPECT_TRUE(near(picture->pixelAt(20, 10), MNLineChartView::gridColor()));
             EXPECT_TRUE(near(picture->pixelAt(20, 90), MNLineChartView::gridColor()));
             EXPECT_TRUE(near(picture->pixelAt(20, 50), ui::Color::whiteColor())) << "nothing between grid lines";

             v.setStartDate(day(1));
             v.prepareForDrawing();
             ASSERT_EQ(v.paths().size(), 1u);
             const gfx::Path before = v.paths()[0];
             v.setStartDate(std::nullopt);
             v.setData({{key(5), {1.0f}}});
             // Both the data and the number of lines change, so a rebuild would show: it would
             // give two paths instead of the one kept.
             v.setNumOfLines(2);
             v.prepareForDrawing();
             ASSERT_EQ(v.paths().size(), 1u);
             EXPECT_EQ(v.paths()[0], before);
             EXPECT_TRUE(v.hasPreparedDrawing());
         }},
        {"a gap is bridged: one segment from day 2 to day 9 and two dots",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             // Day 5 has an entry without a value and days 3, 4, 6, 7 and 8 have no entry at all.
             // Both count as missing, and the line passes over them.
             v.setData({{key(2), {4.0f}}, {key(5), {std::nullopt}}, {key(9), {6.0f}}});
             v.prepareForDrawing();
             const Shape s = shapeOf(v.paths().at(0));
             ASSERT_EQ(s.segments.size(), 1u);
             EXPECT_DOUBLE_EQ(s.segments[0].from.x, centre(1));
             EXPECT_DOUBLE_EQ(s.segments[0].from.y, yOf(4));
             EXPECT_DOUBLE_EQ(s.segments[0].to.x, centre(8));
             EXPECT_DOUBLE_EQ(s.segments[0].to.y, yOf(6));
             ASSERT_EQ(s.dots.size(), 2u);
             EXPECT_DOUBLE_EQ(s.dots[0].x, centre(1));
             EXPECT_DOUBLE_EQ(s.dots[1].x, centre(8));
         }},
        {"with the minimum for missing values the series runs along the bottom between them",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setPlotMinimumForNilValue(true);
             v.setData({{key(2), {4.0f}}, {key(5), {std::nullopt}}, {key(9), {6.0f}}});
             v.prepareForDrawing();
             const Shape s = shapeOf(v.paths().at(0));
             // Day 2 down to day 3, along the bottom to day 8, up to day 9, and on along the
             // bottom while the chart goes on (days 10 and 11, the column past the edge).
             std::vector<std::pair<double, double>> points;
             // Only the end of each segment is collected. The start of the first is checked
             // separately below, as that point is not the end of any segment.
             for (const Segment& seg : s.segments) points.push_back({seg.to.x, seg.to.y});
             std::vector<std::pair<double, double>> expected{{centre(2), bottom()}};
             for (int c = 3; c <= 7; ++c) expected.push_back({centre(c), bottom()});
             expected.push_back({centre(8), yOf(6)});
             expected.push_back({centre(9), bottom()});
             expected.push_back({centre(10), bottom()});
             EXPECT_EQ(points, expected);
             EXPECT_DOUBLE_EQ(s.segments[0].from.y, yOf(4));
             std::vector<std::pair<double, double>> dots;
             for (const Dot& d : s.dots) dots.push_back({d.x, d.y});
             // The values are in columns 1 and 8, so the bottom dots are in columns 2, 7 and 9.
             // Column 0 is also next to a value but gets nothing, because the series begins at its
             // first value.
             EXPECT_EQ(dots, (std::vector<std::pair<double, double>>{{centre(1), yOf(4)},
                                                                     {centre(2), bottom()},
                                                                     {centre(7), bottom()},
                                                                     {centre(8), yOf(6)},
                                                                     {centre(9), bottom()}}))
                 << "bottom dots only next to a value";
         }},
        {"a series switched off or never switched on is built but not drawn; one past the colours is blue",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setNumOfLines(4);
             v.setLineColors({ui::Color::rgb(255, 0, 0), ui::Color::rgb(0, 200, 0), ui::Color::rgb(200, 0, 200)});
             // One day holds one value for each of the four series, so each path is a single dot
             // without a segment. The grid lines lie at the even values 0 to 10, which these four
             // avoid.
             v.setData({{key(3), {1.5f, 3.5f, 6.5f, 8.5f}}}); // clear of the grid lines
             // Series 2 is deliberately left without a call, to cover a series that was never
             // switched on beside series 1, which is switched off.
             v.showLine(true, 0);
             v.showLine(false, 1);
             v.showLine(true, 3);
             v.prepareForDrawing();
             ASSERT_EQ(v.paths().size(), 4u);
             for (const gfx::Path& p : v.paths()) EXPECT_EQ(shapeOf(p).dots.size(), 1u);
             // Three colours are set, so index 3 is the first past them. A negative index falls
             // back to the same blue.
             EXPECT_EQ(v.lineColorForIndex(3), ui::Color::rgb(0, 155, 221));
             EXPECT_EQ(v.lineColorForIndex(-1), ui::Color::rgb(0, 155, 221));
             auto picture = gfx::renderView(v, 1);
             // Looks at the middle of the dot for a value: 1.5 lies at y 175.25, so pixel (87,
             // 175) is read at one pixel a point.
             auto at = [&](double value) { return picture->pixelAt(static_cast<int>(centre(2)), static_cast<int>(yOf(value))); };
             EXPECT_TRUE(near(at(1.5), ui::Color::rgb(255, 0, 0)));
             EXPECT_TRUE(near(at(3.5), ui::Color::whiteColor())) << "switched off";
             EXPECT_TRUE(near(at(6.5), ui::Color::whiteColor())) << "no entry";
             EXPECT_TRUE(near(at(8.5), ui::Color::rgb(0, 155, 221)));
         }},
        {"a period that began 3 days before column 0 is keyed there and numbers it 4",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setInitialCD(3);
             // Each pair is a length in days and the number of days the period had already run at
             // its key. {5, 3} on 1 March therefore began 3 columns to the left of column 0.
             v.setPeriodsData({{key(1), {5, 3}}, {key(8), {4, 0}}});
             const auto bands = v.periodBands();
             ASSERT_EQ(bands.size(), 2u);
             // The band starts at 17.5 - 105 = -87.5, outside the view, and is not clipped. Its
             // 175 points of width end at 87.5, the centre of column 2.
             EXPECT_DOUBLE_EQ(bands[0].x, centre(0) - 3 * kColumn);
             EXPECT_DOUBLE_EQ(bands[0].width, 5 * kColumn);
             EXPECT_DOUBLE_EQ(bands[0].y, 5);
             EXPECT_DOUBLE_EQ(bands[0].height, 200);
             EXPECT_DOUBLE_EQ(bands[1].x, centre(7));
             std::vector<std::string> days;
             for (const auto& label : v.cycleDayLabels()) days.push_back(label.text);
             // Eleven labels, one for each visible column and one for the column past the edge.
             // Counting goes on from 4 until column 7, where the period of 8 March starts again at
             // 1.
             EXPECT_EQ(days, (std::vector<std::string>{"4", "5", "6", "7", "8", "9", "10", "1", "2", "3", "4"}));
             EXPECT_EQ(v.cycleDayLabels()[0].rect, (ui::Rect{0, 230, kColumn, 20}));
             EXPECT_EQ(v.dateLabels()[0].text, "3/01");
             EXPECT_EQ(v.dateLabels()[9].text, "3/10");
             EXPECT_EQ(v.dateLabels()[0].rect, (ui::Rect{0, 210, kColumn, 20}));
             auto picture = gfx::renderView(v, 1);
             EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(centre(0)), 150), MNLineChartView::periodColor()));
             EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(centre(2)) + 3, 150), ui::Color::whiteColor()))
                 << "the band ends at the centre of column 2, the day after its last";
         }},
        {"a resize after preparing rebuilds the paths in the new rectangle",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setData({{key(2), {0.0f}}});
             v.prepareForDrawing();
             EXPECT_DOUBLE_EQ(shapeOf(v.paths().at(0)).dots.at(0).y, bottom());
             // No second prepareForDrawing follows: the layout alone has to rebuild the paths. The
             // view keeps 50 points outside the data rectangle, so a height of 150 leaves 100.
             v.setFrame({0, 0, kColumn * 10, 150});
             v.layoutSubviews();
             EXPECT_DOUBLE_EQ(v.dataRect().height, 100);
             EXPECT_DOUBLE_EQ(shapeOf(v.paths().at(0)).dots.at(0).y, 5 + 0.25 + 100);
         }},
        {"a pregnancy stops the numbering until the next period start",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setInitialCD(10);
             v.setPregnancyData({key(3)});
             v.setPeriodsData({{key(6), {5, 0}}});
             std::vector<double> xs;
             for (const auto& label : v.cycleDayLabels()) xs.push_back(label.rect.x);
             // Columns 0 and 1 are numbered 11 and 12. The pregnancy on 3 March leaves columns 2
             // to 4 without labels, and the period on 6 March starts again in column 5, so the
             // third label reads 1.
             EXPECT_EQ(xs, (std::vector<double>{0, kColumn, 5 * kColumn, 6 * kColumn, 7 * kColumn, 8 * kColumn, 9 * kColumn,
                                                10 * kColumn}));
             EXPECT_EQ(v.cycleDayLabels()[0].text, "11");
             EXPECT_EQ(v.cycleDayLabels()[2].text, "1");
         }},
        {"the fertility and intimacy modes hide the fertile bands and the hearts",
         [&](MNLineChartView& v) {
             v.setStartDate(day(1));
             v.setFertileData({{key(2), {6, 0}}});
             v.setIntimateData({key(4)});
             ASSERT_EQ(v.fertileBands().size(), 1u);
             ASSERT_EQ(v.heartRects().size(), 1u);
             // The heart of 4 March is centred on column 3 and ends at y 204, just above the
             // bottom of the data rectangle. The pixel read at y 150 is therefore band colour and
             // not heart.
             EXPECT_EQ(v.heartRects()[0], (ui::Rect{centre(3) - 6, 192, 12, 12}));
             auto picture = gfx::renderView(v, 1);
             EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(centre(3)), 150), MNLineChartView::fertileColor()));
             // The modes are set in the user defaults and nothing is called on the view, so it has
             // to read them each time the bands and hearts are asked for.
             foundation::UserDefaults::standard().setBool(FertilityModeKey, true);
             foundation::UserDefaults::standard().setBool(IntimacyModeKey, true);
             EXPECT_TRUE(v.fertileBands().empty());
             EXPECT_TRUE(v.heartRects().empty());
             picture = gfx::renderView(v, 1);
             EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(centre(3)), 150), ui::Color::whiteColor()));
             // The defaults outlive this view, so both keys are taken out again and leave later
             // tests without a mode.
             foundation::UserDefaults::standard().removeObjectForKey(FertilityModeKey);
             foundation::UserDefaults::standard().removeObjectForKey(IntimacyModeKey);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new view for each case, so that no data, switches or prepared paths carry over.
        auto view = chart();
        c.check(*view);
    }
}

TEST_F(LineChartViewTest, AxisLabelsRunFromTheTopDown) {
    struct Case {
        const char* what;
        std::vector<std::string> yValues;
        float minimum, maximum;
        int divisions;
        std::vector<std::string> expected;
    };
    // Twelve divisions of 35 to 38 are steps of 0.25 and give 13 labels. Exact halves go to the
    // even digit when cut to one decimal: 37.75 becomes 37.8, but 37.25 becomes 37.2.
    const Case cases[] = {
        {"given texts", {"Heavy", "Med", "Light", "None"}, 0, 3, 3, {"Heavy", "Med", "Light", "None"}},
        {"values",
         {},
         35,
         38,
         12,
         {"38.0", "37.8", "37.5", "37.2", "37.0", "36.8", "36.5", "36.2", "36.0", "35.8", "35.5", "35.2", "35.0"}},
        {"no divisions below zero", {}, 0, 1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MNLineAxisView axis({0, 0, 44, 250});
        axis.setYValues(c.yValues);
        axis.setMinValue(c.minimum);
        axis.setMaxValue(c.maximum);
        axis.setYDivisions(c.divisions);
        std::vector<std::string> texts;
        // Starts well below zero because the first label lies 8 points above the top grid line and
        // may begin above the view.
        double lastY = -100;
        for (const auto& label : axis.labels()) {
            texts.push_back(label.text);
            EXPECT_GT(label.rect.y, lastY);
            lastY = label.rect.y;
        }
        EXPECT_EQ(texts, c.expected);
    }
    // Each label sits beside its grid line: label k's rectangle starts 8 points above line k.
    MNLineAxisView axis({0, 0, 44, 250});
    // The two views do not know each other. Their labels and lines meet because they have the same
    // height and the same number of divisions, so both have to be set alike.
    axis.setYDivisions(12);
    MNLineChartView chart({0, 0, 350, 250});
    chart.setYDivisions(12);
    chart.layoutSubviews();
    // 200 leaves 8 when divided by 12, so the height drops to 192 and each division is a whole 16
    // points.
    EXPECT_EQ(chart.dataRect().height, 192) << "200 less its remainder by 12";
    EXPECT_DOUBLE_EQ(axis.labels()[12].rect.y, chart.dataRect().maxY() - 8);
}

// The chart looks its data up by these strings, so both overloads have to give the same text for
// the same day; a zero before the month would make a different key.
TEST_F(LineChartViewTest, DateKeysHaveTheMonthWithoutZeroAndTheDayWithTwoDigits) {
    EXPECT_EQ(MNLineChartDateKey(3, 5, 2015), "3/05/2015");
    EXPECT_EQ(MNLineChartDateKey(12, 31, 2015), "12/31/2015");
    EXPECT_EQ(MNLineChartDateKey(*DateFromDayKey(20150305)), "3/05/2015");
}

} // namespace
