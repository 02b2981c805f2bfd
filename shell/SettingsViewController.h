#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The main settings list. So far its frame (the title and "Home", which closes it) and the
// Security row; the settings issue builds the rest of the list around it.
class SettingsViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    explicit SettingsViewController(std::string interfaceFile = "SettingsViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }
    // Opened from inside another screen's navigation: no "Home" button.
    bool hideHomeAction() const { return hideHomeAction_; }
    void setHideHomeAction(bool hide) { hideHomeAction_ = hide; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void cancel();
    void loadSecuritySetting();

    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::string interfaceFile_;
    bool hideHomeAction_ = false;
    std::shared_ptr<ui::TableView> tableView_;
};
