#pragma once
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {

// A screen that is one table, its own data source and delegate. Before each appearance it
// loads the table's data the first time and clears the selection.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);

    std::shared_ptr<TableView> tableView();
    TableViewStyle tableStyle() const { return style_; }
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelection_ = on; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    TableViewStyle style_;
    bool clearsSelection_ = true;
};

} // namespace ui
