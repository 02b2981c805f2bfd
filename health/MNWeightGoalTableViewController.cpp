/*
 * Edits the goal weight, which DBInfo keeps in pounds, through a numeric keypad that works in the
 * user's unit. Tapping the row opens the keypad; each update it reports is saved at once, and
 * finishing saves the last value and unlocks the table. While the keypad is open, typed_ holds the
 * text as entered and the cell shows that in place of the stored goal.
 */
#include "health/MNWeightGoalTableViewController.h"

#include <cmath>
#include <cstdlib>

#include "views/DisplayTexts.h"
#include "model/DBInfo.h"
#include "model/UIFunctions.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/SettingsTables.h"

using foundation::Localized;

void MNWeightGoalTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
}

void MNWeightGoalTableViewController::viewWillLayoutSubviews() {
    // Remembered for loadWeightPicker, which passes it to the keypad as the bottom inset.
    viewBottomInset_ = view()->safeAreaInsets().bottom;
    KeepRowsBetweenBars(*this, *tableView());
}

std::string MNWeightGoalTableViewController::goalText() {
    float value = DBInfo::goalWeight();
    // The stored pounds are converted for any unit but 0; updateGoalWeightWithValue does the
    // reverse.
    if (DBInfo::weightUnit() != 0) value = PoundsToKilograms(value);
    return WeightValueString(value);
}

std::shared_ptr<ui::TableViewCell> MNWeightGoalTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("WeightGoalCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "WeightGoalCell");
    cell->textLabel()->setText(FormatText("%@ (%@)", {Localized("Goal Weight"),
                                                      WeightUnitName(static_cast<int>(DBInfo::weightUnit()))}));
    cell->detailTextLabel()->setText(typed_.value_or(goalText()));
    return cell;
}

void MNWeightGoalTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    loadWeightPicker();
}

void MNWeightGoalTableViewController::loadWeightPicker() {
    // One keypad at a time: further taps on the row are ignored until numericKeyboardViewDidFinish
    // clears the flag.
    if (isPicking_) return;
    isPicking_ = true;
    tableView()->setScrollEnabled(false);
    // Starts from the stored goal in the shown unit and reports back to this controller, which
    // keeps no reference to the keypad.
    auto keypad = std::make_shared<MNNumericKeyboardView>(goalText(), this);
    keypad->showInView(*view(), static_cast<float>(viewBottomInset_));
}

void MNWeightGoalTableViewController::updateGoalWeightWithValue(float value) {
    // The keypad's value is in the shown unit: 60 kg is stored as about 132.3 pounds. Zero and
    // negative values are passed on unconverted.
    if (value > 0 && DBInfo::weightUnit() == 1) value = KilogramsToPounds(value);
    if (!DBInfo::setGoalWeight(value)) ShowChangeNotSavedAlert();
}

void MNWeightGoalTableViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    // Set before the reload, so the cell shows the entry as typed, not the stored goal converted
    // and formatted again.
    typed_ = panel.stringValue();
    updateGoalWeightWithValue(panel.value());
    tableView()->reloadData();
}

void MNWeightGoalTableViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    updateGoalWeightWithValue(panel.value());
    // Cleared after the last save and before the reload, so that the cell goes back to the goal as
    // stored.
    typed_.reset();
    isPicking_ = false;
    tableView()->setScrollEnabled(true);
    tableView()->reloadSections({0}, ui::TableViewRowAnimation::Fade);
}
