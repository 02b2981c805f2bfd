#pragma once
// The script-drawn line chart screen, opened from the day tabs' chart shortcuts. So far its
// frame: the chart kind and the title; the line charts issue draws the page.

#include <string>

#include "platform/ui/ViewController.h"

// Chart kinds shared by the chart screens.
enum class MNChartType { TTC = 0, Weight = 1, Symptoms = 2, Temperature = 3, Steps = 4 };

class MNJSLineChartViewController : public ui::ViewController {
public:
    explicit MNJSLineChartViewController(std::string interfaceFile = "MNJSLineChartViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    MNChartType chartType() const { return chartType_; }
    void setChartType(MNChartType type) { chartType_ = type; }

private:
    std::string interfaceFile_;
    MNChartType chartType_ = MNChartType::TTC;
};
