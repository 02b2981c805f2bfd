#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class ReportsViewController;

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class ReportsViewController : public ui::TableViewController {
public:
    explicit ReportsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

private:
};
