#pragma once
// Where calories are imported from; so far its frame.

#include "platform/ui/TableViewController.h"


class MNNutritionOtherSourcesTableViewController : public ui::TableViewController {
public:
    explicit MNNutritionOtherSourcesTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}


    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 0; }

};
