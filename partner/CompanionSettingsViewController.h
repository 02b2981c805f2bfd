#pragma once
#include <memory>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The settings of the partner's read-only calendar of the older contacts sync: the passcode,
// leaving the sync (back to the main database and the home screen), and the help page.
class CompanionSettingsViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    explicit CompanionSettingsViewController(std::string interfaceFile = "CompanionSettingsViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void enablePasscode();
    void activateSync();

    int numberOfRows(ui::TableView&, int) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    ui::Switch* passcodeSwitch() const { return passcodeSwitch_.get(); }
    ui::Switch* disableSwitch() const { return disableSwitch_.get(); }
    ui::TableView* tableView() const { return table_.get(); }

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Switch> passcodeSwitch_, disableSwitch_;
};
