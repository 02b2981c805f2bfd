#pragma once
// Where steps are imported from; so far its frame.

#include "platform/ui/TableViewController.h"


class MNStepsOtherSourcesTableViewController : public ui::TableViewController {
public:
    explicit MNStepsOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}


    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 0; }

};
