/*
 * Lists groups with at most one checked, filled by a network fetch. viewDidLoad starts the fetch
 * with the right bar button disabled, and either outcome passes through fetchEnded, which enables
 * the button and redraws the rows. Taps move the selection, and next() reports it. A fetch still
 * running is cancelled when the screen disappears or is destroyed.
 */
#include "community/TTCGroupSelectTableViewController.h"

#include "community/MNSocialService.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

TTCGroupSelectTableViewController::~TTCGroupSelectTableViewController() { cancelAllNetworkRequests(); }

void TTCGroupSelectTableViewController::setFetchTTCGroupsTask(std::shared_ptr<MNServiceTask> task) {
    // Null cancels and clears, which is how cancelAllNetworkRequests works; passing the stored
    // task again leaves it running.
    if (fetchTTCGroupsTask_ && fetchTTCGroupsTask_ != task) fetchTTCGroupsTask_->cancel();
    fetchTTCGroupsTask_ = std::move(task);
}

void TTCGroupSelectTableViewController::setGroups(std::vector<MNSymptomGroup> groups,
                                                  std::optional<MNSymptomGroup> selected) {
    ttcGroups_ = std::move(groups);
    selectedGroup_ = std::move(selected);
    fetchEnded();
}

void TTCGroupSelectTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Choose Group"));
    auto nextItem = ui::BarButtonItem::make(foundation::Localized("Next"), ui::BarButtonItemStyle::Bordered, this,
                                            &TTCGroupSelectTableViewController::next);
    nextItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(nextItem);
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    loadTTCGroups();
}

void TTCGroupSelectTableViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    cancelAllNetworkRequests();
}

void TTCGroupSelectTableViewController::loadTTCGroups() {
    // Weak, since a reply can arrive after the screen is gone; the callbacks then only set the
    // flag.
    ui::Weak<TTCGroupSelectTableViewController> weak(this);
    // A reply may come before the call returns; its task is then already over.
    auto ended = std::make_shared<bool>(false);
    auto task = MNSocialService::sharedService().fetchTTCGroupsOnCompletion(
        [weak, ended](const MNTTCGroups& reply) {
            *ended = true;
            auto* self = weak.get();
            if (!self) return;
            // Reset directly: the task is over, and the setter would cancel it.
            self->fetchTTCGroupsTask_.reset();
            std::optional<MNSymptomGroup> selected;
            // A reply without a default group leaves nothing checked.
            if (reply.defaultGroup.uniqueID) selected = reply.defaultGroup;
            self->setGroups(reply.groups, std::move(selected));
        },
        [weak, ended](const foundation::Error&) {
            *ended = true;
            auto* self = weak.get();
            if (!self) return;
            self->fetchTTCGroupsTask_.reset();
            self->fetchEnded();
            ShowNetworkFailureAlert();
        });
    // Storing a task that is already over would undo the reset made in the callback.
    if (!*ended) setFetchTTCGroupsTask(std::move(task));
}

void TTCGroupSelectTableViewController::fetchEnded() {
    if (!isViewLoaded()) return;
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
    tableView()->reloadData();
}

void TTCGroupSelectTableViewController::next() {
    if (auto* d = delegate_.get()) {
        // The delegate takes over the navigation too: the screen pops itself only when there is
        // none.
        d->ttcGroupSelectTableViewController(*this, selectedGroup_);
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

bool TTCGroupSelectTableViewController::isChecked(const MNSymptomGroup& group) const {
    return selectedGroup_ && selectedGroup_->uniqueID == group.uniqueID;
}

std::shared_ptr<ui::TableViewCell> TTCGroupSelectTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("TTCGroupID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TTCGroupID");
    const MNSymptomGroup& group = ttcGroups_.at(static_cast<std::size_t>(ip.row));
    cell->textLabel()->setText(group.name.value_or(""));
    // Set both ways, because a reused cell still carries the mark of its previous row.
    cell->setAccessoryType(isChecked(group) ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    return cell;
}

void TTCGroupSelectTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const auto row = static_cast<std::size_t>(ip.row);
    // A tap on the checked row changes nothing, so the choice can be moved but not cleared here.
    // The whole table is reloaded because two rows change, the old one and the new one.
    if (row < ttcGroups_.size() && !isChecked(ttcGroups_[row])) {
        selectedGroup_ = ttcGroups_[row];
        table.reloadData();
    }
    table.deselectRow(ip, true);
}
