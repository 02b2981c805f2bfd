#pragma once
#include "platform/foundation/Date.h"
#include "platform/ui/ViewController.h"

// The day-note editor. So far its frame: the day as title and "Cancel", which closes it without
// saving; the calendar issue builds the tabs and Save.
class TabbedNotesViewController : public ui::ViewController {
public:
    explicit TabbedNotesViewController(std::string interfaceFile = "TopTabViewController")
        : interfaceFile_(std::move(interfaceFile)) {}

    const std::string& interfaceFile() const { return interfaceFile_; }
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date) { date_ = date; }

    void viewDidLoad() override;
    void cancel();

private:
    std::string interfaceFile_;
    foundation::Date date_;
};
