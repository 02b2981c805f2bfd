#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The month calendar. So far only what the launch stage needs of its companion form (the
// partner's read-only calendar of the older contacts-based sync): it is created from its
// interface file's name, marked as the companion's and, like every top-level screen, becomes
// the current navigation controller when it appears. The calendar issue builds the month.
class CalendarViewController : public ui::ViewController {
public:
    explicit CalendarViewController(std::string interfaceFile = "CalendarViewController");

    const std::string& interfaceFile() const { return interfaceFile_; }
    bool isCompanion() const { return isCompanion_; }
    void setIsCompanion(bool on) { isCompanion_ = on; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    std::string interfaceFile_;
    bool isCompanion_ = false;
};
