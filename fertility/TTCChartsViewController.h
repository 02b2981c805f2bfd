#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The TTC chart screen. So far its frame: the title and "Home", which closes it; the TTC issue
// builds the chart.
class TTCChartsViewController : public ui::ViewController {
public:
    explicit TTCChartsViewController(std::string interfaceFile = "TTCChartsViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void viewDidLoad() override;
    void home();

private:
    std::string interfaceFile_;
};
