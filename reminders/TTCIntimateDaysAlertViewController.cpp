/*
 * Lets the user switch the intimacy reminder on or off and pick its time, editing a working copy
 * that reaches the notification service only in save(). The switch and the time picker write into
 * that copy at once and adjust the table to match. A refusal for lack of budget puts the copy back
 * to what the screen opened with, once the alert is dismissed.
 */
#include "reminders/TTCIntimateDaysAlertViewController.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/AlertDaysViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/ReminderTableLayout.h"
#include "reminders/TTCNotificationSettingsViewController.h"
#include "views/SwitchData.h"

namespace ni = notification_info;
using foundation::Localized;

TTCIntimateDaysAlertViewController::TTCIntimateDaysAlertViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // With nothing stored the service's defaults are used, and the snapshot is taken after that
    // choice, so a later revert never yields a null info.
    auto& service = MNNotificationService::sharedService();
    notificationInfo_ = service.notificationInfoForIntimacy();
    if (notificationInfo_.is_null()) notificationInfo_ = service.defaultNotificationInfoForIntimacy();
    originalNotificationInfo_ = notificationInfo_;
}

void TTCIntimateDaysAlertViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void TTCIntimateDaysAlertViewController::viewDidLoad() {
    setTitle(Localized("Intimate Days Alert"));
    SetUpReminderTable(*tableView_);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Plain, this, &TTCIntimateDaysAlertViewController::save));
    explanationFooterLabel_ = MakeExplanationFooterLabel(
        Localized("Intimacy Alerts sends you a notification on the days your chances of getting pregnant are the highest. "
                  "These days are calculated using your TTC notes. The more TTC notes you track, the more accurate the "
                  "alerts will be.\n\nWhile trying to conceive, you are recommended to have intercourse either every day "
                  "or every other day during your fertile window, and on the day of your ovulation."));
    footerView_ = MakeExplanationFooter(explanationFooterLabel_);
    RegisterReminderNotificationTypesIfNoneAllowed();
}

void TTCIntimateDaysAlertViewController::viewWillAppear(bool) {
    ShowExplanationFooter(*tableView_, footerView_, *explanationFooterLabel_);
}

void TTCIntimateDaysAlertViewController::viewWillLayoutSubviews() {
    // The table gets its frame first because the footer is then fitted to the table's new width.
    viewBottomInset_ = LayoutReminderTable(*this, *tableView_);
    ShowExplanationFooter(*tableView_, footerView_, *explanationFooterLabel_);
}

int TTCIntimateDaysAlertViewController::numberOfRows(ui::TableView&, int) {
    // The time row exists only while the reminder is on. switchValueChanged() inserts and deletes
    // that row, so both must follow the same Enabled value.
    return ni::boolean(notificationInfo_, ni::Enabled) ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> TTCIntimateDaysAlertViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row == 0) {
        // Built anew on each call rather than dequeued, so the switch never collects a second
        // target.
        return MakeReminderSwitchCell("TTCAlertDaysSwitchID", Localized("Intimacy Alert"),
                                      ni::boolean(notificationInfo_, ni::Enabled), this,
                                      &TTCIntimateDaysAlertViewController::switchValueChanged);
    }
    auto cell = table.dequeueReusableCell("TTCAlertDaysValueID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TTCAlertDaysValueID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel()->setText(Localized("Alert Time"));
    cell->detailTextLabel()->setText(ReminderTimeText(notificationInfo_));
    return cell;
}

void TTCIntimateDaysAlertViewController::switchValueChanged(ui::Switch& control) {
    const bool wasOn = ni::boolean(notificationInfo_, ni::Enabled);
    // Stored before the row animation, because the table asks numberOfRows() again and expects the
    // count to have changed already. Comparing with wasOn avoids inserting or deleting a row when
    // the value is the same as before: on to on leaves two rows.
    notificationInfo_[ni::Enabled] = control.isOn();
    if (control.isOn() && !wasOn) tableView_->insertRows({{0, 1}}, ui::TableViewRowAnimation::Bottom);
    else if (!control.isOn() && wasOn) tableView_->deleteRows({{0, 1}}, ui::TableViewRowAnimation::Top);
}

void TTCIntimateDaysAlertViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row == 1) {
        // Taps on the table are blocked while the picker is up; datePickerView() allows them
        // again.
        table.setUserInteractionEnabled(false);
        showTimePicker();
    }
    table.deselectRow(ip, true);
}

void TTCIntimateDaysAlertViewController::showTimePicker() {
    // An info without a time opens the picker on a default Date.
    const foundation::Date time = ni::date(notificationInfo_, ni::Time).value_or(foundation::Date());
    auto panel = std::make_shared<MNDatePickerView>("", time, 0, false, this);
    panel->datePicker().setMinuteInterval(5);
    panel->setSaveOptionTitle(Localized("Done"));
    panel->hideCancelOption();
    // The inset comes from the last layout pass and lifts the panel above the bottom safe area.
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void TTCIntimateDaysAlertViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    notificationInfo_[ni::Time] = ni::dateValue(date);
    // Row 1 is reloaded only if it is present, since with the reminder off the table has a single
    // row and the index path would be invalid.
    if (tableView_->numberOfRows(0) > 1) tableView_->reloadRows({{0, 1}}, ui::TableViewRowAnimation::None);
}

// Ends the picking by unlocking the table. The date is not stored here;
// datePickerViewDidUpdateToDate() does that.
void TTCIntimateDaysAlertViewController::datePickerView(MNDatePickerView&, foundation::Date) {
    tableView_->setUserInteractionEnabled(true);
}

void TTCIntimateDaysAlertViewController::save() {
    // The whole info is sent even when the switch is off, so turning the reminder off also goes
    // through the service.
    const int result = MNNotificationService::sharedService().scheduleNotificationWithInfo(notificationInfo_);
    FinishReminderSave(result, *this, this);
}

void TTCIntimateDaysAlertViewController::didDismissWithButtonIndex(ui::AlertView& alert, int) {
    // Only the budget refusal reverts. After a not-saved alert the edits stay on screen, so the
    // user can try Save again.
    if (alert.tag() != kLimitAlertTag) return;
    notificationInfo_ = originalNotificationInfo_;
    // A full reload, since the revert may change the row count: a reminder that was off, switched
    // on and then refused goes from two rows back to one.
    tableView_->reloadData();
}
