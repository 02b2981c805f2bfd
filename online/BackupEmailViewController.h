/*
 * Declares a one-row form screen that is its own table's data source and saves its text field when
 * the view is about to disappear.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

// Edits the address the backup mail goes to; whatever the field holds is kept on leaving.
class BackupEmailViewController : public ui::ViewController, public ui::TableViewDataSource {
public:
    explicit BackupEmailViewController(std::string interfaceFile = "BackupEmailViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    // Borrowed pointers: the field exists from construction on, while tableView() returns null
    // until loadView() has run.
    ui::TextField* emailTextField() const { return emailTextField_.get(); }
    ui::TableView* tableView() const { return tableView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // One section with one row, so cellForRow() can ignore the index path.
    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::TextField> emailTextField_;
    std::shared_ptr<ui::TableView> tableView_;
};
