/*
 * Runs a one-row screen with a number field whose text a subclass supplies and stores. Loading the
 * view creates the field and fills it; the row shows it as its accessory, and a tap on the row
 * puts the cursor in it. The value is written when the screen leaves the navigation stack.
 */
#include "health/MNTypedGoalTableViewController.h"

#include <algorithm>

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/SettingsTables.h"

void MNTypedGoalTableViewController::viewDidLoad() {
    auto table = tableView();
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    valueTextField_ = std::make_shared<ui::TextField>(ui::Rect{0, 12, fieldWidth_, 21});
    valueTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
    valueTextField_->setTextAlignment(ui::TextAlignment::Right);
    valueTextField_->setTextColor(ui::Color::gray());
    // Asked for here and not in the constructor, where the subclass's override could not yet be
    // called.
    valueTextField_->setText(currentText());
}

void MNTypedGoalTableViewController::viewWillDisappear(bool) {
    // Popped, not covered: it is no longer among the navigation controller's screens.
    auto* nav = navigationController();
    // When a screen is pushed on top, this one is still in the list and nothing is stored. Without
    // a navigation controller the goal is stored at once.
    if (nav) {
        const auto& screens = nav->viewControllers();
        if (std::any_of(screens.begin(), screens.end(), [this](const auto& screen) { return screen.get() == this; }))
            return;
    }
    // Leaving is the save: the user hears of a goal that was not kept.
    if (!store(valueTextField_->text())) ShowChangeNotSavedAlert();
}

std::shared_ptr<ui::TableViewCell> MNTypedGoalTableViewController::cellForRow(ui::TableView& table, ui::IndexPath) {
    auto cell = table.dequeueReusableCell("TypedGoalCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "TypedGoalCell");
    cell->textLabel()->setText(foundation::Localized(label_));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The one field is handed to whichever cell is shown, so typed text survives a table reload.
    cell->setAccessoryView(valueTextField_);
    return cell;
}

void MNTypedGoalTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    valueTextField_->becomeFirstResponder();
    table.deselectRow(indexPath, true);
}
