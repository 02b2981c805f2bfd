#pragma once
#include "platform/ui/TableViewController.h"

// Chooses how often the home screen reminds of an e-mail backup, and when it next does.
class BackupScheduleViewController : public ui::TableViewController {
public:
    explicit BackupScheduleViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
};
