// The scrolling bar chart: its value range, where each column puts its bar and value text, the
// data height the grid divides, and a table that keeps only the columns it shows while scrolled.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/MNBarChartView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// Labels count up from "d0", because items.size() is read before the new item goes in, so a label
// names the item's index. A negative value gets the text "Preg"; others get std::to_string's six
// decimals, so 10 reads "10.000000".
std::vector<MNBarItem> itemsOf(const std::vector<double>& values) {
    std::vector<MNBarItem> items;
    for (double v : values) items.push_back({"d" + std::to_string(items.size()), v, v < 0 ? "Preg" : std::to_string(v)});
    return items;
}

// The bar view and value label of a placed column.
struct Column {
    const ui::View* bar = nullptr;
    const ui::Label* value = nullptr;
    const ui::Label* caption = nullptr;
};
// Sorts the subviews by kind: a label exactly 20 points high is the caption, a label of another
// height is the value text, and a view that is no label is the bar. A part that is not there stays
// null, so callers check before they dereference. The pointers belong to the column and last only
// as long as it does.
Column columnParts(const ui::View& column) {
    Column c;
    for (auto& v : column.subviews()) {
        if (auto l = dynamic_cast<const ui::Label*>(v.get())) {
            (l->frame().height == 20 ? c.caption : c.value) = l;
        } else {
            c.bar = v.get();
        }
    }
    return c;
}

// The divisions are set before the first layout pass, so the data rectangle and the grid are
// already in place when a test reads them.
std::shared_ptr<MNBarChartView> chart(double width, double height, int divisions = 4) {
    auto view = std::make_shared<MNBarChartView>(ui::Rect{0, 0, width, height});
    view->setYDivisions(divisions);
    view->layoutIfNeeded();
    return view;
}

TEST(BarChartView, ValueRangeComesFromTheNonNegativeItems) {
    struct Case {
        const char* what;
        std::vector<double> values;
        float minimum, maximum, itemsMaximum;
    };
    // When the values lie within one whole number of each other, 5 is added to the top of the
    // range: 0.8 becomes 5.8, and no items give 0 + 5. Further apart, the largest value is the top
    // as it stands. The items' own maximum never has the 5 in it.
    const Case cases[] = {
        {"no items", {}, 0, 5, 0},
        {"values within one whole number", {0.3, 0.8}, 0, 5.8f, 0.8f},
        {"a negative item is left out", {10, 20, -1}, 0, 20, 20},
        {"whole numbers apart", {28, 31, 26}, 0, 31, 31},
        {"only a negative item", {-1}, 0, 5, 0},
    };
    for (const Case& c : cases) {
        auto view = chart(320, 200);
        view->setItems(itemsOf(c.values));
        EXPECT_FLOAT_EQ(view->minimumValue(), c.minimum) << c.what;
        EXPECT_FLOAT_EQ(view->maximumValue(), c.maximum) << c.what;
        EXPECT_FLOAT_EQ(view->itemsMaximumValue(), c.itemsMaximum) << c.what;
    }
}

TEST(BarChartView, NoItemsPlaceNoColumnAndHaveNoContentWidth) {
    auto view = chart(320, 200);
    view->setItems({});
    view->reloadData();
    view->scrollToEndAnimated(false);
    view->layoutIfNeeded();
    EXPECT_EQ(view->dataTableView().numberOfItems(), 0u);
    EXPECT_TRUE(view->dataTableView().visibleViews().empty());
    EXPECT_TRUE(view->dataTableView().containerView().subviews().empty());
    EXPECT_EQ(view->dataTableView().contentSize().width, 0);
}

TEST(BarChartView, DataHeightIsAWholeMultipleOfTheDivisions) {
    struct Case {
        double height;
        int divisions;
        double dataHeight;
    };
    // The captions take 20 points, and the rest is rounded down to a whole number of points per
    // division. 203 high with 5 divisions leaves 183, so 36 each and 180 in all; 200 with 7 leaves
    // 180, so 25 each and 175. A height of 19 is less than the caption and gives 0, not -1.
    const Case cases[] = {{200, 4, 180}, {203, 5, 180}, {200, 7, 175}, {19, 4, 0}};
    for (const Case& c : cases) {
        auto view = chart(320, c.height, c.divisions);
        EXPECT_EQ(view->dataRect().height, c.dataHeight) << c.height << " / " << c.divisions;
        // The lines bound the divisions at both ends, so 4 divisions need 5 lines.
        EXPECT_EQ(view->gridView().count(), c.divisions + 1);
        EXPECT_FLOAT_EQ(view->gridView().height(), static_cast<float>(c.dataHeight / c.divisions));
        EXPECT_EQ(view->gridView().frame().height, c.dataHeight + 1);
    }
    // A division count below 1 is ignored.
    auto view = chart(320, 200, 4);
    view->setYDivisions(0);
    view->setYDivisions(-3);
    view->layoutIfNeeded();
    EXPECT_EQ(view->yDivisions(), 4);
    EXPECT_EQ(view->dataRect().height, 180);
}

TEST(BarChartView, ColumnsPlaceBarsAndValueTexts) {
    const ui::Color white = ui::Color::whiteColor(), grey = ui::Color::rgb(152, 152, 152);
    struct Case {
        const char* what;
        std::vector<double> values;
        bool labelOnTop;
        std::size_t column;
        // The value's share of the range times the 180 points of the data area: 10 of 20 gives 90,
        // and 95 of 100 gives 171. The latter leaves only about 9 points above the bar, too few
        // for a text that starts 15 above it.
        double barHeight;
        bool inside;
    };
    // 200 points high, 4 divisions: the data area is 180 high; the range is 0 to the largest.
    const Case cases[] = {
        {"the largest bar fills the data area", {10, 20}, false, 1, 180, true},
        {"half the range", {10, 20}, false, 0, 90, true},
        {"a negative item is as tall as the largest", {10, 20, -1}, false, 2, 180, true},
        {"a value at the minimum has no height and its text stands above", {0, 10}, false, 0, 0, false},
        {"on top when there is room", {50, 100}, true, 0, 90, false},
        {"within 15 points of the top the text stays inside", {95, 100}, true, 0, 171, true},
    };
    for (const Case& c : cases) {
        auto view = chart(320, 200);
        view->setShowBarLabelOnTopIfPossible(c.labelOnTop);
        view->setItems(itemsOf(c.values));
        view->reloadData();
        view->layoutIfNeeded();
        auto& table = view->dataTableView();
        // The index counts from the first visible column. It equals the item's index here because
        // at most three columns are placed and the table has not been scrolled.
        ASSERT_GT(table.visibleViews().size(), c.column) << c.what;
        const Column parts = columnParts(*table.visibleViews()[c.column]);
        ASSERT_TRUE(parts.bar && parts.value && parts.caption) << c.what;
        EXPECT_NEAR(parts.bar->frame().height, c.barHeight, 1e-3) << c.what;
        // The bar stands on the data area's bottom (plus half a device pixel).
        EXPECT_NEAR(parts.bar->frame().maxY(), 180 + 0.5 / ui::Screen::scale(), 1e-3) << c.what;
        // A margin of 3 and a bar of 45 leave another 3 on the right of the 51-point column that
        // the table tests below count with.
        EXPECT_EQ(parts.bar->frame().x, 3) << c.what;
        EXPECT_EQ(parts.bar->frame().width, 45) << c.what;
        const double top = parts.bar->frame().y;
        // A text inside the bar starts 5 points below the bar's top and is white; one above it
        // starts 15 points over the top and is grey.
        EXPECT_NEAR(parts.value->frame().y, c.inside ? top + 5 : top - 15, 1e-3) << c.what;
        EXPECT_EQ(parts.value->textColor(), c.inside ? white : grey) << c.what;
        EXPECT_EQ(parts.value->text(), itemsOf(c.values)[c.column].valueString) << c.what;
        EXPECT_EQ(parts.caption->frame(), (ui::Rect{3, 180, 45, 20})) << c.what;
        EXPECT_EQ(parts.caption->text(), "d" + std::to_string(c.column)) << c.what;
    }
}

TEST(BarChartView, AValueAboveAFixedMaximumRisesAboveTheDataArea) {
    auto view = chart(320, 200);
    view->setItems(itemsOf({114.3}));
    // Set after the items, because setItems() works out a range from them. With 100 fixed as the
    // top, 114.3 gives a bar of 205.74 points, whose top lies about 25 points above the data area.
    view->setMaximumValue(100);
    view->reloadData();
    view->layoutIfNeeded();
    const Column parts = columnParts(*view->dataTableView().visibleViews().front());
    EXPECT_LT(parts.bar->frame().y, 0);
    EXPECT_NEAR(parts.bar->frame().height, 180 * 1.143, 0.01);
}

TEST(BarChartView, AxisFollowsTheRangeAndSitsOnTheGridLines) {
    auto view = chart(320, 200, 5);
    view->setShowYAxis(true);
    view->setItems({});
    // Without items the range would end at 5, so both ends are set by hand after setItems().
    view->setMaximumValue(100);
    view->setMinimumValue(0);
    view->layoutIfNeeded();
    ASSERT_NE(view->yAxisView(), nullptr);
    const MNYAxisView& axis = *view->yAxisView();
    EXPECT_EQ(axis.labelTexts(), (std::vector<std::string>{"100", "80", "60", "40", "20", "0"}));
    // The axis reaches 7 points past the data area at the top and at the bottom: 180 + 2 * 7 =
    // 194. Its height() is the distance between two labels, 180 / 5 = 36, not the height of its
    // frame.
    EXPECT_EQ(axis.frame(), (ui::Rect{0, -7, 38, 194}));
    EXPECT_FLOAT_EQ(axis.height(), 36);
    // The table and the data area move right of the axis.
    EXPECT_EQ(view->dataTableView().frame().x, 38);
    EXPECT_EQ(view->dataRect().x, 38);
}

TEST(HorizontalTableView, KeepsOnlyTheVisibleColumnsWhileScrolled) {
    auto view = chart(320, 200);
    std::vector<double> values(300);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 40);
    view->setItems(itemsOf(values));
    view->reloadData();
    view->layoutIfNeeded();
    auto& table = view->dataTableView();
    EXPECT_EQ(table.contentSize().width, 300 * 51);
    // 320 points hold 6.27 columns of 51, rounded up to 7. One more is allowed because a column
    // can be cut at both edges at once, which makes 8.
    const std::size_t limit = static_cast<std::size_t>(std::ceil(320.0 / 51)) + 1;
    const ui::Point end = table.maxContentOffset();
    std::size_t largest = 0;
    // A step of 7 does not divide 51, so the columns are cut at many different places. The loop
    // runs up to 7 past the end and the offset is clamped below, so the last pass stands exactly
    // at the end, which the check after the loop relies on.
    for (double x = table.minContentOffset().x; x <= end.x + 7; x += 7) {
        // The offset alone: the scroll view must ask for a layout pass itself.
        table.setContentOffset({std::min(x, end.x), 0});
        view->layoutIfNeeded();
        const auto& shown = table.visibleViews();
        const auto& paths = table.visibleIndexPaths();
        ASSERT_FALSE(shown.empty()) << x;
        ASSERT_EQ(shown.size(), paths.size());
        ASSERT_EQ(table.containerView().subviews().size(), shown.size()) << x;
        largest = std::max(largest, shown.size());
        ASSERT_LE(shown.size(), limit) << "at offset " << x;
        // Consecutive items, left to right, at their places, covering the visible span.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(paths[i].row, paths[0].row + static_cast<int>(i));
            EXPECT_EQ(shown[i]->frame().x, 51.0 * paths[i].row);
        }
        const double left = table.contentOffset().x, right = left + 320;
        // At the ends the insets show 6 points without a column, so the span to be covered is
        // clamped to the content, 0 to 15300.
        EXPECT_LE(shown.front()->frame().x, std::max(left, 0.0)) << x;
        EXPECT_GE(shown.back()->frame().maxX(), std::min(right, 300.0 * 51)) << x;
    }
    // The upper limit alone would also accept a table that shows too few columns, so 7 must have
    // been reached at least once.
    EXPECT_GE(largest, limit - 1);
    EXPECT_EQ(table.visibleIndexPaths().back().row, 299);
}

TEST(HorizontalTableView, ScrollsToTheEndOrTheStartAndReloadsFromTheStart) {
    auto view = chart(320, 200);
    auto& table = view->dataTableView();
    view->setItems(itemsOf({1, 2, 3}));
    view->reloadData();
    view->scrollToEndAnimated(false);
    // The content is 153 wide, and 153 + 6 - 320 would give -161; the offset stops at the left
    // inset instead.
    EXPECT_EQ(table.contentOffset().x, -6); // narrower than the view: from the left inset
    view->setItems(itemsOf(std::vector<double>(40, 3)));
    view->reloadData();
    view->scrollToEndAnimated(false);
    // The content width of 2040 plus the right inset of 6, less the view's 320, is 1726. It is
    // already right before a layout pass, so reloadData() must have updated the content size by
    // itself.
    EXPECT_EQ(table.contentOffset().x, 40 * 51 + 6 - 320);
    view->layoutIfNeeded();
    EXPECT_EQ(table.visibleIndexPaths().back().row, 39);
    // A reload to fewer items starts over at the left with only those.
    view->setItems(itemsOf({5, 6}));
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(table.contentOffset().x, 0);
    ASSERT_EQ(table.visibleIndexPaths().size(), 2u);
    EXPECT_EQ(table.visibleIndexPaths().back().row, 1);
}

} // namespace
