/*
 * Builds a table view with the screen's bounds, makes the controller its data source and delegate,
 * and deselects its rows before an appearance.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace ui {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

std::shared_ptr<TableView> TableViewController::tableView() { return std::dynamic_pointer_cast<TableView>(view()); }

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::bounds(), style_);
    table->setAutoresizingMask(Autoresizing::FlexibleSize);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    auto table = tableView();
    // Null when the controller's view is not a TableView, since tableView() casts dynamically.
    if (!table) return;
    if (clearsSelection_)
        for (auto& ip : table->indexPathsForSelectedRows()) table->deselectRow(ip, animated);
}

} // namespace ui
