/*
 * Shows the months in a single table for which this screen is both data source and delegate. A tap
 * reports the row, stores it and reloads the table, and the reload moves the check mark, because
 * each cell compares its row with the stored index.
 */
#include "views/MNMonthSelectorViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/Screen.h"

MNMonthSelectorViewController::MNMonthSelectorViewController()
    : months_{"January", "February", "March",     "April",   "May",      "June",
              "July",    "August",   "September", "October", "November", "December"} {}

void MNMonthSelectorViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    root->addSubview(tableView_);
    setView(root);
}

int MNMonthSelectorViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(months_.size()); }

std::shared_ptr<ui::TableViewCell> MNMonthSelectorViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("MonthCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "MonthCell");
    // A row outside the list gets no text from here instead of reading past the end.
    if (ip.row >= 0 && static_cast<size_t>(ip.row) < months_.size())
        cell->textLabel()->setText(foundation::Localized(months_[static_cast<size_t>(ip.row)]));
    // Set both ways, since a reused cell may still carry the mark of another row.
    cell->setAccessoryType(ip.row == selectedMonthIndex_ ? ui::TableViewCellAccessory::Checkmark
                                                         : ui::TableViewCellAccessory::None);
    return cell;
}

void MNMonthSelectorViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    // The delegate is told before the index changes, so during the call selectedMonthIndex() still
    // gives the previous choice and the new one is in the argument.
    if (auto* d = delegate_.get()) d->monthSelectorViewController(*this, ip.row);
    selectedMonthIndex_ = ip.row;
    table.reloadData();
    table.deselectRow(ip, true);
}
