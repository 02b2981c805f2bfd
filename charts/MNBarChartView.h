#pragma once
// A horizontally scrolling bar chart: one column per item with its bar, its value text and its
// caption, grey grid lines over the data area and, when asked, a fixed value axis on the left.

#include <memory>
#include <string>
#include <vector>

#include "charts/MNHorizontalTableView.h"
#include "charts/MNYAxisView.h"
#include "views/MNGridView.h"

// One bar: the caption under it, its value (negative: drawn as tall as the largest item) and
// the text shown on or above it.
struct MNBarItem {
    std::string label;
    double value = 0;
    std::string valueString;
};

class MNBarChartView : public ui::View, public MNHorizontalTableViewDataSource {
public:
    explicit MNBarChartView(const ui::Rect& frame = {});

    // Where a column's caption, bar and value text sit, for a value.
    struct ColumnLayout {
        ui::Rect bar;
        ui::Rect valueLabel;
        bool valueInside = true; // white inside the bar, else grey above it
    };

    const std::vector<MNBarItem>& items() const { return items_; }
    void setItems(std::vector<MNBarItem> items);
    void reloadData() { dataTableView_->reloadData(); }
    void scrollToEndAnimated(bool animated) { dataTableView_->scrollToEndAnimated(animated); }

    ui::Color barColor() const { return barColor_; }
    void setBarColor(const ui::Color& color) { barColor_ = color; }
    float barWidth() const { return barWidth_; }
    void setBarWidth(float width);
    int yDivisions() const { return yDivisions_; }
    // Values below 1 are ignored.
    void setYDivisions(int divisions);
    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value);
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value);
    float itemsMaximumValue() const { return itemsMaximumValue_; }
    bool showYAxis() const { return yAxisView_ != nullptr; }
    void setShowYAxis(bool show);
    bool showBarLabelOnTopIfPossible() const { return labelOnTop_; }
    void setShowBarLabelOnTopIfPossible(bool on) { labelOnTop_ = on; }

    ui::Rect dataRect() const { return dataRect_; }
    MNHorizontalTableView& dataTableView() const { return *dataTableView_; }
    MNGridView& gridView() const { return *gridView_; }
    MNYAxisView* yAxisView() const { return yAxisView_.get(); }

    ColumnLayout columnLayout(double value) const;

    void layoutSubviews() override;
    std::size_t horizontalTableViewNumberOfItems(MNHorizontalTableView&) override { return items_.size(); }
    std::shared_ptr<ui::View> horizontalTableViewCellForRowAtIndexPath(MNHorizontalTableView& table,
                                                                      const ui::IndexPath& path) override;

private:
    std::vector<MNBarItem> items_;
    ui::Color barColor_ = ui::Color::gray();
    float barWidth_ = 51;
    int yDivisions_ = 4;
    float minimumValue_ = 0;
    float maximumValue_ = 100;
    float itemsMaximumValue_ = 0;
    bool labelOnTop_ = false;
    ui::Rect dataRect_;
    std::shared_ptr<MNHorizontalTableView> dataTableView_;
    std::shared_ptr<MNGridView> gridView_;
    std::shared_ptr<MNYAxisView> yAxisView_;
};
