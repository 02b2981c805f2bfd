/*
 * Takes a body weight from a numeric keypad and puts it into a day note. The keypad opens once the
 * screen has appeared; each change comes back through numericKeyboardViewDidUpdate, which sets the
 * weight and redraws the row with the typed text. Finishing sets the weight once more, saves, and
 * posts a notification if the save succeeded. Both paths write through updateWeightWithValue, the
 * one place where units are converted.
 */
#include "health/MNActivateCalorieCalculatorTableViewController.h"

#include "health/MNLifestyleNotifications.h"
#include "health/MNListHeader.h"
#include "model/MNNote2.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "model/UIFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {
int WeightUnit() { return static_cast<int>(foundation::UserDefaults::standard().integerForKey(WeightUnitKey)); }
} // namespace

void MNActivateCalorieCalculatorTableViewController::viewDidLoad() {
    setTitle(Localized("Activate Calorie Counter"));
    if (!headerView_) {
        headerView_ = MakeListHeader(
            Localized("Calories burned is calculated using your current weight, the number of minutes spent and the MET "
                      "of the activity. Enter your current body weight."));
    }
    SetUpListWithHeader(*tableView(), headerView_);
}

void MNActivateCalorieCalculatorTableViewController::viewWillLayoutSubviews() {
    // Layout comes before viewDidAppear, so the inset is known by the time loadWeightPicker passes
    // it to the keypad.
    viewBottomInset_ = view()->safeAreaInsets().bottom;
}

void MNActivateCalorieCalculatorTableViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    loadWeightPicker();
}

void MNActivateCalorieCalculatorTableViewController::loadWeightPicker() {
    // An open keypad is cancelled first so that two never overlap. The new one starts from the
    // note's weight, or from 0 without a note.
    if (keypad_) keypad_->cancel();
    keypad_ = std::make_shared<MNNumericKeyboardView>(WeightValueString(note_ ? note_->weightInCurrentUnitSetting() : 0), this);
    keypad_->showInView(*view(), static_cast<float>(viewBottomInset_));
}

std::shared_ptr<ui::TableViewCell> MNActivateCalorieCalculatorTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("WeightCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "WeightCellID");
    cell->textLabel()->setText(FormatText("%@ (%@)", {Localized("Weight"), std::string(WeightUnit() != 0 ? "kg" : "lbs")}));
    // While typing, the row shows the text as entered. The stored weight may have been converted
    // to pounds and back, so formatting it again could change what the user sees.
    cell->detailTextLabel()->setText(showTyped_ ? typedText_ : WeightValueString(note_ ? note_->weightInCurrentUnitSetting() : 0));
    return cell;
}

void MNActivateCalorieCalculatorTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.scrollToRow(indexPath, ui::TableViewScrollPosition::Top, true);
    // With the keypad already up, a tap leaves it alone; loading again would cancel it and start
    // over from the note's weight.
    if (!keyboardShown_) loadWeightPicker();
    table.deselectRow(indexPath, true);
}

void MNActivateCalorieCalculatorTableViewController::updateWeightWithValue(float value) {
    if (!note_) return;
    // With unit 1, a typed 70 becomes about 154.3 before it is stored; with unit 0, a typed 150
    // stays 150. Zero skips the conversion and goes to the note as it is.
    if (value > 0 && WeightUnit() == 1) value = KilogramsToPounds(value);
    note_->setWeight(value);
}

void MNActivateCalorieCalculatorTableViewController::numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) {
    // The text and its flag are set before the reload, because cellForRow reads both.
    typedText_ = panel.stringValue();
    showTyped_ = true;
    updateWeightWithValue(panel.value());
    if (isViewLoaded()) tableView()->reloadData();
}

void MNActivateCalorieCalculatorTableViewController::numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) {
    updateWeightWithValue(panel.value());
    // Through the editor's merge save: what an import or the watch stored for the day meanwhile
    // stays, and the write becomes the editor's loaded state.
    const bool saved = saveNoteHandler_ ? saveNoteHandler_() : (note_ ? note_->save() : false);
    // Cleared before the reload, so the row returns to the note's own formatted weight.
    showTyped_ = false;
    if (isViewLoaded()) tableView()->reloadSections({0}, ui::TableViewRowAnimation::Fade);
    // Nothing is announced after a failed save, or when there is neither a handler nor a note. The
    // cast fixes the type inside std::any: a listener must ask for exactly ui::ViewController*.
    if (saved)
        foundation::NotificationCenter::defaultCenter().post(MNCalorieCalculatorActivatedNotification, nullptr,
                                                             std::any(static_cast<ui::ViewController*>(this)));
}
