/*
 * Lets the user type one calorie figure into a text field that sits in the only row of the table.
 * The index set beforehand decides what Done does with it: a negative one adds an entry, one
 * within the note's list changes or removes that entry. Note, index and calories must be set
 * before the view loads or Done is tapped; nothing reaches the note until then. Done closes the
 * screen and announces the change, while Cancel just closes it.
 */
#include "health/MNInputNutritionTableViewController.h"

#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "model/MNNote2.h"
#include "model/TextValues.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {
// In seconds; long enough for the field to have taken the typed character before its text is read.
constexpr double kDoneUpdateDelay = 0.3;
} // namespace

void MNInputNutritionTableViewController::viewDidLoad() {
    setTitle(Localized("Input Calories"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this, &MNInputNutritionTableViewController::done));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNInputNutritionTableViewController::cancel));

    caloriesTextField_ = std::make_shared<ui::TextField>(ui::Rect{0, 0, 180, 21});
    caloriesTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    caloriesTextField_->setTextAlignment(ui::TextAlignment::Right);
    caloriesTextField_->setTextColor(ui::Color::gray());
    caloriesTextField_->setPlaceholder(Localized("Enter calorie amount"));
    // With no calories the field stays empty so that the placeholder shows. 249.6 is put in as
    // "250".
    caloriesTextField_->setText(calories_ > 0 ? FillFloatFormat("%.0f", calories_) : "");
    caloriesTextField_->setDelegate(this);
    // Needs the bar button and the field, both made above. It leaves Done disabled when the field
    // starts out empty.
    updateDoneButton();
    caloriesTextField_->becomeFirstResponder();
}

std::shared_ptr<ui::TableViewCell> MNInputNutritionTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("InputCaloriesCellID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "InputCaloriesCellID");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    cell->textLabel()->setText(Localized("Calories"));
    // The row shows the one field made in viewDidLoad, not a copy, so typed text survives a reload
    // of the table.
    cell->setAccessoryView(caloriesTextField_);
    return cell;
}

void MNInputNutritionTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // A tap anywhere on the row brings the keyboard back, not just a tap on the field.
    if (caloriesTextField_) caloriesTextField_->becomeFirstResponder();
}

bool MNInputNutritionTableViewController::shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) {
    // The field changes after this answer; Done follows it a moment later.
    ui::Weak<MNInputNutritionTableViewController> weak(this);
    // Reading the text right now would give the state before the change: after deleting the last
    // digit Done would stay enabled. The weak reference lets the screen go during the wait.
    foundation::dispatchAfter(kDoneUpdateDelay, [weak] {
        if (auto* self = weak.get()) self->updateDoneButton();
    });
    return true;
}

void MNInputNutritionTableViewController::updateDoneButton() {
    if (auto item = navigationItem().rightBarButtonItem())
        item->setEnabled(caloriesTextField_ && !caloriesTextField_->text().empty());
}

void MNInputNutritionTableViewController::done() {
    // The leading digits; a run too long for a number saturates.
    const float value = static_cast<float>(TextLongValue(caloriesTextField_ ? caloriesTextField_->text() : ""));
    if (note_) {
        // -1, the initial value, means a new entry. An index past the end of the list changes
        // nothing, yet the screen still closes and posts its notification.
        if (nutritionNoteIndex_ < 0) {
            note_->addNutritionWithType(1, value);
            analytics::AnalyticsClient::first().logEvent("add_nutrition");
            analytics::AnalyticsClient::second().logEvent("add_nutrition");
        } else if (static_cast<std::size_t>(nutritionNoteIndex_) < note_->nutritions().size()) {
            // On an existing entry "250" replaces the value, and "0" removes the entry instead of
            // keeping one without calories.
            if (value != 0) note_->updateNutritionNoteAtIndex(static_cast<std::size_t>(nutritionNoteIndex_), value);
            else note_->removeNutritionNoteAtIndex(static_cast<std::size_t>(nutritionNoteIndex_));
        }
    }
    // Kept until the dismissal is over: the notification names this screen.
    auto keep = shared_from_this();
    dismissViewController(true, [keep] {
        foundation::NotificationCenter::defaultCenter().post(MNNutritionNoteChangedNotification, nullptr,
                                                             std::any(static_cast<ui::ViewController*>(keep.get())));
    });
}

void MNInputNutritionTableViewController::cancel() { dismissViewController(true); }
