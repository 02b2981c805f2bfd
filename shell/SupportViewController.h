#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The support menu: the questions with the feedback mail, a store review, a mail to a friend,
// the maker's blog and the about screen.
class SupportViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    enum Row { SupportRow = 0, ReviewRow, TellAFriendRow, BlogRow, AboutRow, RowCount };

    explicit SupportViewController(std::string interfaceFile = "SupportViewController") : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const std::shared_ptr<ui::TableView>& supportTableView() const { return supportTableView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // The row texts, as the menu shows them.
    static std::string titleForRow(int row);

private:
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::string interfaceFile_;
    std::shared_ptr<ui::TableView> supportTableView_;
};
