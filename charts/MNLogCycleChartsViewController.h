#pragma once
// The Period Log and the cycle chart in one presented screen, switched by a segmented control in
// the navigation bar instead of a tab bar.

#include <memory>

#include "platform/ui/SegmentedControl.h"
#include "views/MNTabBarViewController.h"

class MNLogCycleChartsViewController : public MNTabBarViewController {
public:
    MNLogCycleChartsViewController();

    ui::SegmentedControl* segmentedControl() const { return segmentedControl_.get(); }

    void viewDidLoad() override;
    // The control's value-changed action: shows the screen of the chosen segment.
    void changeView();
    void home();

private:
    void setupViewControllers();

    std::shared_ptr<ui::SegmentedControl> segmentedControl_;
};
