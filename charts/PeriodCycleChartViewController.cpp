/*
 * Lays a scrolling bar chart under a fixed axis overlay and closes the screen on a button tap.
 * viewDidLoad makes the static views and bar buttons, while placeViews makes the scroll view,
 * chart and axis on first need, since viewWillAppear and update both go through it. The chart is
 * set up first, then the axis takes its maximum and minimum, then showNewestBars reads the chart's
 * width. Two flags keep later layout passes from rebuilding the chart.
 */
#include "charts/PeriodCycleChartViewController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "views/AppServices.h"

PeriodCycleChartViewController::PeriodCycleChartViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {}

void PeriodCycleChartViewController::viewDidLoad() {
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::black());
    tableView_ = std::make_shared<ui::TableView>(root.bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setDataSource(this);
    root.addSubview(tableView_);
    contentSubview_ = std::make_shared<ui::View>(root.bounds());
    contentSubview_->setBackgroundColor(ui::Color::black());
    root.addSubview(contentSubview_);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(foundation::Localized("Done"), ui::BarButtonItemStyle::Bordered,
                                                                  this, &PeriodCycleChartViewController::done));
    arrows_ = std::make_shared<ui::SegmentedControl>(ui::Rect{0, 0, 80, 30}, std::vector<std::string>{"", ""});
    arrows_->setImage(ui::Image::named("back.png"), 0);
    arrows_->setImage(ui::Image::named("forward.png"), 1);
    arrows_->setAccessibilityLabel("Charts");
    arrows_->addTarget(this, &PeriodCycleChartViewController::changeChart, ui::ControlEvent::ValueChanged);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(arrows_));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
}

std::shared_ptr<ui::TableViewCell> PeriodCycleChartViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
}

// Makes each view once; later calls only reset the frames of the scroll view and the axis. The
// order matters: the chart is sized from the scroll view's bounds, and the axis takes its range
// from a chart already set up.
void PeriodCycleChartViewController::placeViews() {
    const ui::Rect content = contentSubview_->bounds();
    if (!scrollView_) {
        scrollView_ = std::make_shared<ui::ScrollView>();
        scrollView_->setTag(kScrollViewTag);
        scrollView_->setBounces(false);
        scrollView_->setShowsHorizontalScrollIndicator(false);
        scrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
        scrollView_->setDelegate(this);
        contentSubview_->addSubview(scrollView_);
    }
    // Leaves 50 points free at the left and 10 at the top: content of 320 by 480 gives a scroll
    // view of 270 by 470.
    scrollView_->setFrame({50, 10, content.width - 50, content.height - 10});
    if (!chartView_) {
        chartView_ = std::make_shared<PeriodCycleChartView>(scrollView_->bounds(), dataType_, false);
        scrollView_->addSubview(chartView_);
        chartView_->setup();
        ++updateCount_;
    }
    if (!axisView_) {
        axisView_ = std::make_shared<PeriodCycleAxisView>(content);
        axisView_->setTag(kAxisViewTag);
        axisView_->setMaximumValue(chartView_->maximumValue());
        axisView_->setMinimumValue(chartView_->minimumValue());
        // The axis covers the whole content, so touches must pass through it to reach the scroll
        // view.
        axisView_->setUserInteractionEnabled(false);
        contentSubview_->addSubview(axisView_); // over the scroll view
    }
    axisView_->setFrame(content);
}

void PeriodCycleChartViewController::showNewestBars(bool animated) {
    const double width = chartView_->frame().width;
    scrollView_->setContentSize({width, scrollView_->bounds().height});
    // The newest 480 points, narrowed to what the scroll view shows, so that they come into
    // view from any offset.
    const double shown = std::min(480.0, scrollView_->bounds().width);
    // With a chart 1000 wide in a 270-point scroll view, shown is 270 and the rectangle starts at
    // 730; in a 600-point one, 480 and 520.
    scrollView_->scrollRectToVisible({width - shown, 0, shown, 320}, animated);
    // Called directly so that the labels match the visible part even if the scroll moves nothing.
    scrollViewDidScroll(*scrollView_);
}

void PeriodCycleChartViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The scroll view gets its delegate before the chart exists, hence the check.
    if (chartView_) chartView_->showLabelsWithin(scrollView.convert(scrollView.bounds(), chartView_.get()));
}

void PeriodCycleChartViewController::viewWillAppear(bool animated) {
    placeViews();
    showNewestBars(true);
}

void PeriodCycleChartViewController::viewDidAppear(bool) {
    AppServices::current()->setCurrentNavController(navigationController());
}

void PeriodCycleChartViewController::update() {
    placeViews();
    // Puts the chart back to the visible size before setup runs again; showNewestBars then takes
    // its resulting width as the content width.
    chartView_->setFrame(scrollView_->bounds());
    chartView_->setup();
    ++updateCount_;
    axisView_->setMaximumValue(chartView_->maximumValue());
    axisView_->setMinimumValue(chartView_->minimumValue());
    showNewestBars(true);
}

void PeriodCycleChartViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    // Set before the early return, so the content keeps below the top inset on every pass.
    contentSubview_->setFrame({0, top, b.width, b.height - top});
    // The layouts of the closing animation rebuild nothing; the first one refreshes once.
    if (aboutToHide_ || hasJustUpdatedChart_) return;
    update();
    hasJustUpdatedChart_ = true;
}

void PeriodCycleChartViewController::done() {
    aboutToHide_ = true;
    dismissViewController(true);
}

void PeriodCycleChartViewController::changeChart(ui::SegmentedControl& control) {
    aboutToHide_ = true;
    const int segment = control.selectedSegmentIndex();
    // The weak reference makes the delayed call do nothing if the controller is gone by then. The
    // segment is read at the tap, not after the delay.
    ui::Weak<PeriodCycleChartViewController> weak(this);
    foundation::dispatchAfter(0.25, [weak, segment] {
        if (auto* self = weak.get()) self->postChange(segment);
    });
}

void PeriodCycleChartViewController::postChange(int segment) {
    // Segment 0 asks for the previous chart, any other value for the next. The request is posted
    // before the dismissal starts.
    foundation::NotificationCenter::defaultCenter().post(segment == 0 ? MoveToPreviousChartNotification
                                                                      : MoveToNextChartNotification);
    if (auto* nav = navigationController()) nav->dismissViewController(false);
    else dismissViewController(false);
}
