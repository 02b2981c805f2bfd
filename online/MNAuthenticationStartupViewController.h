#pragma once
// "Welcome": the way into an online account, new users to sign up and existing users to log in.
// A least version: its rows open nothing yet.
#include "platform/ui/TableViewController.h"

class MNAuthenticationStartupViewController : public ui::TableViewController {
public:
    explicit MNAuthenticationStartupViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void cancel();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
};
