/*
 * Edits the coverline temperature and ovulation day of one record and hands both to the active
 * updater on Save. setOvulation derives the shown values and the allowed days from the record;
 * after that the keyboard and date panels change temperature_ and currentDate_ and mark them as
 * changed. The temperature is held in Celsius and converted only for display and input. One panel
 * can be open at a time, and an open panel or an unsaved change keeps a notification from
 * replacing the values.
 */
#include "fertility/TTCMoveCoverlineTableViewController.h"

#include <algorithm>

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "model/DateFunctions.h"
#include "model/MNModelNotifications.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNDatePickerView.h"

using foundation::Localized;

TTCMoveCoverlineTableViewController::TTCMoveCoverlineTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {}

bool TTCMoveCoverlineTableViewController::showsFahrenheit() {
    // Any stored value other than 1, including the 0 read when nothing is set, means Celsius.
    return foundation::UserDefaults::standard().integerForKey(TempUnitKey) == 1;
}

void TTCMoveCoverlineTableViewController::setOvulation(std::optional<MNOvulation> ovulation) {
    ovulation_ = std::move(ovulation);
    // All state is cleared before the test for a record, so passing none leaves no dates or
    // temperature from the previous one. The new values count as unedited.
    changed_ = false;
    minimumDate_ = maximumDate_ = currentDate_ = std::nullopt;
    temperature_ = 0;
    if (!ovulation_) return;
    const MNOvulation& record = *ovulation_;
    minimumDate_ = DateFromDayKey(record.cycle());
    // The day before the next start, by the calendar: a clock change in between must not cost
    // the cycle its last day.
    if (const foundation::OptionalDate next = Period::periodStartDateAfterDate(minimumDate_)) {
        // A next start on 29 March makes 28 March the last day that can be chosen.
        maximumDate_ = DateByAddingDaysKeepingLocalTime(*next, -1);
    } else {
        // With no later start recorded, the range ends at the later of now and the day before the
        // predicted start. On 10 May, a prediction of 20 May gives 19 May, while one of 8 May,
        // already past, gives 10 May.
        foundation::Date latest = foundation::Clock::now();
        if (const foundation::OptionalDate predicted = Period::nextPeriodDate())
            latest = std::max(latest, DateByAddingDaysKeepingLocalTime(*predicted, -1));
        maximumDate_ = latest;
    }
    // A day key below 1 is not a day, so the picker then starts from the first day of the cycle.
    currentDate_ = record.ovTemp() >= 1 ? DateFromDayKey(record.ovTemp()) : minimumDate_;
    temperature_ = record.ovTempCoverline();
    // A moved day counts only together with a moved coverline.
    if (record.ovTempManualCoverline() > 0) {
        // Replaces the record's own coverline set above. If there is a moved coverline but no
        // moved day, the day chosen above stays.
        temperature_ = record.ovTempManualCoverline();
        if (record.ovTempManual() >= 1) currentDate_ = DateFromDayKey(record.ovTempManual());
    }
}

void TTCMoveCoverlineTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Move Crosshairs"));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        Localized("Save"), ui::BarButtonItemStyle::Bordered, this, &TTCMoveCoverlineTableViewController::save));
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    // Heard while the screen lives (the token goes with it).
    ovulationsObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNOvulationsChangedNotification, [this](const foundation::Notification&) { followStoredOvulation(); });
}

void TTCMoveCoverlineTableViewController::followStoredOvulation() {
    // Two guards protect the user's input: changed_ covers values already entered, and the modal
    // flag covers a panel that is open but has not reported anything yet.
    if (!ovulation_ || changed_ || showingModalControl()) return;
    std::optional<MNOvulation> stored = MNOvulation::ovulationWithCycle(ovulation_->cycle());
    // When no record is found for the cycle, the screen keeps the values it has.
    if (!stored) return;
    // This also recomputes the range of days, which can move when periods change, so the rows are
    // reloaded only afterwards.
    setOvulation(std::move(stored));
    tableView()->reloadData();
}

void TTCMoveCoverlineTableViewController::viewWillLayoutSubviews() {
    ui::TableViewController::viewWillLayoutSubviews();
    // Refreshed on each layout pass and handed to the keyboard or date panel when it opens.
    viewBottomInset_ = static_cast<float>(view()->safeAreaInsets().bottom);
}

std::optional<std::string> TTCMoveCoverlineTableViewController::titleForHeader(ui::TableView&, int) {
    return Localized("Input New Coverline And Ovulation");
}

std::string TTCMoveCoverlineTableViewController::coverlineTitle() {
    return Localized("Coverline") + " (" + (showsFahrenheit() ? "F" : "C") + ")";
}

std::string TTCMoveCoverlineTableViewController::coverlineValueText() const {
    float shown = temperature_;
    // Zero stands for no coverline and is not converted, as it would show as 32. A stored 36.5
    // shows as 97.7.
    if (showsFahrenheit() && shown > 0) shown = CelsiusToFahrenheit(shown);
    return TemperatureValueString(shown);
}

std::string TTCMoveCoverlineTableViewController::ovulationValueText() const {
    if (!currentDate_ || !minimumDate_) return {};
    const std::string day = foundation::DateFormatter("MMMM d, yyyy").stringFromDate(*currentDate_);
    // Cycle days count from 1: with a start on 1 March, 14 March is 13 days later and shows as
    // CD14.
    return day + " (CD" + std::to_string(DaysBetweenDates(*minimumDate_, *currentDate_) + 1) + ")";
}

std::shared_ptr<ui::TableViewCell> TTCMoveCoverlineTableViewController::cellForRow(ui::TableView& table,
                                                                                   ui::IndexPath indexPath) {
    constexpr const char* kCellID = "CoverlineID";
    auto cell = table.dequeueReusableCell(kCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellID);
    if (indexPath.row == 0) {
        cell->textLabel()->setText(coverlineTitle());
        cell->detailTextLabel()->setText(coverlineValueText());
    } else {
        cell->textLabel()->setText(Localized("Ovulation"));
        cell->detailTextLabel()->setText(ovulationValueText());
    }
    return cell;
}

std::optional<ui::IndexPath> TTCMoveCoverlineTableViewController::willSelectRow(ui::TableView&,
                                                                                ui::IndexPath indexPath) {
    // Refuses the selection while a panel is open, so a tap on a row cannot open a second one.
    if (showingModalControl()) return std::nullopt;
    return indexPath;
}

void TTCMoveCoverlineTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (showingModalControl()) return;
    // The scroll lock and the flag are set together before the panel opens. The handlers for a
    // finished keyboard and a saved date undo both; a further way to close a panel has to do the
    // same, or the table stays locked.
    table.setScrollEnabled(false);
    showingModalControl_ = 1;
    if (indexPath.row == 0) loadTemperaturePicker();
    else showDatePicker();
    table.deselectRow(indexPath, true);
}

void TTCMoveCoverlineTableViewController::loadTemperaturePicker() {
    // Starts from the text shown in the row, so it is already in the user's unit, and
    // updateTemperatureWithValue converts the result back.
    keyboard_ = std::make_shared<MNNumericKeyboardView>(coverlineValueText(), this);
    keyboard_->showInView(*view(), viewBottomInset_);
}

void TTCMoveCoverlineTableViewController::showDatePicker() {
    datePanel_ = std::make_shared<MNDatePickerView>("", currentDate_.value_or(foundation::Clock::now()), 1, false, this);
    datePanel_->setSaveOptionTitle(Localized("Done"));
    // Limits the picker to the days of the cycle found in setOvulation, before the panel is shown.
    LimitToRecordDays(datePanel_->datePicker(), minimumDate_, maximumDate_);
    // The table is unlocked in datePickerView, which runs on a saved date, so the panel offers no
    // cancel.
    datePanel_->hideCancelOption();
    datePanel_->showInView(*view(), viewBottomInset_);
}

void TTCMoveCoverlineTableViewController::updateTemperatureWithValue(float value) {
    // The reverse of coverlineValueText: 97.7 typed in Fahrenheit is kept as 36.5, and zero stays
    // zero.
    if (showsFahrenheit() && value > 0) value = FahrenheitToCelsius(value);
    temperature_ = value;
    // Set even if the value is the same as before, so just finishing the keyboard already counts
    // as an edit.
    changed_ = true;
}

void TTCMoveCoverlineTableViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    // The row shows the text as typed; the stored value follows it.
    if (auto cell = tableView()->cellForRow({0, 0}))
        if (auto* detail = cell->detailTextLabel()) detail->setText(panel.stringValue());
    updateTemperatureWithValue(panel.value());
}

void TTCMoveCoverlineTableViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    // The value is read before keyboard_ is reset below, because the reset can destroy the panel
    // this reference points to.
    updateTemperatureWithValue(panel.value());
    tableView()->setScrollEnabled(true);
    showingModalControl_ = 0;
    keyboard_.reset();
    // Comes after the value is stored, so the typed text gives way to the formatted temperature.
    tableView()->reloadRows({{0, 0}}, ui::TableViewRowAnimation::None);
}

void TTCMoveCoverlineTableViewController::datePickerView(MNDatePickerView&, foundation::Date didSaveDate) {
    // The date arrives by value, so it does not depend on the panel released below.
    currentDate_ = didSaveDate;
    changed_ = true;
    tableView()->setScrollEnabled(true);
    showingModalControl_ = 0;
    datePanel_.reset();
    tableView()->reloadRows({{0, 1}}, ui::TableViewRowAnimation::None);
}

void TTCMoveCoverlineTableViewController::save() { moveOvuation(); }

void TTCMoveCoverlineTableViewController::moveOvuation() {
    if (ovulation_) {
        // No coverline means no moved day either.
        const std::int64_t day = temperature_ == 0 || !currentDate_ ? 0 : DayKeyFromDate(currentDate_);
        // The cycle key tells the updater which record to move. A temperature of 0 goes over with
        // a day of 0, even if a date is still shown in the row.
        if (auto updater = MNTtcService::sharedService().activeUpdater())
            updater->moveOvulationTo(day, temperature_, ovulation_->cycle());
        // The delegate is told before the pop, while this screen is still in the stack.
        if (auto* d = delegate_.get()) d->ttcMoveCoverlineTableViewControllerDidUpdate(*this);
    }
    // The screen closes even when there was no record to move.
    if (auto* nav = navigationController()) nav->popViewController(true);
}
