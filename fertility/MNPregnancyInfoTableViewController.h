#pragma once
#include "model/Period.h"
#include "platform/ui/TableViewController.h"

// The pregnancy information screen. So far the least of it: the pregnancy's day; the pregnancy
// issue builds the rest.
class MNPregnancyInfoTableViewController : public ui::TableViewController {
public:
    explicit MNPregnancyInfoTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const Period& pregnancy() const { return pregnancy_; }
    void setPregnancy(const Period& pregnancy) { pregnancy_ = pregnancy; }

    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    Period pregnancy_;
};
