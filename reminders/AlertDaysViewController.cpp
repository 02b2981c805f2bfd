/*
 * Switches the period, fertility or ovulation alert on or off for each of the six rows from "on
 * the day" to five days before, and sets the time of those that are on. Each row has its own
 * record, read from the notification service or made from its defaults. There is no save button: a
 * tap saves at once, and a new time is saved when the picker panel is done. selectedRow_ links a
 * tap, the panel's callbacks and a refusal alert to the same record.
 */
#include "reminders/AlertDaysViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/ReminderTableLayout.h"

namespace ni = notification_info;
using foundation::Localized;

// Gives an empty text when the record has no time. No locale is set, so the formatter's own
// default decides the form.
std::string ReminderTimeText(const NotificationInfo& info) {
    const foundation::OptionalDate time = ni::date(info, ni::Time);
    if (!time) return {};
    return foundation::DateFormatter(foundation::DateFormatter::Style::None, foundation::DateFormatter::Style::Short)
        .stringFromDate(*time);
}

std::shared_ptr<ui::ImageView> ReminderCheckmarkView() {
    return std::make_shared<ui::ImageView>(ui::Image::named("checkmark"));
}

AlertDaysViewController::AlertDaysViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {}

AlertDaysViewController::~AlertDaysViewController() = default;

// Type 0 falls under the default case. The key and the number of days before together pick out one
// record.
std::string AlertDaysViewController::key() const {
    switch (alertType_) {
    case 1: return ni::FertilityKey;
    case 2: return ni::OvulationKey;
    default: return ni::PeriodKey;
    }
}

NotificationInfo AlertDaysViewController::storedOrDefaultInfo(int daysBefore) const {
    auto& service = MNNotificationService::sharedService();
    NotificationInfo info = service.notificationInfoForPFOWithKey(key(), daysBefore);
    // A missing record is replaced by its default in memory only; nothing is scheduled by opening
    // the screen.
    if (info.is_null()) info = service.defaultNotificationInfoForForPFOWithKey(key(), daysBefore);
    return info;
}

// The type is clamped before the records are read, because key() depends on it and titleForHeader
// uses it as an index: 7 becomes 2. Call this before the table is filled, since the cells index
// the records without checking their number.
void AlertDaysViewController::setAlertType(int alertType) {
    alertType_ = std::clamp(alertType, 0, 2);
    setupNotificationInfos();
}

void AlertDaysViewController::setupNotificationInfos() {
    notificationInfos_.clear();
    // The position in the list is both the row and the days before: entry 3 is the alert three
    // days ahead. Clearing first keeps this true when the type is set again.
    for (int days = 0; days <= 5; ++days) notificationInfos_.push_back(storedOrDefaultInfo(days));
}

void AlertDaysViewController::loadView() { tbView_ = ui::loadGroupedTableScreen(*this, this, this); }

void AlertDaysViewController::viewDidLoad() {
    RegisterReminderNotificationTypesIfNoneAllowed();
    SetUpReminderTable(*tbView_);
}

void AlertDaysViewController::viewWillLayoutSubviews() {
    viewBottomInset_ = LayoutReminderTable(*this, *tbView_);
}

std::optional<std::string> AlertDaysViewController::titleForHeader(ui::TableView&, int) {
    static const char* const headers[] = {"Choose when period alert should appear",
                                          "Choose when fertility alert should appear",
                                          "Choose when ovulation alert should appear"};
    return Localized(headers[alertType_]);
}

std::shared_ptr<ui::TableViewCell> AlertDaysViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("alertID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "alertID");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    const int row = ip.row;
    std::string text;
    if (row == 0) {
        text = Localized("on the day");
    } else {
        // Localized before the number goes in, as the form with "%d" is the lookup key. Row 1
        // takes the singular, so English shows "1 day before" and "3 days before".
        text = Localized(row == 1 ? "%d day before" : "%d days before");
        if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(row));
    }
    cell->textLabel()->setText(text);
    const NotificationInfo& info = notificationInfos_[static_cast<size_t>(std::clamp(row, 0, 5))];
    if (ni::boolean(info, ni::Enabled)) {
        cell->imageView()->setImage(ui::Image::named("checkmark"));
        cell->detailTextLabel()->setText(ReminderTimeText(info));
        // The detail button appears only on rows that are on, so the time of a row that is off
        // cannot be opened from here.
        cell->setAccessoryType(ui::TableViewCellAccessory::DetailDisclosureButton);
    } else {
        // A reused cell may come from a row that was on, so image, detail and accessory are all
        // reset.
        cell->imageView()->setImage(nullptr);
        cell->detailTextLabel()->setText(" ");
        cell->setAccessoryType(ui::TableViewCellAccessory::None);
    }
    return cell;
}

void AlertDaysViewController::reloadSelectedRow() {
    tbView_->reloadRows({{0, selectedRow_}}, ui::TableViewRowAnimation::None);
}

void AlertDaysViewController::didSelectRow(ui::TableView&, ui::IndexPath ip) {
    if (ip.row < 0 || ip.row > 5) return;
    selectedRow_ = ip.row;
    NotificationInfo& info = notificationInfos_[static_cast<size_t>(selectedRow_)];
    // The switch is flipped in the list's own record, through a reference, so that
    // saveNotification finds the new value there. Switching off takes the same path as switching
    // on.
    info[ni::Enabled] = ni::boolean(info, ni::Enabled) ? 0 : 1;
    saveNotification();
    reloadSelectedRow();
}

void AlertDaysViewController::accessoryButtonTapped(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row < 0 || ip.row > 5) return;
    // Locked until datePickerView, because the panel's callbacks write to selectedRow_ and another
    // tap would send the time to the wrong record.
    table.setUserInteractionEnabled(false);
    selectedRow_ = ip.row;
    showTimePicker();
}

void AlertDaysViewController::showTimePicker() {
    const NotificationInfo& info = notificationInfos_[static_cast<size_t>(selectedRow_)];
    const foundation::Date time = ni::date(info, ni::Time).value_or(foundation::Date());
    auto panel = std::make_shared<MNDatePickerView>(Localized("choose your alert time:"), time, 0, false, this);
    panel->datePicker().setMinuteInterval(5);
    panel->setSaveOptionTitle(Localized("Done"));
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void AlertDaysViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    // Changes the record in memory so that the row follows the picker; the service hears of it
    // when the panel is done.
    notificationInfos_[static_cast<size_t>(selectedRow_)][ni::Time] = ni::dateValue(date);
    reloadSelectedRow();
}

void AlertDaysViewController::datePickerView(MNDatePickerView&, foundation::Date) {
    tbView_->setUserInteractionEnabled(true);
    // One save for the final time, however often the picker was moved before.
    saveNotification();
}

bool AlertDaysViewController::saveNotification() {
    // Saves the record of selectedRow_, which must therefore be set first. On a refusal the
    // changed record stays in the list until the alert is dismissed.
    const int result =
        MNNotificationService::sharedService().scheduleNotificationWithInfo(notificationInfos_[static_cast<size_t>(selectedRow_)]);
    if (result == MNScheduleAccepted) return true;
    ShowReminderRefusedAlert(result, this);
    return false;
}

void AlertDaysViewController::didDismissWithButtonIndex(ui::AlertView& alert, int) {
    // Both refusal alerts lead to the same reset, whichever button was pressed; an alert with
    // another tag leaves the row alone.
    if (alert.tag() != kLimitAlertTag && alert.tag() != kNotSavedAlertTag) return;
    // Nothing was stored: show the row as its record holds it (or the default when there is
    // none), so a refused change of a row that is on does not show it off.
    notificationInfos_[static_cast<size_t>(selectedRow_)] = storedOrDefaultInfo(selectedRow_);
    // Must follow the reset of the record, since the cell is drawn from it.
    reloadSelectedRow();
}
