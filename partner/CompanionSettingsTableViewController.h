#pragma once
#include "platform/ui/TableViewController.h"

// The companion settings. So far its frame: the title and "Home", which closes it; the partner
// issue builds the rows.
class CompanionSettingsTableViewController : public ui::TableViewController {
public:
    explicit CompanionSettingsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void done();
};
