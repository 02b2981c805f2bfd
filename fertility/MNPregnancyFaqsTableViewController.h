#pragma once
#include "platform/ui/TableViewController.h"

// The pregnancy questions list. So far its frame: the title and "Home", which closes it; the
// pregnancy issue fetches the articles.
class MNPregnancyFaqsTableViewController : public ui::TableViewController {
public:
    explicit MNPregnancyFaqsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void cancel();
};
