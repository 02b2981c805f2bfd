#pragma once
#include "platform/ui/TableViewController.h"

// Weight and temperature display units. Stored weights stay in pounds and temperatures in
// degrees Celsius; only display and entry change.
class UnitSettingsViewController : public ui::TableViewController {
public:
    explicit UnitSettingsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
};
