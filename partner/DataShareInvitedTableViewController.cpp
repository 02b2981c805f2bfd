/*
 * Shows the invited partner's address in a single row, with an explanation in the section footer.
 * The address is read from the account service whenever the cell is made, and a tap on the row
 * pushes the sharing settings. Both footer callbacks of the table go through the same cached view,
 * so the height reported belongs to the view shown.
 */
#include "partner/DataShareInvitedTableViewController.h"

#include "online/MNAccountService.h"
#include "online/MNTextFormat.h"
#include "partner/DataShareSettingsTableViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNTextHeaderView.h"

using foundation::Localized;

void DataShareInvitedTableViewController::viewDidLoad() {
    setTitle(Localized("Data Share with Partner"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

std::string DataShareInvitedTableViewController::infoLabel() {
    return Localized("Click on your partner\u2019s email to uninvite them or to change what you share. Uninviting "
                     "your partner will stop them from accessing all past and future data.") +
           "\n\n" + Localized("Data Share also enables private messaging between you and your partner from inside your app.");
}

// The first call decides the width for good: the table's own if the view is loaded, otherwise 320.
// The frame starts with height 0, and heightForFooter reports the height the view has afterwards.
std::shared_ptr<ui::View> DataShareInvitedTableViewController::footerView() {
    if (!footerView_) {
        const double width = isViewLoaded() ? tableView()->bounds().width : 320;
        footerView_ = std::make_shared<MNTextHeaderView>(ui::Rect{0, 0, width, 0}, infoLabel(), ui::Color::gray(),
                                                         ui::Font::systemFont(15));
    }
    return footerView_;
}

std::shared_ptr<ui::View> DataShareInvitedTableViewController::viewForFooter(ui::TableView&, int) { return footerView(); }

// Builds the footer if the table asks for the height before the view.
std::optional<double> DataShareInvitedTableViewController::heightForFooter(ui::TableView&, int) {
    return footerView()->frame().height;
}

// A new cell is made on each call, so a reload picks up the current address.
std::shared_ptr<ui::TableViewCell> DataShareInvitedTableViewController::cellForRow(ui::TableView&, ui::IndexPath) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "InvitedCell");
    const auto companion = MNAccountService::sharedService().companionInfo();
    // Without a companion record an empty string takes the place of the address.
    cell->textLabel()->setText(FillFormat(Localized("Invited: %@"), {companion ? companion->email : ""}));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    return cell;
}

// Without a navigation controller the tap has no effect beyond the deselection.
void DataShareInvitedTableViewController::loadDataShareSettingsVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<DataShareSettingsTableViewController>(ui::TableViewStyle::Grouped), true);
}

void DataShareInvitedTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    loadDataShareSettingsVC();
    table.deselectRow(ip, true);
}
