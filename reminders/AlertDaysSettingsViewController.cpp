/*
 * Lists the three fixed alerts and the custom ones, and opens the screen that edits the tapped
 * entry. The custom alerts are a copy taken from the notification service before each appearance,
 * and both the row count and the cells are worked out from that copy. Nothing is changed here: a
 * tap hands an alert type or a record to a new screen and pushes it, and the list catches up when
 * it appears again.
 */
#include "reminders/AlertDaysSettingsViewController.h"

#include <algorithm>

#include "platform/foundation/Strings.h"
#include "platform/notifications/Center.h"
#include "platform/ui/NavigationController.h"
#include "reminders/AlertCustomViewController.h"
#include "reminders/AlertDaysViewController.h"
#include "reminders/MNNotificationService.h"

using foundation::Localized;

void RegisterReminderNotificationTypesIfNoneAllowed() {
    auto& center = notifications::Center::shared();
    // Asks only when no type is allowed at all; if, say, sounds alone are allowed, the settings
    // stay as they are.
    if (center.currentSettings().types == notifications::kTypeNone)
        center.registerSettings({notifications::kTypeSound | notifications::kTypeAlert});
}

AlertDaysSettingsViewController::AlertDaysSettingsViewController(std::string interfaceFile)
    : ui::TableViewController(ui::TableViewStyle::Grouped), interfaceFile_(std::move(interfaceFile)) {}

AlertDaysSettingsViewController::~AlertDaysSettingsViewController() = default;

void AlertDaysSettingsViewController::viewDidLoad() {
    setTitle(Localized("Notifications"));
    RegisterReminderNotificationTypesIfNoneAllowed();
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void AlertDaysSettingsViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // The copy is renewed before the reload, because numberOfRows and cellForRow both read it.
    // This also picks up what was saved or deleted on a pushed screen.
    customAlerts_ = MNNotificationService::sharedService().customNotificationInfos();
    tableView()->reloadData();
}

int AlertDaysSettingsViewController::numberOfRows(ui::TableView&, int section) {
    // The extra row is "Add Custom Alert" at the top, so row n shows entry n - 1. With two custom
    // alerts there are three rows, and rows 1 and 2 show entries 0 and 1.
    return section == 0 ? 3 : static_cast<int>(customAlerts_.size()) + 1;
}

std::optional<std::string> AlertDaysSettingsViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Custom Alerts");
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> AlertDaysSettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("AlertID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "AlertID");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(0.5);
    std::string text;
    if (ip.section == 0) {
        static const char* const titles[] = {"Period Alert", "Fertility Alert", "Ovulation Alert"};
        text = Localized(titles[std::clamp(ip.row, 0, 2)]);
    } else if (ip.row == 0) {
        text = Localized("Add Custom Alert");
    } else if (static_cast<size_t>(ip.row - 1) < customAlerts_.size()) {
        text = notification_info::string(customAlerts_[static_cast<size_t>(ip.row - 1)], notification_info::Message);
    }
    // All rows share one reuse identifier, so the text is set on every path, even when it is
    // empty; otherwise a reused cell could show another row's text.
    cell->textLabel()->setText(text);
    return cell;
}

void AlertDaysSettingsViewController::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.section == 0) {
        switch (ip.row) {
        case 0: enablePeriodAlert(); break;
        case 1: enableFertileAlert(); break;
        case 2: enableOvulationAlert(); break;
        default: break;
        }
        return;
    }
    if (ip.row == 0) {
        // The null pointer becomes a null JSON record, which the editing screen takes as a new
        // reminder.
        loadCustomAlert(nullptr);
    } else if (static_cast<size_t>(ip.row - 1) < customAlerts_.size()) {
        loadCustomAlert(customAlerts_[static_cast<size_t>(ip.row - 1)]);
    }
}

// The type indexes the titles unchecked, so callers must pass 0 to 2. The order of the titles has
// to match the types that AlertDaysViewController::key tells apart.
void AlertDaysSettingsViewController::pushAlertDays(int alertType) {
    static const char* const titles[] = {"Period Alert", "Fertility Alert", "Ovulation Alert"};
    auto screen = std::make_shared<AlertDaysViewController>();
    screen->setAlertType(alertType);
    screen->setTitle(Localized(titles[alertType]));
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void AlertDaysSettingsViewController::loadCustomAlert(const NotificationInfo& info) {
    auto screen = std::make_shared<AlertCustomViewController>();
    // Handed over before the push, because the pushed screen fills its text field from the record
    // when its view loads.
    screen->setCurrentNotificationInfo(info);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}
