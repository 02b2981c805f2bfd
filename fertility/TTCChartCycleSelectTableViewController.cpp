/*
 * Lists the cycles and keeps the current choice in selectedCycles_, newest first. Rows run
 * opposite to cycles_, so both drawing and tapping go through cycleForRow to find the cycle of a
 * row. A tap changes the choice through addCycleToSelection or removeCycleFromSelection, and
 * viewWillDisappear hands the result to the delegate.
 */
#include "fertility/TTCChartCycleSelectTableViewController.h"

#include <algorithm>

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

TTCChartCycleSelectTableViewController::TTCChartCycleSelectTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {}

// The list is taken as given, neither sorted nor cut to two, so the caller must pass it newest
// first; addCycleToSelection counts on that order.
void TTCChartCycleSelectTableViewController::setInitialSelectedCycles(std::vector<Period> cycles) {
    initialSelectedCycles_ = std::move(cycles);
    selectedCycles_ = initialSelectedCycles_;
}

bool TTCChartCycleSelectTableViewController::isCycleCurrentlySelected(const Period& cycle) const {
    return std::any_of(selectedCycles_.begin(), selectedCycles_.end(),
                       [&](const Period& p) { return p.yyyymmdd() == cycle.yyyymmdd(); });
}

void TTCChartCycleSelectTableViewController::addCycleToSelection(const Period& cycle) {
    // Inserting before the first cycle that is not newer keeps the order. With the 20th of a month
    // chosen, the 25th stops at the 20th and goes in front of it; the 5th finds nothing and goes
    // to the end.
    auto at = std::find_if(selectedCycles_.begin(), selectedCycles_.end(),
                           [&](const Period& p) { return p.yyyymmdd() <= cycle.yyyymmdd(); });
    selectedCycles_.insert(at, cycle);
}

void TTCChartCycleSelectTableViewController::removeCycleFromSelection(const Period& cycle) {
    auto at = std::find_if(selectedCycles_.begin(), selectedCycles_.end(),
                           [&](const Period& p) { return p.yyyymmdd() == cycle.yyyymmdd(); });
    if (at != selectedCycles_.end()) selectedCycles_.erase(at);
}

void TTCChartCycleSelectTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Change/Compare Charts"));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

void TTCChartCycleSelectTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    // Reported even when the choice did not change; a delegate that is already gone is skipped.
    if (auto* d = delegate_.get()) d->ttcChartCycleSelectTableViewController(*this, selectedCycles_);
}

std::optional<std::string> TTCChartCycleSelectTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Select up to two cycles");
}

const Period* TTCChartCycleSelectTableViewController::cycleForRow(int row) const {
    // With 5 cycles, row 0 gives index 4 and row 4 gives index 0, while row 5 gives -1 and so
    // null. The pointer leads into cycles_ and holds only until setCycles replaces the list.
    const int index = static_cast<int>(cycles_.size()) - 1 - row;
    if (row < 0 || index < 0) return nullptr;
    return &cycles_[static_cast<size_t>(index)];
}

std::shared_ptr<ui::TableViewCell> TTCChartCycleSelectTableViewController::cellForRow(ui::TableView& table,
                                                                                      ui::IndexPath indexPath) {
    constexpr const char* kCellID = "CycleID";
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellID);
    const Period* cycle = cycleForRow(indexPath.row);
    // A row without a cycle or a date gets empty text, which also wipes what a reused cell showed
    // before.
    const foundation::OptionalDate date = cycle ? cycle->date() : foundation::OptionalDate();
    cell->textLabel()->setText(date ? dateFormatter_.stringFromDate(*date) : std::string());
    cell->setAccessoryType(cycle && isCycleCurrentlySelected(*cycle) ? ui::TableViewCellAccessory::Checkmark
                                                                     : ui::TableViewCellAccessory::None);
    return cell;
}

void TTCChartCycleSelectTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (const Period* cycle = cycleForRow(indexPath.row)) {
        // One or two cycles stay chosen: the only one cannot go, a third cannot come.
        const bool selected = isCycleCurrentlySelected(*cycle);
        // With only A chosen, changing to B alone takes two taps: B joins first, then A can go.
        if (selected && selectedCycles_.size() >= 2) removeCycleFromSelection(*cycle);
        else if (!selected && selectedCycles_.size() <= 1) addCycleToSelection(*cycle);
    }
    // Reloading the tapped row is enough, because a tap never swaps out another cycle.
    table.reloadRows({indexPath}, ui::TableViewRowAnimation::None);
}
