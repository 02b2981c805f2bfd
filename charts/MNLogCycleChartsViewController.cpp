/*
 * Holds the period log and the cycle chart as two tabs with the tab bar hidden, and switches
 * between them from a segmented control. Segment numbers are used directly as tab indices, so both
 * lists must keep the same order.
 */
#include "charts/MNLogCycleChartsViewController.h"

#include "charts/EnglishLogViewController.h"
#include "charts/MNCycleChartViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

using foundation::Localized;

MNLogCycleChartsViewController::MNLogCycleChartsViewController() {
    setupViewControllers();
    setHiddenTabBar(true);
}

void MNLogCycleChartsViewController::setupViewControllers() {
    auto log = std::make_shared<EnglishLogViewController>("EnglishLogViewController");
    log->setEmbeddedInTab(true);
    log->setTitle(Localized("Period Log"));
    auto cycle = std::make_shared<MNCycleChartViewController>("MNCycleChartViewController");
    cycle->setTitle(Localized("Cycle"));
    // The log is index 0 and the cycle chart index 1, matching the segments made in viewDidLoad.
    setViewControllers({log, cycle});
}

void MNLogCycleChartsViewController::viewDidLoad() {
    MNTabBarViewController::viewDidLoad();
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(Localized("Home"), ui::BarButtonItemStyle::Bordered, this,
                                                                  &MNLogCycleChartsViewController::home));
    segmentedControl_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{Localized("Log"), Localized("Cycle Chart")});
    segmentedControl_->sizeToFit();
    // Selected before the action is attached, so the control starts on the log.
    segmentedControl_->setSelectedSegmentIndex(0);
    segmentedControl_->addTarget(this, &MNLogCycleChartsViewController::changeView, ui::ControlEvent::ValueChanged);
    navigationItem().setTitleView(segmentedControl_);
}

void MNLogCycleChartsViewController::changeView() {
    // The control exists only once viewDidLoad has run; before that the call changes nothing.
    if (segmentedControl_) setSelectedIndex(segmentedControl_->selectedSegmentIndex());
}

void MNLogCycleChartsViewController::home() { dismissViewController(true); }
