#include "partner/DataShareInvitedTableViewController.h"

#include "online/MNAccountService.h"
#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

void DataShareInvitedTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

std::shared_ptr<ui::TableViewCell> DataShareInvitedTableViewController::cellForRow(ui::TableView&, ui::IndexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "InvitedCell");
    const auto companion = MNAccountService::sharedService().companionInfo();
    cell->textLabel()->setText(FillFormat(foundation::Localized("Invited: %@"), {companion ? companion->email : ""}));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

void DataShareInvitedTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) { table.deselectRow(ip, true); }
