/*
 * Shows a day's steps in a two-section table with the steps goal as a footer. The first section
 * has the totals; the second has one row for each entry of the note and a last row that opens the
 * import sources. Table callbacks read the note as it is at that moment, so reloadData is needed
 * after it changes. A tap on the footer pushes the goal screen, and coming back refreshes both
 * table and footer.
 */
#include "health/MNStepsTableViewController.h"

#include "fertility/MNDataHelper.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNStepsGoalTableViewController.h"
#include "health/MNStepsOtherSourcesTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

void MNStepsTableViewController::viewDidLoad() {
    setTitle(Localized("Steps"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

void MNStepsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // The goal and the sources can change on the screens pushed from here, so both are read again
    // at each appearance.
    tableView()->reloadData();
    setFooter();
}

void MNStepsTableViewController::setFooter() {
    if (!footer_.view) {
        ui::Weak<MNStepsTableViewController> weak(this);
        // The footer is built once and kept; its tap handler holds the screen weakly, so a tap
        // after the screen is gone does nothing.
        footer_ = MakeGoalFooter(30, [weak] {
            if (auto* self = weak.get()) self->loadGoalVC();
        });
    }
    const std::int64_t goal = DBInfo::stepsGoal();
    // Formatted twice: %%d survives the first pass, so a step word of "steps" gives the key "%d
    // steps". That key is localized as a whole before the goal is filled in.
    const std::string format = FormatText("%%d %@", {StepWord(goal)});
    footer_.label->setText(FormatText("%@: %@ >", {Localized("Goal"), FormatText(Localized(format), {goal})}));
    tableView()->setTableFooterView(footer_.view);
}

// Without a note the count is 0, which also keeps cellForRow from reaching a null note in its
// entry branch.
std::size_t MNStepsTableViewController::entryCount() const { return note_ ? note_->steps().size() : 0; }

int MNStepsTableViewController::numberOfRows(ui::TableView&, int section) {
    // The extra row is the sources row, at index entryCount(): three entries give four rows, and
    // row 3 opens the sources. Highlighting and selection test the same index.
    return section == 0 ? 2 : static_cast<int>(entryCount()) + 1;
}

std::shared_ptr<ui::TableViewCell> MNStepsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("StepsCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "StepsCellID");
    // Cells are reused across both sections, so the arrow and selection style set for the sources
    // row must be cleared first.
    cell->detailTextLabel()->setTextColor(ui::Color::black());
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        if (row == 0) {
            cell->textLabel()->setText(Localized("Steps"));
            cell->detailTextLabel()->setText(FormatText("%d", {note_ ? note_->totalSteps() : std::int64_t{0}}));
        } else {
            cell->textLabel()->setText(Localized("Distance"));
            cell->detailTextLabel()->setText(DistanceText(note_ ? note_->totalDistance() : 0));
        }
    } else if (row < entryCount()) {
        const MNStepNote& entry = note_->steps()[row];
        const auto count = static_cast<std::int64_t>(entry.count());
        cell->textLabel()->setText(FormatText("%d %@ (%@)", {count, StepWord(count), DistanceText(entry.distance())}));
        cell->detailTextLabel()->setText(StepsSourceName(static_cast<int>(entry.type())));
    } else {
        cell->textLabel()->setText(FormatText("%@:", {Localized("Other Sources")}));
        cell->detailTextLabel()->setText(StepsOtherSourcesText());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    }
    return cell;
}

bool MNStepsTableViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) {
    return indexPath.section == 1 && static_cast<std::size_t>(indexPath.row) == entryCount();
}

void MNStepsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section != 1 || static_cast<std::size_t>(indexPath.row) != entryCount()) return;
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNStepsOtherSourcesTableViewController>(), true);
}

void MNStepsTableViewController::loadGoalVC() {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<MNStepsGoalTableViewController>(), true);
}
