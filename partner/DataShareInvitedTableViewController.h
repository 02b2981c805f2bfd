#pragma once
#include <string>

#include "platform/ui/TableViewController.h"

class DataShareInvitedTableViewController;

// The invited partner of a sharing account. So far the row that names the partner; the sharing
// settings behind it come with their own screen.
class DataShareInvitedTableViewController : public ui::TableViewController {
public:
    explicit DataShareInvitedTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    void viewDidLoad() override;

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
};
