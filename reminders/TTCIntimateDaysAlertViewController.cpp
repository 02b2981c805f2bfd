#include "reminders/TTCIntimateDaysAlertViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/AlertDaysViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/TTCNotificationSettingsViewController.h"
#include "views/SwitchData.h"

namespace ni = notification_info;
using foundation::Localized;

TTCIntimateDaysAlertViewController::TTCIntimateDaysAlertViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    auto& service = MNNotificationService::sharedService();
    notificationInfo_ = service.notificationInfoForIntimacy();
    if (notificationInfo_.is_null()) notificationInfo_ = service.defaultNotificationInfoForIntimacy();
    originalNotificationInfo_ = notificationInfo_;
}

void TTCIntimateDaysAlertViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void TTCIntimateDaysAlertViewController::viewDidLoad() {
    setTitle(Localized("Intimate Days Alert"));
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(ui::Color::groupTableBackground());
    tableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView_->setAlwaysBounceVertical(true);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Plain, this, &TTCIntimateDaysAlertViewController::save));
    footerView_ = std::make_shared<ui::View>();
    footerView_->setBackgroundColor(ui::Color::clear());
    explanationFooterLabel_ = MakeExplanationFooterLabel(
        Localized("Intimacy Alerts sends you a notification on the days your chances of getting pregnant are the highest. "
                  "These days are calculated using your TTC notes. The more TTC notes you track, the more accurate the "
                  "alerts will be.\n\nWhile trying to conceive, you are recommended to have intercourse either every day "
                  "or every other day during your fertile window, and on the day of your ovulation."));
    footerView_->addSubview(explanationFooterLabel_);
    RegisterReminderNotificationTypesIfNoneAllowed();
}

void TTCIntimateDaysAlertViewController::viewWillAppear(bool) {
    LayoutExplanationFooter(*tableView_, *footerView_, *explanationFooterLabel_);
    tableView_->setTableFooterView(footerView_);
}

void TTCIntimateDaysAlertViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const ui::EdgeInsets safe = view()->safeAreaInsets();
    const double top = std::max(safe.top, topLayoutGuideLength());
    tableView_->setFrame({0, top, b.width, b.height - top});
    viewBottomInset_ = safe.bottom;
    LayoutExplanationFooter(*tableView_, *footerView_, *explanationFooterLabel_);
    tableView_->setTableFooterView(footerView_);
}

int TTCIntimateDaysAlertViewController::numberOfRows(ui::TableView&, int) {
    return ni::boolean(notificationInfo_, ni::Enabled) ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell> TTCIntimateDaysAlertViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row == 0) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TTCAlertDaysSwitchID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText(Localized("Intimacy Alert"));
        auto control = std::make_shared<SwitchData>();
        control->setOn(ni::boolean(notificationInfo_, ni::Enabled), false);
        control->addTarget(this, &TTCIntimateDaysAlertViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
        cell->setAccessoryView(control);
        return cell;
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
    notificationInfo_[ni::Enabled] = control.isOn();
    if (control.isOn() && !wasOn) tableView_->insertRows({{0, 1}}, ui::TableViewRowAnimation::Bottom);
    else if (!control.isOn() && wasOn) tableView_->deleteRows({{0, 1}}, ui::TableViewRowAnimation::Top);
}

void TTCIntimateDaysAlertViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.row == 1) {
        table.setUserInteractionEnabled(false);
        showTimePicker();
    }
    table.deselectRow(ip, true);
}

void TTCIntimateDaysAlertViewController::showTimePicker() {
    const foundation::Date time = ni::date(notificationInfo_, ni::Time).value_or(foundation::Date());
    auto panel = std::make_shared<MNDatePickerView>("", time, 0, false, this);
    panel->datePicker().setMinuteInterval(5);
    panel->setSaveOptionTitle(Localized("Done"));
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void TTCIntimateDaysAlertViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    notificationInfo_[ni::Time] = ni::dateValue(date);
    if (tableView_->numberOfRows(0) > 1) tableView_->reloadRows({{0, 1}}, ui::TableViewRowAnimation::None);
}

void TTCIntimateDaysAlertViewController::datePickerView(MNDatePickerView&, foundation::Date) {
    tableView_->setUserInteractionEnabled(true);
}

void TTCIntimateDaysAlertViewController::save() {
    const int result = MNNotificationService::sharedService().scheduleNotificationWithInfo(notificationInfo_);
    FinishReminderSave(result, *this, this);
}

void TTCIntimateDaysAlertViewController::didDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (alert.tag() != kLimitAlertTag) return;
    notificationInfo_ = originalNotificationInfo_;
    tableView_->reloadData();
}
