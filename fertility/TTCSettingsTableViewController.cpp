#include "fertility/TTCSettingsTableViewController.h"

#include "fertility/TTCMethods.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "reminders/MNNotificationService.h"
#include "reminders/TTCIntimateDaysAlertViewController.h"
#include "reminders/TTCNotificationsTableViewController.h"

using foundation::Localized;

void TTCSettingsTableViewController::viewDidLoad() {
    setTitle(foundation::Localized("Trying to Conceive"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

void TTCSettingsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

std::shared_ptr<ui::TableViewCell> TTCSettingsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("TTCSettingsValueID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TTCSettingsValueID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& service = MNNotificationService::sharedService();
    switch (ip.row) {
    case 0:
        cell->textLabel()->setText(Localized("TTC Method"));
        cell->detailTextLabel()->setText(TTCMethods::defaultMethods().enabledMethodsSummary());
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setMinimumScaleFactor(0.5);
        break;
    case 1:
        cell->textLabel()->setText(Localized("TTC Notifications"));
        cell->detailTextLabel()->setText(Localized(service.ttcNotificationsEnabled() ? "On" : "Off"));
        break;
    default:
        cell->textLabel()->setText(Localized("Intimate Days Alert"));
        cell->detailTextLabel()->setText(Localized(service.intimacyNotificationEnabled() ? "On" : "Off"));
        break;
    }
    return cell;
}

void TTCSettingsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1 && ip.row == 1) loadTTCNotifications();
    else if (ip.section == 1 && ip.row == 2) loadIntimateDaysAlert();
    table.deselectRow(ip, true);
}

void TTCSettingsTableViewController::loadTTCNotifications() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TTCNotificationsTableViewController>(ui::TableViewStyle::Grouped), true);
}

void TTCSettingsTableViewController::loadIntimateDaysAlert() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TTCIntimateDaysAlertViewController>("TTCIntimateDaysAlertViewController"), true);
}

void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidFinish(*this);
}

void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidRequireLogin() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidRequireLogin(*this);
}
