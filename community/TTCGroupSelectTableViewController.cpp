#include "community/TTCGroupSelectTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

void TTCGroupSelectTableViewController::setGroups(std::vector<MNSymptomGroup> groups) {
    groups_ = std::move(groups);
    groupsSet_ = true;
    selected_.reset();
    if (isViewLoaded()) tableView()->reloadData();
}

void TTCGroupSelectTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Choose Group"));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        foundation::Localized("Next"), ui::BarButtonItemStyle::Done, this, &TTCGroupSelectTableViewController::next));
    if (!groupsSet_) fetchGroups();
}

// No community service for the groups yet: the fetch ends at once, without groups.
void TTCGroupSelectTableViewController::fetchGroups() { tableView()->reloadData(); }

void TTCGroupSelectTableViewController::next() {
    std::optional<MNSymptomGroup> group;
    if (selected_ && *selected_ < groups_.size()) group = groups_[*selected_];
    if (auto* d = delegate_.get()) d->ttcGroupSelectTableViewController(*this, group);
}

std::shared_ptr<ui::TableViewCell> TTCGroupSelectTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("TTCGroupID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TTCGroupID");
    const MNSymptomGroup& group = groups_.at(static_cast<std::size_t>(ip.row));
    cell->textLabel()->setText(group.name.value_or(""));
    cell->setAccessoryType(selected_ == static_cast<std::size_t>(ip.row) ? ui::TableViewCellAccessory::Checkmark
                                                                        : ui::TableViewCellAccessory::None);
    return cell;
}

void TTCGroupSelectTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    selected_ = static_cast<std::size_t>(ip.row);
    table.deselectRow(ip, true);
    table.reloadData();
}
