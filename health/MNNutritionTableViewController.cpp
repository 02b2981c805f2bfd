/*
 * Lists a note's calorie entries under their total, with rows to add an entry or open the import
 * sources, and a footer leading to the goal. Section 0 holds the total; section 1 holds the
 * entries and then two fixed rows, so entryCount() is the boundary that row counting, drawing,
 * highlighting and selection must all agree on. The table is redrawn from the note on each
 * appearance and whenever the nutrition notification arrives.
 */
#include "health/MNNutritionTableViewController.h"

#include "fertility/MNDataHelper.h"
#include "health/MNCalorieIntakeGoalTableViewController.h"
#include "health/MNInputNutritionTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNNutritionOtherSourcesTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

MNNutritionTableViewController::MNNutritionTableViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    // The callback holds the controller weakly, so it does not keep the screen alive and does
    // nothing once the screen is gone.
    ui::Weak<MNNutritionTableViewController> weak(this);
    changedObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNNutritionNoteChangedNotification, [weak](const foundation::Notification&) {
            // A change arriving before the view is loaded can be skipped, because viewWillAppear
            // reloads the table anyway.
            if (auto* self = weak.get(); self && self->isViewLoaded()) self->tableView()->reloadData();
        });
}

void MNNutritionTableViewController::viewDidLoad() {
    setTitle(Localized("Nutrition"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

void MNNutritionTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    tableView()->reloadData();
    setFooter();
}

void MNNutritionTableViewController::setFooter() {
    // The footer is built once and kept; later calls refresh just its text, so a goal changed on
    // the pushed screen shows on return.
    if (!footer_.view) {
        ui::Weak<MNNutritionTableViewController> weak(this);
        footer_ = MakeGoalFooter(30, [weak] {
            if (auto* self = weak.get()) self->loadGoalVC();
        });
    }
    footer_.label->setText(FormatText("%@: %@ >", {Localized("Goal"), FillFloatFormat(Localized("%.0f Cal"), DBInfo::calorieIntakeGoal())}));
    tableView()->setTableFooterView(footer_.view);
}

// Without a note the count is 0, which also keeps the entry branches below from dereferencing a
// null note.
std::size_t MNNutritionTableViewController::entryCount() const { return note_ ? note_->nutritions().size() : 0; }

int MNNutritionTableViewController::numberOfRows(ui::TableView&, int section) {
    // With 3 entries this gives 5 rows: 0 to 2 are entries, 3 is the input row and 4 the other
    // sources.
    return section == 0 ? 1 : static_cast<int>(entryCount()) + 2;
}

std::shared_ptr<ui::TableViewCell> MNNutritionTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("NutritionCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "NutritionCellID");
    // All rows share one reuse identifier, so settings left by a cell's previous row are reset
    // before the branches adjust them.
    cell->detailTextLabel()->setTextColor(ui::Color::black());
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        cell->textLabel()->setText(Localized("Calories Consumed"));
        cell->detailTextLabel()->setText(FillFloatFormat("%.0f", note_ ? note_->totalCaloriesConsumed() : 0));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else if (row < entryCount()) {
        const MNNutritionNote& entry = note_->nutritions()[row];
        cell->textLabel()->setText(CaloriesText(entry.calories()));
        cell->detailTextLabel()->setText(NutritionSourceName(static_cast<int>(entry.type())));
        // Entries with a type below 2 can be opened for editing; the rest are display only, a test
        // repeated in shouldHighlightRow and didSelectRow.
        if (entry.type() < 2) cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        else cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else if (row == entryCount()) {
        cell->textLabel()->setText(Localized("Input Calories"));
        cell->detailTextLabel()->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    } else {
        cell->textLabel()->setText(FormatText("%@:", {Localized("Other Sources")}));
        cell->detailTextLabel()->setText(NutritionOtherSourcesText());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    return cell;
}

bool MNNutritionTableViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 0) return false;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The bounds test must come first, since it stops the lookup for the two fixed rows and for a
    // missing note.
    return row >= entryCount() || note_->nutritions()[row].type() < 2;
}

void MNNutritionTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // A negative row has to be rejected before the cast, as -1 would become a huge index and open
    // the other sources.
    if (indexPath.section != 1 || indexPath.row < 0) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row < entryCount()) {
        const MNNutritionNote& entry = note_->nutritions()[row];
        if (entry.type() < 2) loadInputVC(entry.calories(), static_cast<long>(row));
    } else if (row == entryCount()) {
        // There is no existing entry here, so the editor starts from 0 calories with index -1.
        loadInputVC(0, -1);
    } else if (auto* nav = navigationController()) {
        nav->pushViewController(std::make_shared<MNNutritionOtherSourcesTableViewController>(), true);
    }
}

void MNNutritionTableViewController::loadInputVC(float calories, long index) {
    auto editor = std::make_shared<MNInputNutritionTableViewController>();
    editor->setCalories(calories);
    editor->setNutritionNoteIndex(index);
    editor->setNote(note_);
    // The editor gets its own navigation controller because it is presented modally, not pushed
    // like the goal screen.
    auto nav = std::make_shared<ui::NavigationController>(editor);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(nav, true);
}

void MNNutritionTableViewController::loadGoalVC() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<MNCalorieIntakeGoalTableViewController>(), true);
}
