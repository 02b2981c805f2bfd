#pragma once
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

// The community tab switch. Opening the screen tells the home screen to redraw its tabs.
class SocialSettingsViewController : public ui::TableViewController {
public:
    explicit SocialSettingsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void switchValueChanged(ui::Switch& control);
    void updateHideSocialTab(bool hide);

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath) override { return std::nullopt; }
};
