// The older chart pieces: the five-symptom checklist, the self-drawn toggle tile, and the
// cycle-length bar chart with its banded grid, fixed axis and arrows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "charts/PeriodCycleChartViewController.h"
#include "charts/SymptomChartButton.h"
#include "charts/SymptomsSelectorViewController.h"
#include "model/PeriodLists.h"
#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/UITest.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using periodtest::Key;

using testsupport::ok;

// Mean of the three channels, so a grey gives its own brightness, 0 for black and 1 for white;
// alpha plays no part.
double level(const ui::Color& c) { return (c.red + c.green + c.blue) / 3; }

// Tests put a screen up with showRoot or presentChart and then act on it through driver. Both
// helpers replace window_, so a test can present a second chart after the first one has closed.
class OlderChartsTest : public periodtest::PeriodTest {
protected:
    // Runs before the members are destroyed, so the window lets go of its root while driver is
    // still there. The check is needed because a test that works on bare views leaves window_
    // null.
    ~OlderChartsTest() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    void showRoot(std::shared_ptr<ui::ViewController> root) {
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::move(root));
        window_->makeKeyAndVisible();
        // Settles once here so that tests start tapping and measuring on a laid-out screen.
        driver.settle();
    }
    // The chart presented modally in a navigation controller over a plain screen.
    PeriodCycleChartViewController& presentChart(int dataType) {
        opener_ = std::make_shared<ui::ViewController>();
        showRoot(opener_);
        auto chart = std::make_shared<PeriodCycleChartViewController>();
        // The data type has to be set before the presentation, which is when the chart is built
        // from it.
        chart->setDataType(dataType);
        opener_->presentViewController(std::make_shared<ui::NavigationController>(chart), true);
        driver.settle();
        return *chart;
    }
    // Every label of the chart view showing yellow value texts.
    static std::vector<const ui::Label*> valueLabels(const PeriodCycleChartView& chart) {
        // The text colour is what tells a value label from a date label. The pointers do not own
        // the labels and come in subview order, so they hold until the chart drops or replaces its
        // labels.
        std::vector<const ui::Label*> out;
        for (auto& v : chart.subviews())
            if (auto l = dynamic_cast<const ui::Label*>(v.get()); l && l->textColor() == ui::Color::yellow()) out.push_back(l);
        return out;
    }
    static std::vector<std::string> axisTexts(const PeriodCycleAxisView& axis) {
        // The axis labels carry the tags 1000 to 1005 from the lowest value up. A missing label is
        // skipped, so the list comes out shorter and the comparison with six texts fails instead
        // of crashing.
        std::vector<std::string> out;
        for (int k = 0; k < 6; ++k)
            if (auto l = std::dynamic_pointer_cast<ui::Label>(const_cast<PeriodCycleAxisView&>(axis).viewWithTag(1000 + k)))
                out.push_back(l->text());
        return out;
    }

    ui::Driver driver;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> opener_;
};

TEST_F(OlderChartsTest, SelectorKeepsAtMostFiveInTheOrderChosen) {
    std::vector<Symptom> visible = Symptom::allVisibleSymptoms();
    // One symptom is about to be hidden and rows 0 to 4 are used below, so eight leaves some to
    // spare.
    ASSERT_GE(visible.size(), 8u);
    // A hidden symptom preselected counts toward the five without a checkmark.
    Symptom hidden = visible.back();
    // Saved before the visible list is read again, so that the new list, and with it every row
    // number below, leaves this symptom out.
    hidden.setHidden(true);
    ASSERT_TRUE(hidden.save());
    visible = Symptom::allVisibleSymptoms();
    auto selector = std::make_shared<SymptomsSelectorViewController>();
    selector->setSymptomsSelected({hidden.primaryKey(), visible[0].primaryKey(), visible[1].primaryKey(),
                                   visible[2].primaryKey()});
    showRoot(std::make_shared<ui::NavigationController>(selector));
    ui::TableView& table = *selector->tableView();
    ASSERT_EQ(table.numberOfRows(0), static_cast<int>(visible.size()));
    // Each row is scrolled into view before its cell is asked for, since a row off screen may have
    // no cell. The table is left at its last row afterwards.
    auto checked = [&] {
        std::vector<int> rows;
        for (int r = 0; r < table.numberOfRows(0); ++r) {
            table.scrollToRow({0, r}, ui::TableViewScrollPosition::None);
            if (auto cell = table.cellForRow({0, r}); cell && cell->accessoryType() == ui::TableViewCellAccessory::Checkmark)
                rows.push_back(r);
        }
        return rows;
    };
    EXPECT_EQ(checked(), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(ok(driver.tapRow(0, 3)));
    // Four were preselected, the hidden one among them, so this tap takes the last free place
    // although only four rows carry a checkmark.
    EXPECT_EQ(selector->symptomsSelected().size(), 5u);
    // Five chosen: a sixth unchecked row changes nothing and shows nothing.
    ASSERT_TRUE(ok(driver.tapRow(0, 4)));
    EXPECT_EQ(selector->symptomsSelected(), (std::vector<std::int64_t>{hidden.primaryKey(), visible[0].primaryKey(),
                                                                       visible[1].primaryKey(), visible[2].primaryKey(),
                                                                       visible[3].primaryKey()}));
    EXPECT_EQ(driver.alert(), nullptr);
    EXPECT_EQ(checked(), (std::vector<int>{0, 1, 2, 3}));
    // A checked row comes off; then a sixth fits, at the end.
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    // The tap on row 1 left four keys. The new one is appended and does not take the freed place,
    // so the order is hidden, 0, 2, 3, 4.
    ASSERT_TRUE(ok(driver.tapRow(0, 4)));
    EXPECT_EQ(selector->symptomsSelected(), (std::vector<std::int64_t>{hidden.primaryKey(), visible[0].primaryKey(),
                                                                       visible[2].primaryKey(), visible[3].primaryKey(),
                                                                       visible[4].primaryKey()}));
    EXPECT_EQ(checked(), (std::vector<int>{0, 2, 3, 4}));
    // The calls to checked() left the table at the bottom; the picture is taken from the top.
    table.scrollToRow({0, 0}, ui::TableViewScrollPosition::None);
    // CHART_SHOTS names a folder for pictures to look at by eye. Without it nothing is written,
    // and the result of the snapshot is not checked.
    if (const char* out = std::getenv("CHART_SHOTS")) driver.snapshot(std::string(out) + "/symptom-selector.png");
    // The lookup finds symptoms that have a row, so the hidden one gives null although its key is
    // selected. Selected keys are 64 bits wide while the lookup takes 32, hence the casts.
    EXPECT_FALSE(selector->getSymptomByPrimaryKey(static_cast<std::int32_t>(hidden.primaryKey())));
    EXPECT_EQ(selector->getSymptomByPrimaryKey(static_cast<std::int32_t>(visible[2].primaryKey()))->name(), visible[2].name());
    EXPECT_EQ(selector->messageLabel()->text(),
              "Select not more than 5 symptoms to display in charts. To select, click on an unchecked symptom. To "
              "deselect, click on a checked symptom.");
}

TEST_F(OlderChartsTest, SelectorRowsNameTheStandardFlowNotesFlow) {
    Symptom custom;
    // Differs from the standard name in case alone, so a comparison that ignored case would
    // wrongly shorten this row to "Flow" as well.
    custom.setName("flow notes");
    custom.setCustom(true);
    ASSERT_TRUE(custom.save());
    auto selector = std::make_shared<SymptomsSelectorViewController>();
    showRoot(std::make_shared<ui::NavigationController>(selector));
    std::vector<std::string> texts;
    const auto& list = selector->symptomsList();
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        selector->tableView()->scrollToRow({0, r}, ui::TableViewScrollPosition::None);
        auto cell = selector->tableView()->cellForRow({0, r});
        ASSERT_TRUE(cell);
        // Row r shows entry r of symptomsList(), which is what lets the cell be checked against
        // its symptom.
        const Symptom& s = list[static_cast<std::size_t>(r)];
        if (s.name() == "Flow Notes") {
            EXPECT_EQ(cell->textLabel()->text(), "Flow");
        } else if (s.custom()) {
            EXPECT_EQ(cell->textLabel()->text(), "flow notes");
        }
        texts.push_back(cell->textLabel()->text());
    }
    // The checks inside the loop pass silently if neither symptom turns up. The two counts prove
    // that each is there, exactly once.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Flow"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "flow notes"), 1);
}

TEST_F(OlderChartsTest, TileTogglesWithValueChangesOnlyAndDrawsBothFaces) {
    auto root = std::make_shared<ui::ViewController>();
    showRoot(root);
    auto tile = std::make_shared<SymptomChartButton>(ui::Rect{40, 200, 120, 40});
    tile->setTitle("Cramps");
    tile->setTextColor(ui::Color::yellow());
    root->view()->addSubview(tile);
    int changes = 0, others = 0;
    tile->addAction(ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++changes; });
    // The mask takes ValueChanged out of AllEvents, so this counter catches whatever else the tile
    // might send during a tap.
    tile->addAction(ui::ControlEvent::AllEvents & ~ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++others; });
    EXPECT_EQ(tile->tileLabel().text(), "Cramps");

    // What one state should look like: the grey level of the face, which edges are dark, and the
    // title colour.
    struct Face {
        int selected;
        double face;
        bool darkTopLeft;
        ui::Color title;
    };
    // Unselected, the tile looks raised: light face, dark left and top edges, bright right and
    // bottom ones, black title. Selected, the shading turns round and the title takes the colour
    // given to setTextColor.
    const Face faces[] = {{0, 0.75, true, ui::Color::black()}, {1, 0.25, false, ui::Color::yellow()}};
    for (const Face& f : faces) {
        tile->setSelected(f.selected == 1);
        // At scale 4 the 120 by 40 tile becomes 480 by 160 pixels, so a one-point edge is four
        // pixels wide. The face is sampled 3 points in from the left and 2 points up from the
        // bottom, clear of the edges and the title.
        auto image = gfx::renderView(*tile, 4);
        const int w = image->pixelWidth(), h = image->pixelHeight();
        EXPECT_NEAR(level(image->pixelAt(12, h / 2)), f.face, 0.02) << f.selected;
        EXPECT_NEAR(level(image->pixelAt(w / 2, h - 8)), f.face, 0.02) << f.selected;
        const double topLeft = level(image->pixelAt(0, h / 2)), top = level(image->pixelAt(w / 2, 0));
        const double right = level(image->pixelAt(w - 1, h / 2)), bottom = level(image->pixelAt(w / 2, h - 1));
        // Compares two truth values: the unselected tile must have these edges below 0.1, while
        // the selected one must merely not have them that dark. The next line does the same for
        // the bright edges.
        for (double edge : {topLeft, top}) EXPECT_EQ(edge < 0.1, f.darkTopLeft) << f.selected << " " << edge;
        for (double edge : {right, bottom}) EXPECT_EQ(edge > 0.9, f.darkTopLeft) << f.selected << " " << edge;
        EXPECT_EQ(tile->tileLabel().textColor(), f.title) << f.selected;
    }
    // Setting the state from code sends no event. It happens three times in this test, yet the
    // final count of 2 comes from the two taps.
    tile->setSelected(false);
    ASSERT_TRUE(ok(driver.tap("Cramps")));
    EXPECT_EQ(tile->selected(), 1);
    if (const char* out = std::getenv("CHART_SHOTS")) {
        auto off = std::make_shared<SymptomChartButton>(ui::Rect{180, 200, 120, 40});
        off->setTitle("Headache");
        root->view()->addSubview(off);
        driver.snapshot(std::string(out) + "/symptom-tiles.png");
        // The second tile is there for the picture only; removing it lets the rest of the test run
        // on the same views whether or not pictures are wanted.
        off->removeFromSuperview();
    }
    ASSERT_TRUE(ok(driver.tap("Cramps")));
    EXPECT_EQ(tile->selected(), 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(others, 0);
}

TEST_F(OlderChartsTest, ChartItemsRangeAndGrid) {
    using Events = std::vector<std::pair<int, DayKey>>;
    // One set of stored events with what the chart should make of it. In events, type 0 starts a
    // period and type 1 ends it; dataType 0 charts the days between starts, 1 the days of each
    // period.
    struct Case {
        const char* what;
        int dataType;
        Events events;
        std::vector<int> values;
        // The maximum lies above the longest value: 7 gives 10, 28 gives 30, 55 gives 60, and 30
        // goes on to 40. With no values it is 10.
        float maximum, subdivisions;
        std::vector<std::string> axis;
    };
    const std::vector<std::string> toTen{"0", "2", "4", "6", "8", "10"};
    // A cycle needs two starts, so one start gives no bar. Starts on 1 January, 29 January and 28
    // February give 28 and 30 days. A period counts both its first and last day, so 1 to 4 January
    // is 4.
    const Case cases[] = {
        {"one start, cycle lengths", 0, {{0, Key(2015, 1, 1)}}, {}, 10, 2, toTen},
        {"three starts", 0,
         {{0, Key(2015, 1, 1)}, {0, Key(2015, 1, 29)}, {0, Key(2015, 2, 28)}},
         {28, 30}, 40, 8, {"0", "8", "16", "24", "32", "40"}},
        {"period lengths 4, 5 and 7", 1,
         {{0, Key(2015, 1, 1)}, {1, Key(2015, 1, 4)}, {0, Key(2015, 1, 29)}, {1, Key(2015, 2, 2)},
          {0, Key(2015, 2, 28)}, {1, Key(2015, 3, 6)}},
         {4, 5, 7}, 10, 2, toTen},
        // 20 February to 20 March is 27 days and 23 hours in New York.
        {"across the clock change", 0,
         {{0, Key(2015, 2, 20)}, {0, Key(2015, 3, 20)}, {0, Key(2015, 4, 17)}},
         {28, 28}, 30, 6, {"0", "6", "12", "18", "24", "30"}},
        {"a maximum of 60 or more", 0,
         {{0, Key(2015, 1, 1)}, {0, Key(2015, 2, 25)}, {0, Key(2015, 3, 25)}},
         {55, 28}, 60, 10, {"0", "12", "24", "36", "48", "60"}},
    };
    for (const Case& c : cases) {
        // Cases share one store, so it is emptied first. The events go in before the chart is
        // constructed, because the chart takes its items from the store then.
        resetData();
        for (auto [type, key] : c.events) add(type, key);
        PeriodCycleChartView chart({0, 0, 270, 300}, c.dataType);
        std::vector<int> values;
        for (const auto& item : chart.data()) values.push_back(item.value);
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_FLOAT_EQ(chart.maximumValue(), c.maximum) << c.what;
        EXPECT_FLOAT_EQ(chart.minimumValue(), 0) << c.what;
        EXPECT_FLOAT_EQ(chart.ySubdivisions(), c.subdivisions) << c.what;
        PeriodCycleAxisView axis({0, 0, 320, 310});
        // The axis gets just the two ends of the range and spaces six labels evenly between them:
        // 0 to 60 gives steps of 12, whatever ySubdivisions() says.
        axis.setMaximumValue(chart.maximumValue());
        axis.setMinimumValue(chart.minimumValue());
        EXPECT_EQ(axisTexts(axis), c.axis) << c.what;
        // Few bars: as wide as the view, the bars from the left.
        EXPECT_EQ(chart.frame().width, 270) << c.what;
        // One value label per bar, also after drawing twice.
        gfx::renderView(chart, 1);
        gfx::renderView(chart, 1);
        EXPECT_EQ(valueLabels(chart).size(), c.values.size()) << c.what;
    }
    // The last case's first bar: from the left, 55 of 60.
    resetData();
    // The period-length events again, giving bars of 4, 5 and 7 days on a scale that ends at 10.
    for (auto [type, key] : Events{{0, Key(2015, 1, 1)}, {1, Key(2015, 1, 4)}, {0, Key(2015, 1, 29)}, {1, Key(2015, 2, 2)},
                                   {0, Key(2015, 2, 28)}, {1, Key(2015, 3, 6)}})
        add(type, key);
    PeriodCycleChartView periods({0, 0, 270, 300}, 1);
    // The view is 300 high and its lowest 25 points hold the dates, which leaves 275 for the bars.
    const ui::Rect plot{0, 0, 270, 275};
    EXPECT_EQ(periods.barRect(0, plot).x, 5);
    // 7 of 10 fills 0.7 of the plot, 192.5 points.
    EXPECT_NEAR(periods.barRect(2, plot).height, 0.7 * 275, 1e-3);
    const auto labels = valueLabels(periods);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[2]->text(), "7");
    // The top of the label sits 20 points above the top of its bar: 275 - 192.5 - 20 = 62.5.
    EXPECT_NEAR(labels[2]->frame().y, 275 - 0.7 * 275 - 20, 1e-3);
    // Many bars: the chart grows past the view.
    resetData();
    for (int i = 0; i < 10; ++i) add(0, DayKeyAddingDays(Key(2014, 1, 1), 28 * i));
    PeriodCycleChartView wide({0, 0, 270, 300}, 0);
    // Ten starts make nine cycles at 80 points a column, 720 in all, well past the 270 given.
    EXPECT_EQ(wide.frame().width, 9 * 80);
    EXPECT_EQ(valueLabels(wide).size(), 9u);
}

TEST_F(OlderChartsTest, ScreenShowsTheNewestBarsAndTheArrowsCloseIt) {
    // The i % 3 term makes the lengths vary: the starts fall 28, 57, 86 and 112 days after 1
    // January, so the cycles run 29, 29, 26 and so on. Twenty starts give 19 bars.
    for (int i = 0; i < 20; ++i) add(0, DayKeyAddingDays(Key(2014, 1, 1), 28 + i * 28 + (i % 3)));
    PeriodCycleChartViewController& chart = presentChart(0);
    ui::ScrollView& scroll = *chart.scrollView();
    EXPECT_EQ(scroll.tag(), PeriodCycleChartViewController::kScrollViewTag);
    EXPECT_EQ(chart.axisView()->tag(), PeriodCycleChartViewController::kAxisViewTag);
    // The table under the chart stays empty.
    ASSERT_NE(chart.tableView(), nullptr);
    EXPECT_EQ(chart.tableView()->numberOfSections(), 1);
    EXPECT_EQ(chart.tableView()->numberOfRows(0), 0);
    EXPECT_EQ(scroll.contentSize().width, 19 * 80);
    // The oldest bar is at the left, so opening on the newest means starting at the largest
    // offset.
    EXPECT_EQ(scroll.contentOffset().x, scroll.maxContentOffset().x);
    // The axis lies over the scroll view and stays while the bars move.
    const ui::Rect axisFrame = chart.axisView()->frameInWindow();
    const double before = scroll.contentOffset().x;
    // The newest value's text serves as the handle for the drag, since that label is in view when
    // the chart opens.
    const std::string newest = chart.chartView()->valueLabels().back()->text();
    ASSERT_TRUE(ok(driver.drag(newest, 200, 0)));
    // Dragging to the right brings older bars in, so the offset falls by the distance dragged.
    EXPECT_EQ(scroll.contentOffset().x, before - 200);
    EXPECT_EQ(chart.axisView()->frameInWindow(), axisFrame);
    // Taken after the drag, so that the same number after closing shows that leaving the screen
    // rebuilt nothing.
    const int updates = chart.updateCount();

    std::vector<std::string> posted;
    // The observer writes into posted by reference, so posted is declared before the two results
    // of watch and outlives them.
    auto watch = [&](const char* name) {
        return foundation::NotificationCenter::defaultCenter().addObserver(
            name, [&posted, name](const foundation::Notification&) { posted.push_back(name); });
    };
    auto previous = watch(MoveToPreviousChartNotification), next = watch(MoveToNextChartNotification);
    // From here the driver no longer waits for things to finish, so the test can step time itself
    // and look in between.
    driver.setSettles(false);
    ASSERT_TRUE(ok(driver.chooseSegment("Charts", 1)));
    // The flag is up as soon as the arrow is pressed, before the notification goes out.
    EXPECT_TRUE(chart.aboutToHide());
    // The notification comes after a short delay: nothing at 0.2 seconds, and exactly one, for the
    // next chart, by 0.3.
    advance(0.2);
    EXPECT_TRUE(posted.empty());
    advance(0.1);
    EXPECT_EQ(posted, (std::vector<std::string>{MoveToNextChartNotification}));
    // Closed without animation: already gone.
    EXPECT_EQ(opener_->presentedViewController(), nullptr);
    driver.setSettles(true);
    driver.settle();
    EXPECT_EQ(chart.updateCount(), updates);

    // "Done" closes it animated; the layouts while it leaves rebuild nothing.
    PeriodCycleChartViewController& again = presentChart(1);
    const int built = again.updateCount();
    driver.setSettles(false);
    ASSERT_TRUE(ok(driver.tap("Done")));
    // Still presented right after the tap, because this way of closing is animated, unlike the
    // arrows.
    EXPECT_NE(opener_->presentedViewController(), nullptr);
    // Forces a layout pass in the middle of the closing animation, the moment at which a chart
    // that rebuilds on layout would do so again.
    again.view()->setNeedsLayout();
    advance(0.1);
    again.view()->layoutIfNeeded();
    advance(0.5);
    EXPECT_EQ(opener_->presentedViewController(), nullptr);
    EXPECT_EQ(again.updateCount(), built);
    driver.setSettles(true);
    // The one entry is from the arrow earlier; "Done" asks for no other chart and posts nothing.
    EXPECT_EQ(posted.size(), 1u);
}

// Decades of cycles: the chart makes the labels of the columns shown (and one either side),
// wherever it is scrolled, with the values of those columns; the others are not made.
TEST_F(OlderChartsTest, LongHistoryMakesTheLabelsOfTheColumnsShown) {
    // 120 starts, cycles of 27, 29 and 31 days in turn: 119 bars.
    DayKey key = Key(2005, 1, 1);
    // The length follows from the index, so any column's value can be worked out without a table:
    // column 61 has 61 % 3 = 1, hence 27 + 2 = 29 days.
    for (int i = 0; i < 120; ++i) {
        add(0, key);
        key = DayKeyAddingDays(key, 27 + 2 * (i % 3));
    }
    PeriodCycleChartViewController& chart = presentChart(0);
    ui::ScrollView& scroll = *chart.scrollView();
    const PeriodCycleChartView& bars = *chart.chartView();
    ASSERT_EQ(bars.data().size(), 119u);
    const double width = bars.barWidth();
    struct Case {
        const char* what;
        double offset;
    };
    // The middle case starts 17 points into column 60, so that a column cut by the left edge is
    // covered too. The last case returns to the start to check labels after scrolling both ways.
    const Case cases[] = {
        {"the newest bars, as it opens", scroll.contentOffset().x},
        {"the oldest bars", 0},
        {"the middle", 60 * width + 17},
        {"back to the newest", scroll.maxContentOffset().x},
    };
    for (const Case& c : cases) {
        scroll.setContentOffset({c.offset, 0});
        driver.settle();
        // Read back from the scroll view, so the checks follow where it really stands and not the
        // offset asked for.
        const double left = scroll.contentOffset().x, right = left + scroll.bounds().width;
        // Columns found so far with a value label and with a date label; a second label of one
        // kind in a column shows up as a failed insert.
        std::set<long> values, dates;
        for (const auto& view : bars.subviews()) {
            const auto* label = dynamic_cast<const ui::Label*>(view.get());
            if (!label || label->isHidden()) continue;
            // Labels need not start exactly at the column's edge, so the position is rounded to
            // the nearest column.
            const long column = std::lround(label->frame().x / width);
            // Two columns of slack: one for the extra column made on either side, one for the
            // rounding.
            EXPECT_GE(column, std::floor(left / width) - 2) << c.what;
            EXPECT_LE(column, std::ceil(right / width) + 2) << c.what;
            if (label->textColor() == ui::Color::yellow()) {
                EXPECT_TRUE(values.insert(column).second) << c.what << ": two value labels in column " << column;
                EXPECT_EQ(label->text(), std::to_string(27 + 2 * (column % 3))) << c.what << ", column " << column;
            } else {
                EXPECT_TRUE(dates.insert(column).second) << c.what << ": two date labels in column " << column;
            }
        }
        // Every column in view has both labels.
        for (long column = static_cast<long>(left / width); column < static_cast<long>(std::ceil(right / width)); ++column) {
            EXPECT_TRUE(values.count(column)) << c.what << ": no value over column " << column;
            EXPECT_TRUE(dates.count(column)) << c.what << ": no date under column " << column;
        }
        // Hidden labels count too: nothing is made for the columns out of view.
        EXPECT_LE(bars.subviews().size(), 2 * (scroll.bounds().width / width + 6)) << c.what;
    }
    // With no cycle left the chart opens empty.
    resetData();
    PeriodCycleChartViewController& empty = presentChart(0);
    EXPECT_TRUE(empty.chartView()->data().empty());
    EXPECT_TRUE(empty.chartView()->subviews().empty());
    EXPECT_TRUE(empty.chartView()->valueLabels().empty());
}

TEST_F(OlderChartsTest, ScreenSnapshotShowsBandsBarsAndAxis) {
    // Eight starts 29 days apart give seven equal bars.
    for (int i = 0; i < 8; ++i) add(0, DayKeyAddingDays(Key(2014, 1, 1), i * 29));
    PeriodCycleChartViewController& chart = presentChart(0);
    auto image = gfx::renderScreen();
    const double scale = image->scale();
    // Converts a point of the view to window coordinates, which takes in the scroll offset, and
    // then to pixels by the scale of the image. The point has to be on screen.
    auto at = [&](const ui::View& view, ui::Point p) {
        const ui::Point s = view.convert(p, nullptr);
        return image->pixelAt(static_cast<int>(s.x * scale), static_cast<int>(s.y * scale));
    };
    const PeriodCycleChartView& bars = *chart.chartView();
    const ui::Rect b = bars.bounds();
    const ui::Rect plot{0, 0, b.width, b.height - bars.yOffset()};
    // The newest bar on screen: green inside.
    const ui::Rect bar = bars.barRect(bars.data().size() - 1, plot);
    // Taken 10 points above the foot of the bar and in its middle, away from its edges and from
    // the value label over it.
    const ui::Color green = at(bars, {bar.midX(), bar.maxY() - 10});
    EXPECT_GT(green.green, 0.9);
    EXPECT_LT(green.red, 0.3);
    // A shaded band lighter than an unshaded one; the date strip nearly white.
    const double band = plot.height / 5;
    // Three points left of the bar lies in the space between two bars, so the samples hit the grid
    // behind them. Only x is used; each sample brings its own y.
    const ui::Point gap{bar.x - 3, 0};
    // The plot has five bands, one between each pair of axis labels. Both samples sit at the same
    // relative height, one in the topmost band and one in the next, so the shading is what
    // differs.
    const double shaded = level(at(bars, {gap.x, band * 0.42})), clear = level(at(bars, {gap.x, band * 1.42}));
    EXPECT_NE(shaded, clear);
    // Twelve points below the plot is inside the strip that yOffset() keeps free for the dates.
    EXPECT_GT(level(at(bars, {gap.x, plot.height + 12})), 0.75);
    // The value labels are yellow, the axis labels cyan, the unit yellow.
    for (const auto& label : bars.valueLabels()) EXPECT_EQ(label->textColor(), ui::Color::yellow());
    EXPECT_TRUE(driver.shows("(days)"));
    // This picture goes to the fixture's own folder and must succeed; the one after it is the
    // optional copy for viewing.
    EXPECT_TRUE(ok(driver.snapshot(folder_.path() / "cycle-lengths.png")));
    if (const char* out = std::getenv("CHART_SHOTS")) driver.snapshot(std::string(out) + "/cycle-lengths.png");
}

} // namespace
