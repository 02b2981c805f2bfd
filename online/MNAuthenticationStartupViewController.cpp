/*
 * Fills a table of two one-row sections, where section 0 stands for signing up and the other for
 * logging in. The headings and the cells test the section separately, so a change of order has to
 * be made in both. The bar button set up on loading dismisses the screen.
 */
#include "online/MNAuthenticationStartupViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

void MNAuthenticationStartupViewController::viewDidLoad() {
    setTitle(Localized("Welcome"));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Cancel"), ui::BarButtonItemStyle::Bordered, this, &MNAuthenticationStartupViewController::cancel));
}

void MNAuthenticationStartupViewController::cancel() { dismissViewController(true); }

std::optional<std::string> MNAuthenticationStartupViewController::titleForHeader(ui::TableView&, int section) {
    return Localized(section == 0 ? "New users:" : "Existing users:*");
}

std::shared_ptr<ui::TableViewCell> MNAuthenticationStartupViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("AuthenticationStartupID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "AuthenticationStartupID");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    // Set outside the creation branch because both sections draw on the same reuse identifier, and
    // a reused cell may hold the other label.
    cell->textLabel()->setText(Localized(ip.section == 0 ? "Sign Up" : "Login"));
    return cell;
}

void MNAuthenticationStartupViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) { table.deselectRow(ip, true); }
