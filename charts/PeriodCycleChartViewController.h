/*
 * Declares a view controller that acts as scroll delegate and table data source for its own views.
 * It holds those views through shared pointers and lends them out as raw pointers, which stay null
 * until the view has loaded or, for the scroll view, chart and axis, until placeViews first runs.
 * The flags record whether the first layout has refreshed the chart and whether closing has begun.
 */
#pragma once
// The cycle-length (or period-length) bar chart screen, shown modally in a navigation
// controller: "Done" closes it; the arrows ask for the previous or next chart and close it.

#include <memory>
#include <string>

#include "charts/PeriodCycleAxisView.h"
#include "charts/PeriodCycleChartView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

inline constexpr const char* MoveToPreviousChartNotification = "MoveToPreviousChart";
inline constexpr const char* MoveToNextChartNotification = "MoveToNextChart";

class PeriodCycleChartViewController : public ui::ViewController,
                                       public ui::ScrollViewDelegate,
                                       public ui::TableViewDataSource {
public:
    static constexpr long kScrollViewTag = 500;
    static constexpr long kAxisViewTag = 501;

    explicit PeriodCycleChartViewController(std::string interfaceFile = "PeriodCycleChartViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    int dataType() const { return dataType_; }
    // Has to be called before placeViews makes the chart, which takes the type in its constructor;
    // a later change is not passed on to an existing chart.
    void setDataType(int type) { dataType_ = type; }
    // True from the tap on "Done" or an arrow; nothing here sets it back to false.
    bool aboutToHide() const { return aboutToHide_; }
    // True once the first layout pass has run update; a direct call to update leaves it as it was.
    bool hasJustUpdatedChart() const { return hasJustUpdatedChart_; }
    ui::View* contentSubview() const { return contentSubview_.get(); }
    PeriodCycleChartView* chartView() const { return chartView_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    PeriodCycleAxisView* axisView() const { return axisView_.get(); }
    ui::SegmentedControl* arrows() const { return arrows_.get(); }
    // The table under the chart: one section, no rows; selecting does nothing.
    ui::TableView* tableView() const { return tableView_.get(); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    // How many times the chart was rebuilt from the store.
    int updateCount() const { return updateCount_; }

    void update();
    void done();
    void changeChart(ui::SegmentedControl& control);

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool shouldAutorotate() const { return false; }

private:
    void placeViews();
    void showNewestBars(bool animated);
    void postChange(int segment);

    std::string interfaceFile_;
    int dataType_ = PeriodCycleChartView::CycleLengths;
    bool aboutToHide_ = false;
    bool hasJustUpdatedChart_ = false;
    // Goes up with each chart setup, in placeViews as well as in update.
    int updateCount_ = 0;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<PeriodCycleChartView> chartView_;
    std::shared_ptr<PeriodCycleAxisView> axisView_;
    std::shared_ptr<ui::SegmentedControl> arrows_;
    std::shared_ptr<ui::TableView> tableView_;
};
