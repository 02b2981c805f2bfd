#pragma once
// The Period Log and the charts side by side under a tab bar, or the charts only, opened on a
// chosen chart. Presented in a navigation controller of its own; "Home" closes it.

#include <cstdint>
#include <memory>

#include "views/MNTabBarViewController.h"

class MNLogChartsViewController : public MNTabBarViewController {
public:
    // The charts of the charts-only form (not the chart kinds of the line charts).
    enum DefaultChart : std::uint64_t { Temperature = 0, Weight = 1, Symptoms = 2, Moods = 3, Cycle = 4 };

    // Tabs Period Log, Weight, Temperature, Symptoms, Moods, Cycle.
    MNLogChartsViewController();
    // Tabs Weight, Temperature, Symptoms, Moods, Cycle, opening on `defaultChart`; any other number
    // opens on the container's default tab.
    static std::shared_ptr<MNLogChartsViewController> initForChartsOnlyWithDefaultChart(std::uint64_t defaultChart);

    bool chartsOnly() const { return chartsOnly_; }
    std::uint64_t defaultChartType() const { return defaultChartType_; }

    void viewDidLoad() override;
    bool shouldAutorotate() const { return false; }
    void home();

private:
    MNLogChartsViewController(bool chartsOnly, std::uint64_t defaultChart);
    void setupViewControllers();

    bool chartsOnly_ = false;
    std::uint64_t defaultChartType_ = 0;
};
