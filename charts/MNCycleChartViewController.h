#pragma once
// The cycle chart screen, pushed from the day-note editor's chart shortcuts. So far its frame:
// the title "Cycle"; the bar charts issue builds the chart.

#include <string>

#include "platform/foundation/Strings.h"
#include "platform/ui/ViewController.h"

class MNCycleChartViewController : public ui::ViewController {
public:
    explicit MNCycleChartViewController(std::string interfaceFile = "MNCycleChartViewController")
        : interfaceFile_(std::move(interfaceFile)) {
        setTitle(foundation::Localized("Cycle"));
    }
    const std::string& interfaceFile() const { return interfaceFile_; }

private:
    std::string interfaceFile_;
};
