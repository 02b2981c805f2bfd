/*
 * Edits one TTC reminder in a grouped table: a switch row, then a second section of value rows
 * that exists while the reminder is on. Callers set the type, and for a method reminder the method
 * too, before the view loads; this fills a working copy and a second copy kept for going back. The
 * layout then decides which rows, pickers and stored keys apply. Pickers report choices to the
 * delegate methods here, which write the working copy and redraw the row. Saving hands the working
 * copy to the notification service, and dismissing the limit alert restores the kept copy.
 */
#include "reminders/TTCNotificationSettingsViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableScreen.h"
#include "reminders/AlertDaysViewController.h"
#include "reminders/MNNotificationService.h"
#include "reminders/ReminderTableLayout.h"
#include "views/SwitchData.h"

namespace ni = notification_info;
using foundation::Localized;

namespace {

// Replaces the first "%d" only, so "Cycle Day %d" with 12 gives "Cycle Day 12"; a format without
// it comes back unchanged.
std::string fillNumber(std::string format, std::int64_t number) {
    if (auto at = format.find("%d"); at != std::string::npos) format.replace(at, 2, std::to_string(number));
    return format;
}

// Needs a count of at least 1, since an empty list would put the upper bound below the lower. With
// 28 entries, -1 becomes 0 and 40 becomes 27.
int clampIndex(std::int64_t index, size_t count) {
    return static_cast<int>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
}

} // namespace

std::shared_ptr<ui::Label> MakeExplanationFooterLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(ui::Color::gray());
    label->setFont(ui::Font::systemFont(15));
    label->setNumberOfLines(1000);
    label->setText(text);
    return label;
}

// The text is measured at the same width and font the label uses, so the height fits the wrapped
// lines. A 320 wide table gives a 280 wide label. The height depends on the width, so this has to
// run again when the table's width changes.
void LayoutExplanationFooter(ui::TableView& table, ui::View& footer, ui::Label& label) {
    const double width = table.bounds().width;
    const gfx::Size size = TextSizeForLabel(label.text(), label.font(), 1000, width - 40);
    label.setFrame({20, 0, width - 40, size.height});
    footer.setFrame({0, 0, width, size.height});
}

TTCNotificationSettingsViewController::TTCNotificationSettingsViewController(std::string interfaceFile)
    : interfaceFile_(std::move(interfaceFile)) {
    // A zero average means there is no cycle length to use, and the stored default takes over: a
    // stored 27 gives 28 days.
    totalCDs_ = Period::averageCycleLength();
    // The default cycle length is stored less one.
    if (totalCDs_ == 0) totalCDs_ = static_cast<int>(foundation::UserDefaults::standard().integerForKey(DefaultCycleKey)) + 1;
}

// For a method reminder this stores only the type; the info arrives with setTtcMethod.
void TTCNotificationSettingsViewController::setNotificationType(std::uint64_t type) {
    notificationType_ = type;
    auto& service = MNNotificationService::sharedService();
    if (type == MNNotificationTypeFertilityMedicine) {
        notificationInfo_ = service.notificationInfoForFertilityMedicine();
        if (notificationInfo_.is_null()) notificationInfo_ = service.defaultNotificationInfoForFertilityMedicine();
        // Copied after the fallback to the defaults, so going back restores usable values even
        // when nothing was stored.
        originalNotificationInfo_ = notificationInfo_;
        adjustTotalCDsBasedOnGivenNotificationParameters();
    } else if (type == MNNotificationTypePregnancyTest) {
        // The cycle length is left alone here because this reminder picks from the fixed list of
        // days past ovulation.
        notificationInfo_ = service.notificationInfoForPregnancyTest();
        if (notificationInfo_.is_null()) notificationInfo_ = service.defaultNotificationInfoForPregnancyTest();
        originalNotificationInfo_ = notificationInfo_;
    }
}

// Leaves the notification type as it is, although layout() and the title depend on both. Call it
// before the day lists are first asked for, as it can lengthen the cycle they are built from.
void TTCNotificationSettingsViewController::setTtcMethod(const TTCMethod& method) {
    ttcMethod_ = method;
    auto& service = MNNotificationService::sharedService();
    notificationInfo_ = service.notificationInfoForTTCMethodWithID(method.id);
    if (notificationInfo_.is_null()) notificationInfo_ = service.defaultNotificationInfoForTTCMethodWithID(method.id);
    originalNotificationInfo_ = notificationInfo_;
    adjustTotalCDsBasedOnGivenNotificationParameters();
}

// Stretches the cycle so that stored days have an entry in the lists, and never shortens it: 28
// days with an end day of 31 gives 31. The negative end days -2 and -1 have no effect on the
// maximum.
void TTCNotificationSettingsViewController::adjustTotalCDsBasedOnGivenNotificationParameters() {
    totalCDs_ = std::max<int>(totalCDs_, static_cast<int>(ni::integer(notificationInfo_, ni::StartDay)));
    totalCDs_ = std::max<int>(totalCDs_, static_cast<int>(ni::integer(notificationInfo_, ni::EndDay)));
    // A list always offers at least one cycle day.
    totalCDs_ = std::max(totalCDs_, 1);
}

// Fertility medicine falls through to Range, as does a method reminder whose method has not been
// set or has an alert type other than 2.
TTCNotificationSettingsViewController::Layout TTCNotificationSettingsViewController::layout() const {
    if (notificationType_ == MNNotificationTypePregnancyTest) return Layout::Pregnancy;
    if (notificationType_ == MNNotificationTypeTTCMethod && ttcMethod_ && ttcMethod_->alert_type == 2) return Layout::OneTime;
    return Layout::Range;
}

// Built on first use and kept, so a later change to totalCDs_ would not show. Entry i stands for
// cycle day i + 1.
const std::vector<std::string>& TTCNotificationSettingsViewController::alertStartDays() {
    if (alertStartDays_.empty()) {
        const std::string format = Localized("Cycle Day %d");
        for (int d = 1; d <= totalCDs_; ++d) alertStartDays_.push_back(fillNumber(format, d));
    }
    return alertStartDays_;
}

// The two worded entries must stay last and in this order, because endDayIndex and valuePickerView
// translate them by position. With 28 cycle days there are 30 entries: index 28 is stored as -2
// and index 29 as -1.
const std::vector<std::string>& TTCNotificationSettingsViewController::alertEndDays() {
    if (alertEndDays_.empty()) {
        alertEndDays_ = alertStartDays();
        alertEndDays_.push_back(Localized("Until Ovulation Confirmed"));
        alertEndDays_.push_back(Localized("Last Day of Cycle"));
    }
    return alertEndDays_;
}

const std::vector<std::string>& TTCNotificationSettingsViewController::alertDaysPastOvulation() {
    if (alertDaysPastOvulation_.empty()) {
        // The singular has its own text, so the loop starts at 2 and the list ends with 15
        // entries.
        alertDaysPastOvulation_.push_back(Localized("1 Day Past Ovulation"));
        const std::string format = Localized("%d Days Past Ovulation");
        for (int d = 2; d <= 15; ++d) alertDaysPastOvulation_.push_back(fillNumber(format, d));
    }
    return alertDaysPastOvulation_;
}

// Stored days count from 1 and entries from 0, so day 5 shows entry 4.
int TTCNotificationSettingsViewController::startDayIndex() {
    return clampIndex(ni::integer(notificationInfo_, ni::StartDay) - 1, alertStartDays().size());
}

// Turns the stored end day into a list position, the reverse of what valuePickerView stores. With
// 30 entries, 14 gives 13, -2 gives 28 and -1 gives 29.
int TTCNotificationSettingsViewController::endDayIndex() {
    const std::int64_t e = ni::integer(notificationInfo_, ni::EndDay);
    const auto count = static_cast<std::int64_t>(alertEndDays().size());
    // Leaving out the two worded entries keeps a day past the list on the last numbered day: with
    // 28 days, 40 shows entry 27, not "Last Day of Cycle".
    if (e >= 1) return clampIndex(e - 1, static_cast<size_t>(count - 2));
    // Without this case, zero would reach the clamp below and show as the last day of the cycle.
    if (e == 0) return 0;
    // -2 and -1 are the last two entries; anything further below shows the first of them.
    return static_cast<int>(std::clamp<std::int64_t>(e + count, count - 2, count - 1));
}

int TTCNotificationSettingsViewController::daysPastOvulationIndex() {
    return clampIndex(ni::integer(notificationInfo_, ni::DaysPastOvulation) - 1, alertDaysPastOvulation().size());
}

// A one-time reminder needs a date, whether its switch is on or off; the other layouts can be
// saved at once.
bool TTCNotificationSettingsViewController::canSave() const {
    return layout() != Layout::OneTime || ni::has(notificationInfo_, ni::Date);
}

// ---- View --------------------------------------------------------------------------------------

void TTCNotificationSettingsViewController::loadView() { tableView_ = ui::loadGroupedTableScreen(*this, this, this); }

void TTCNotificationSettingsViewController::viewDidLoad() {
    // The title comes from the type and method, so both must be set before the view loads.
    setTitle(switchRowText());
    SetUpReminderTable(*tableView_);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Save"), ui::BarButtonItemStyle::Plain, this, &TTCNotificationSettingsViewController::save));
    updateSaveButton();
    // Only method reminders carry an explanation. For the others footerView_ stays null, which the
    // later layout calls check.
    if (notificationType_ == MNNotificationTypeTTCMethod && ttcMethod_) {
        explanationFooterLabel_ = MakeExplanationFooterLabel(Localized(ttcMethod_->alert_explanation));
        footerView_ = MakeExplanationFooter(explanationFooterLabel_);
    }
}

void TTCNotificationSettingsViewController::viewWillAppear(bool) {
    if (footerView_) ShowExplanationFooter(*tableView_, footerView_, *explanationFooterLabel_);
}

void TTCNotificationSettingsViewController::viewWillLayoutSubviews() {
    // The inset is kept because the picker panels opened later are placed with it.
    viewBottomInset_ = LayoutReminderTable(*this, *tableView_);
    // The footer is laid out again here because its height follows the table's width, which may
    // have changed since the view appeared.
    if (footerView_) ShowExplanationFooter(*tableView_, footerView_, *explanationFooterLabel_);
}

void TTCNotificationSettingsViewController::updateSaveButton() {
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(canSave());
}

// ---- Table -------------------------------------------------------------------------------------

std::string TTCNotificationSettingsViewController::switchRowText() const {
    if (notificationType_ == MNNotificationTypeFertilityMedicine) return Localized("Fertility Medicine Alert");
    if (notificationType_ == MNNotificationTypePregnancyTest) return Localized("Pregnancy Test Alert");
    return (ttcMethod_ ? Localized(ttcMethod_->title) : std::string()) + " " + Localized("Alert");
}

// Follows the switch in the working copy, so switchValueChanged has to insert or delete section 1
// whenever that value flips.
int TTCNotificationSettingsViewController::numberOfSections(ui::TableView&) {
    return ni::boolean(notificationInfo_, ni::Enabled) ? 2 : 1;
}

// These counts must agree with the rows that cellForRow fills and didSelectRow handles for each
// layout.
int TTCNotificationSettingsViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return 1;
    switch (layout()) {
    case Layout::Range: return 3;
    case Layout::OneTime: return 1;
    case Layout::Pregnancy: return 2;
    }
    return 0;
}

std::optional<std::string> TTCNotificationSettingsViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 1) return Localized("Choose alert settings");
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> TTCNotificationSettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0) {
        auto cell = MakeReminderSwitchCell("TTCNotificationSettingsSwitchID", switchRowText(),
                                           ni::boolean(notificationInfo_, ni::Enabled), this,
                                           &TTCNotificationSettingsViewController::switchValueChanged);
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        return cell;
    }
    // A reused cell may hold another row's contents, so both texts are set below on every pass,
    // even when the detail is empty.
    auto cell = table.dequeueReusableCell("TTCNotificationSettingsValueID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "TTCNotificationSettingsValueID");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    // A long value ("Until Ovulation Confirmed", a date and time) shrinks to be read whole.
    cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
    std::string text, detail;
    switch (layout()) {
    case Layout::Range:
        if (ip.row == 0) {
            text = Localized("Alert Start Day");
            // The index functions clamp to the list, so a stored day outside it still finds an
            // entry.
            detail = alertStartDays()[static_cast<size_t>(startDayIndex())];
        } else if (ip.row == 1) {
            text = Localized("Alert End Day");
            detail = alertEndDays()[static_cast<size_t>(endDayIndex())];
        } else {
            text = Localized("Daily Alert Time");
            detail = ReminderTimeText(notificationInfo_);
        }
        break;
    case Layout::OneTime:
        text = Localized("Alert Day and Time");
        // Until a date has been chosen the detail stays empty.
        if (auto date = ni::date(notificationInfo_, ni::Date))
            detail = foundation::DateFormatter(foundation::DateFormatter::Style::Short, foundation::DateFormatter::Style::Short)
                         .stringFromDate(*date);
        break;
    case Layout::Pregnancy:
        if (ip.row == 0) {
            text = Localized("Alert Day");
            detail = alertDaysPastOvulation()[static_cast<size_t>(daysPastOvulationIndex())];
        } else {
            text = Localized("Alert Time");
            detail = ReminderTimeText(notificationInfo_);
        }
        break;
    }
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    return cell;
}

// With the reminder off the table has no section 1, so there is no row to reload.
void TTCNotificationSettingsViewController::reloadRow(int row) {
    if (tableView_->numberOfSections() > 1) tableView_->reloadRows({{1, row}}, ui::TableViewRowAnimation::None);
}

void TTCNotificationSettingsViewController::switchValueChanged(ui::Switch& control) {
    // The old state is read before it is overwritten, so a report that changes nothing does not
    // insert or delete the section twice.
    const bool wasOn = ni::boolean(notificationInfo_, ni::Enabled);
    // Stored before the table is told, because numberOfSections reads this value and must already
    // give the new count.
    notificationInfo_[ni::Enabled] = control.isOn();
    if (control.isOn() && !wasOn) tableView_->insertSections({1}, ui::TableViewRowAnimation::Bottom);
    else if (!control.isOn() && wasOn) tableView_->deleteSections({1}, ui::TableViewRowAnimation::Top);
}

void TTCNotificationSettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 1) {
        switch (layout()) {
        case Layout::Range:
            if (ip.row == 0) {
                // Touches are blocked so that no second panel opens over this one. The panel's
                // closing callback, valuePickerViewDidFinish or datePickerView, turns them back
                // on.
                table.setUserInteractionEnabled(false);
                showValuePickerWithValues(alertStartDays(), startDayIndex(), "start");
            } else if (ip.row == 1) {
                table.setUserInteractionEnabled(false);
                showValuePickerWithValues(alertEndDays(), endDayIndex(), "end");
            } else {
                table.setUserInteractionEnabled(false);
                showTimePicker();
            }
            break;
        case Layout::OneTime:
            // The first tap stores a date one hour ahead. The row then shows the value the panel
            // opens with, and Save becomes available even if the picker is not moved.
            if (!ni::has(notificationInfo_, ni::Date)) {
                notificationInfo_[ni::Date] = ni::dateValue(foundation::Clock::now().addingTimeInterval(3600));
                updateSaveButton();
                reloadRow(0);
            }
            // The table keeps taking touches while this panel is up.
            showDateTimePicker();
            break;
        case Layout::Pregnancy:
            table.setUserInteractionEnabled(false);
            if (ip.row == 0) showValuePickerWithValues(alertDaysPastOvulation(), daysPastOvulationIndex(), "daysPastOvulation");
            else showTimePicker();
            break;
        }
    }
    table.deselectRow(ip, true);
}

// ---- Panels ------------------------------------------------------------------------------------

void TTCNotificationSettingsViewController::showValuePickerWithValues(std::vector<std::string> values, int selectedIndex,
                                                                      const std::string& context) {
    auto panel = std::make_shared<MNValuePickerView>(std::move(values), selectedIndex, this);
    // The context comes back in valuePickerView, where it picks the key to store under; a new list
    // needs a matching branch there.
    panel->setContext(context);
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void TTCNotificationSettingsViewController::showTimePicker() {
    const foundation::Date time = ni::date(notificationInfo_, ni::Time).value_or(foundation::Date());
    auto panel = std::make_shared<MNDatePickerView>("", time, 0, false, this);
    panel->datePicker().setMinuteInterval(5);
    panel->setSaveOptionTitle(Localized("Done"));
    // No cancel is offered because each change is written to the working copy as it is made; Done
    // only closes the panel.
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void TTCNotificationSettingsViewController::showDateTimePicker() {
    // Read once, so the fallback an hour ahead cannot fall before the minimum date set below.
    const foundation::Date now = foundation::Clock::now();
    const foundation::Date date = ni::date(notificationInfo_, ni::Date).value_or(now.addingTimeInterval(3600));
    auto panel = std::make_shared<MNDatePickerView>("", date, 2, false, this);
    panel->setSaveOptionTitle(Localized("Done"));
    panel->datePicker().setMinimumDate(now);
    panel->hideCancelOption();
    panel->showInView(*view(), static_cast<float>(viewBottomInset_));
}

// Writes the chosen entry to the working copy at once, turning positions back into stored values.
// An unknown context changes nothing.
void TTCNotificationSettingsViewController::valuePickerView(MNValuePickerView& panel, int index) {
    const std::string& context = panel.context();
    if (context == "start") {
        notificationInfo_[ni::StartDay] = index + 1;
        reloadRow(0);
    } else if (context == "end") {
        const int count = static_cast<int>(alertEndDays().size());
        // With 30 entries, index 13 stores day 14, index 28 stores -2 and index 29 stores -1.
        const int endDay = index < count - 2 ? index + 1 : (index == count - 2 ? -2 : -1);
        notificationInfo_[ni::EndDay] = endDay;
        reloadRow(1);
    } else if (context == "daysPastOvulation") {
        notificationInfo_[ni::DaysPastOvulation] = index + 1;
        reloadRow(0);
    }
    updateSaveButton();
}

void TTCNotificationSettingsViewController::valuePickerViewDidFinish(MNValuePickerView&) {
    tableView_->setUserInteractionEnabled(true);
}

// The time panel and the date panel both report here, so the layout decides the key: Date for a
// one-time reminder, Time for the others. The reloaded row must be the one cellForRow fills from
// that key.
void TTCNotificationSettingsViewController::datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) {
    switch (layout()) {
    case Layout::Pregnancy:
        notificationInfo_[ni::Time] = ni::dateValue(date);
        reloadRow(1);
        break;
    case Layout::OneTime:
        notificationInfo_[ni::Date] = ni::dateValue(date);
        reloadRow(0);
        break;
    case Layout::Range:
        notificationInfo_[ni::Time] = ni::dateValue(date);
        reloadRow(2);
        break;
    }
    updateSaveButton();
}

// The date is ignored because the updates have already stored it. For a one-time reminder touches
// were not blocked, so nothing changes.
void TTCNotificationSettingsViewController::datePickerView(MNDatePickerView&, foundation::Date) {
    tableView_->setUserInteractionEnabled(true);
}

// ---- Saving ------------------------------------------------------------------------------------

void TTCNotificationSettingsViewController::save() {
    // The button is disabled in this state, but save is public and can be called directly.
    if (!canSave()) return;
    const int result = MNNotificationService::sharedService().scheduleNotificationWithInfo(notificationInfo_);
    // This screen is passed as the alert delegate too, so a dismissed alert arrives in
    // didDismissWithButtonIndex.
    FinishReminderSave(result, *this, this);
}

void TTCNotificationSettingsViewController::didDismissWithButtonIndex(ui::AlertView& alert, int) {
    // Other alerts, such as the one for a reminder not saved, leave the edits in place.
    if (alert.tag() != kLimitAlertTag) return;
    // Back to what the screen opened with.
    notificationInfo_ = originalNotificationInfo_;
    // The whole table is reloaded because the restored switch state may change the number of
    // sections.
    tableView_->reloadData();
    updateSaveButton();
}
