/*
 * Declares a month picker that holds its choice as a zero-based index and reports taps through an
 * optional, weakly held delegate. The index can be set before the view exists, since the cells
 * read it when they are built.
 */
#pragma once
// A screen listing the twelve months with a check mark on the chosen one.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// Declared ahead because the delegate's message names the screen before its class is defined.
class MNMonthSelectorViewController;

// Optional.
class MNMonthSelectorViewControllerDelegate : public virtual ui::Object {
public:
    // A month row (0 to 11) was tapped.
    virtual void monthSelectorViewController(MNMonthSelectorViewController& screen, int monthIndex) {}
};

class MNMonthSelectorViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    MNMonthSelectorViewController();

    // English keys, localized when shown.
    const std::vector<std::string>& months() const { return months_; }
    int selectedMonthIndex() const { return selectedMonthIndex_; }
    // Stores the index without reloading the table or telling the delegate. A value outside 0 to
    // 11 matches no row, so no month is marked.
    void setSelectedMonthIndex(int index) { selectedMonthIndex_ = index; }
    MNMonthSelectorViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNMonthSelectorViewControllerDelegate> delegate) { delegate_ = delegate; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }

    void loadView() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::vector<std::string> months_;
    int selectedMonthIndex_ = 0;
    // Null until loadView has run.
    std::shared_ptr<ui::TableView> tableView_;
    // Weak, so the screen does not keep its delegate alive.
    ui::Weak<MNMonthSelectorViewControllerDelegate> delegate_;
};
