#pragma once
// How often each mood was recorded in the past week, two weeks or month: a bar chart of shares
// in percent on a fixed 0 to 100 axis, with the range control under it.

#include <memory>
#include <string>
#include <vector>

#include "charts/MNBarChartView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"

class MoodChartViewController : public ui::ViewController {
public:
    explicit MoodChartViewController(std::string interfaceFile = "MoodChartViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::vector<std::string>& pastDaysTitles() const { return pastDaysTitles_; }
    const std::vector<int>& pastDaysValues() const { return pastDaysValues_; }

    // Shows the first range (7 days), whatever the control shows.
    void update();
    // The range control's action: shows the chosen range.
    void pastDaysValueChanged();
    std::vector<MNBarItem> itemsForPastDays(int days) const;
    void companionRestoredData();

    MNBarChartView* moodsBarChartView() const { return moodsBarChartView_.get(); }
    ui::SegmentedControl* pastDaysSegmentedControl() const { return pastDaysSegmentedControl_.get(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    bool shouldAutorotate() const { return false; }

private:
    void showPastDays(int days);
    void addPastDaysSegmentedControl();

    std::string interfaceFile_;
    std::vector<std::string> pastDaysTitles_;
    std::vector<int> pastDaysValues_;
    std::shared_ptr<MNBarChartView> moodsBarChartView_;
    std::shared_ptr<ui::SegmentedControl> pastDaysSegmentedControl_;
    foundation::ObserverToken restoredObserver_;
};
