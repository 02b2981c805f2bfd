#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class FaqViewController;

// So far the frame of the screen: how it is created and its title; its own issue builds the rest.
class FaqViewController : public ui::TableViewController {
public:
    explicit FaqViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

private:
};
