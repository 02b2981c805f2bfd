#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The month calendar. So far its frame: the title, the "Home" button of the standard form that
// closes it, and the companion form (the partner's read-only calendar of the older
// contacts-based sync) that the launch stage shows as its first screen. Like every top-level
// screen it becomes the current navigation controller when it appears. The calendar issue
// builds the month.
class CalendarViewController : public ui::ViewController {
public:
    explicit CalendarViewController(std::string interfaceFile = "CalendarViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isCompanion() const { return isCompanion_; }
    void setIsCompanion(bool on) { isCompanion_ = on; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // "Home": closes the presented calendar.
    void done();

private:
    std::string interfaceFile_;
    bool isCompanion_ = false;
};
