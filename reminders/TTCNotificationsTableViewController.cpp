/*
 * Lists the TTC reminders with their on or off state and opens the settings screen for the one
 * tapped. The first section has one row per enabled method, from a list read when the view loads;
 * the second has two fixed rows. States are not kept here: each cell asks the notification service
 * as it is filled, and the table reloads before every appearance. Opening a row configures a new
 * settings screen and pushes it.
 */
#include "reminders/TTCNotificationsTableViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/TTCNotificationSettingsViewController.h"

using foundation::Localized;

void ShowReminderState(ui::Label& detail, bool on) {
    detail.setText(Localized(on ? "On" : "Off"));
    detail.setTextColor(on ? ui::Color::rgb(0, 122, 255) : ui::Color::lightGray());
}

void TTCNotificationsTableViewController::viewDidLoad() {
    setTitle(Localized("TTC Notifications"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    // Row numbers in the first section index this list, so it must not change without a reload of
    // the table.
    ttcMethods_ = TTCMethods::defaultMethods().enabledMethods();
    RegisterReminderNotificationTypesIfNoneAllowed();
}

void TTCNotificationsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // A reminder may have been saved on the settings screen, so returning from there has to
    // refresh the states.
    tableView()->reloadData();
}

int TTCNotificationsTableViewController::numberOfRows(ui::TableView&, int section) {
    // The 2 covers the pregnancy test and fertility medicine rows, in the order cellForRow and
    // didSelectRow expect.
    return section == 0 ? static_cast<int>(ttcMethods_.size()) : 2;
}

std::optional<std::string> TTCNotificationsTableViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 0) return Localized("TTC Alerts");
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> TTCNotificationsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("TTCNotificationsID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TTCNotificationsID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& service = MNNotificationService::sharedService();
    std::string text;
    bool on = false;
    // The bounds check guards the list access below.
    if (ip.section == 0 && static_cast<size_t>(ip.row) < ttcMethods_.size()) {
        const TTCMethod& method = ttcMethods_[static_cast<size_t>(ip.row)];
        text = Localized(method.title) + " " + Localized("Alert");
        on = service.notificationEnabledForTTCMethodWithID(method.id);
    } else if (ip.row == 0) {
        text = Localized("Pregnancy Test Alert");
        on = service.pregnancyTestNotificationEnabled();
    } else {
        text = Localized("Fertility Medicine Alert");
        on = service.fertilityMedicineNotificationEnabled();
    }
    cell->textLabel()->setText(text);
    // Text and colour are both set each time, since a reused cell may still show another
    // reminder's state.
    ShowReminderState(*cell->detailTextLabel(), on);
    return cell;
}

void TTCNotificationsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        if (static_cast<size_t>(ip.row) < ttcMethods_.size())
            loadTTCNotificationSettingsVCWithTTCMethod(ttcMethods_[static_cast<size_t>(ip.row)]);
    } else if (ip.row == 0) {
        loadTTCNotificationSettingsVCForPregnancyTest();
    } else {
        loadTTCNotificationSettingsVCForFertilityMedicine();
    }
    table.deselectRow(ip, true);
}

// The type and method are set before the push, because the settings screen builds its title and
// footer from them when its view loads. Without a navigation controller the new screen is simply
// dropped.
void TTCNotificationsTableViewController::loadTTCNotificationSettingsVCWithTTCMethod(const TTCMethod& method) {
    auto screen = std::make_shared<TTCNotificationSettingsViewController>();
    screen->setNotificationType(MNNotificationTypeTTCMethod);
    screen->setTtcMethod(method);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void TTCNotificationsTableViewController::loadTTCNotificationSettingsVCForPregnancyTest() {
    auto screen = std::make_shared<TTCNotificationSettingsViewController>();
    // No second call is needed here: for this type, setting it also loads the reminder's info.
    screen->setNotificationType(MNNotificationTypePregnancyTest);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void TTCNotificationsTableViewController::loadTTCNotificationSettingsVCForFertilityMedicine() {
    auto screen = std::make_shared<TTCNotificationSettingsViewController>();
    // Also loads the info, and lengthens the day lists if the stored start or end day lies beyond
    // the cycle length.
    screen->setNotificationType(MNNotificationTypeFertilityMedicine);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}
