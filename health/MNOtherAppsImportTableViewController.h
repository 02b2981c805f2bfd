/*
 * Declares a screen that is all header: its table reports one section with no rows, and
 * headerView() returns the one text header, creating it when first asked.
 */
#pragma once
// How other applications' data reaches this one: through the health store.

#include <memory>

#include "platform/ui/TableViewController.h"

class MNTextHeaderView;

class MNOtherAppsImportTableViewController : public ui::TableViewController {
public:
    explicit MNOtherAppsImportTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 0; }
    MNTextHeaderView& headerView();

private:
    std::shared_ptr<MNTextHeaderView> headerView_;
};
