#pragma once
// The mood chart screen, opened from the Moods tab's chart shortcut. So far its frame: the title
// "Moods"; the bar charts issue builds the chart.

#include <string>

#include "platform/foundation/Strings.h"
#include "platform/ui/ViewController.h"

class MoodChartViewController : public ui::ViewController {
public:
    explicit MoodChartViewController(std::string interfaceFile = "MoodChartViewController")
        : interfaceFile_(std::move(interfaceFile)) {
        setTitle(foundation::Localized("Moods"));
    }
    const std::string& interfaceFile() const { return interfaceFile_; }

private:
    std::string interfaceFile_;
};
