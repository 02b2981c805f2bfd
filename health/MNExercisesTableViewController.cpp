/*
 * Shows the exercise entries of one note in a two-section table and opens the screens that add,
 * edit or import them. The weight found on each appearance decides whether the first section shows
 * a total or an activation row. The second section lists the entries, followed by two fixed rows,
 * and drawing, highlighting and selection all derive a row's meaning from entryCount(). The
 * screens opened for input, details and activation receive the same note pointer and save handler,
 * and a change notification brings the user back here and redraws the table.
 */
#include "health/MNExercisesTableViewController.h"

#include "fertility/MNDataHelper.h"
#include "health/MNActivateCalorieCalculatorTableViewController.h"
#include "health/MNExerciseCalculator.h"
#include "health/MNExerciseOtherSourcesTableViewController.h"
#include "health/MNInputExerciseDetailsTableViewController.h"
#include "health/MNInputExerciseTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

#include <cmath>

using foundation::Localized;

namespace {

constexpr const char* kEntryCellID = "ExerciseEntryCellID";
// The tags are how a reused cell finds its two labels again, so they must differ from each other.
constexpr int kMinutesTag = 101, kCaloriesTag = 102;

// The minutes text of an entry: "Running (30 minutes)".
std::string EntryMinutesText(const MNExerciseNote& entry) {
    // The rounded value picks the word, so that it fits the number shown: 1.4 minutes reads "1
    // minute" and 29.6 reads "30 minutes".
    const long whole = std::lround(entry.minutes());
    return FormatText("%@ (%@ %@)", {entry.name().value_or(""), FillFloatFormat("%.0f", entry.minutes()),
                                      Localized(whole == 1 ? "minute" : "minutes")});
}

} // namespace

MNExercisesTableViewController::MNExercisesTableViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    // The observer holds a weak reference, so a notification that comes after the screen is gone
    // does nothing.
    ui::Weak<MNExercisesTableViewController> weak(this);
    changedObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNExerciseNoteChangedNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get()) self->exerciseNoteChanged();
        });
}

void MNExercisesTableViewController::viewDidLoad() {
    setTitle(Localized("Exercise"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

void MNExercisesTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Worked out again on each appearance, because a weight may have been entered on a screen
    // opened from here. It has to be set before the reload, since the first section is drawn from
    // it.
    latestWeight_ = note_ ? ExerciseCalculatorWeight(*note_) : 0;
    tableView()->reloadData();
}

// Returns to this screen from whatever was pushed above it. The table is touched only once the
// view is loaded; before that, viewWillAppear does the reload.
void MNExercisesTableViewController::exerciseNoteChanged() {
    if (auto* nav = navigationController()) nav->popToViewController(this, true);
    if (isViewLoaded()) tableView()->reloadData();
}

std::size_t MNExercisesTableViewController::entryCount() const { return note_ ? note_->exercises().size() : 0; }

int MNExercisesTableViewController::numberOfRows(ui::TableView&, int section) {
    // With 3 entries the second section has 5 rows: 0 to 2 are entries, 3 adds an exercise and 4
    // opens the import sources. Without a note the two fixed rows remain.
    return section == 0 ? 1 : static_cast<int>(entryCount()) + 2;
}

std::shared_ptr<ui::TableViewCell> MNExercisesTableViewController::entryCell(ui::TableView& table, const MNExerciseNote& entry) {
    auto cell = table.dequeueReusableCell(kEntryCellID);
    // Labels are created once per cell, while frames, texts and accessory are set on every use,
    // because a reused cell still carries those of another entry.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kEntryCellID);
        for (int tag : {kMinutesTag, kCaloriesTag}) {
            auto label = std::make_shared<ui::Label>();
            label->setTag(tag);
            label->setFont(ui::Font::systemFont(17));
            label->setNumberOfLines(1);
            label->setBackgroundColor(ui::Color::clear());
            cell->contentView().addSubview(label);
        }
    }
    const double inset = tableView()->separatorInset().left;
    // The calories take the last 40 points before this edge and the name takes the rest, less a
    // gap of 10. With a width of 375 and an inset of 15 the edge is 345, the calories start at 305
    // and the name runs from 15 to 295.
    const double right = ApplicationFrameSize().width - inset - 15;
    auto* minutes = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kMinutesTag).get());
    auto* calories = dynamic_cast<ui::Label*>(cell->contentView().viewWithTag(kCaloriesTag).get());
    if (calories) {
        calories->setFrame({right - 40, 12, 40, 20});
        calories->setTextAlignment(ui::TextAlignment::Right);
        calories->setAdjustsFontSizeToFitWidth(true);
        calories->setText(FillFloatFormat("%.0f", entry.calories()));
    }
    if (minutes) {
        // The width is held at 0 or more, so a very narrow frame cannot make it negative.
        minutes->setFrame({inset, 12, std::max(0.0, right - 40 - 10 - inset), 20});
        minutes->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
        minutes->setText(EntryMinutesText(entry));
    }
    // Only catalogue entries can be opened, so imported ones show neither arrow nor selection.
    // shouldHighlightRow and didSelectRow apply the same test.
    const bool catalogue = entry.type() == MNLifestyleSourceStandard;
    cell->setAccessoryType(catalogue ? ui::TableViewCellAccessory::DisclosureIndicator : ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(catalogue ? ui::TableViewCellSelectionStyle::Default : ui::TableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<ui::TableViewCell> MNExercisesTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 1 && row < entryCount()) return entryCell(table, note_->exercises()[row]);
    auto cell = table.dequeueReusableCell("ExerciseCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "ExerciseCellID");
    // The total row and the action rows share one reuse identifier, so everything a branch below
    // may change is first put back to its default. Otherwise a reused total row would pass its
    // missing arrow on to an action row.
    cell->detailTextLabel()->setTextColor(ui::Color::black());
    cell->detailTextLabel()->setText("");
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    if (indexPath.section == 0) {
        if (latestWeight_ != 0) {
            cell->textLabel()->setText(Localized("Calories Burned"));
            cell->detailTextLabel()->setText(FillFloatFormat("%.0f", note_ ? note_->totalCaloriesBurned() : 0));
            cell->setAccessoryType(ui::TableViewCellAccessory::None);
            cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        } else {
            cell->textLabel()->setText(Localized("Activate Calorie Counter"));
        }
    } else if (row == entryCount()) {
        cell->textLabel()->setText(Localized("Input Exercise"));
    } else {
        cell->textLabel()->setText(FormatText("%@:", {Localized("Other Sources")}));
        cell->detailTextLabel()->setText(ExerciseOtherSourcesText());
    }
    return cell;
}

bool MNExercisesTableViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 0) return latestWeight_ == 0;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The row test comes first and protects the access after it: without a note entryCount() is 0,
    // so note_ is not followed.
    return row >= entryCount() || note_->exercises()[row].type() == MNLifestyleSourceStandard;
}

void MNExercisesTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // This must come before the cast: a negative row would turn into a huge unsigned number and
    // end in the last branch, opening the import sources.
    if (indexPath.row < 0) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        if (latestWeight_ == 0) loadActivateCalorieCalculatorVC();
    } else if (row < entryCount()) {
        // A copy, so the values handed to the details screen do not depend on the note's list
        // staying unchanged.
        const MNExerciseNote entry = note_->exercises()[row];
        if (entry.type() == MNLifestyleSourceStandard) loadExerciseDetailsVCForExerciseNote(entry, static_cast<long>(row));
    } else if (row == entryCount()) {
        loadInputExerciseVC();
    } else {
        loadExerciseOtherSourcesVC();
    }
}

void MNExercisesTableViewController::loadInputExerciseVC() {
    auto* nav = navigationController();
    if (!nav) return;
    auto screen = std::make_shared<MNInputExerciseTableViewController>(ui::TableViewStyle::Grouped);
    screen->setNote(note_);
    screen->setSaveNoteHandler(saveNoteHandler_);
    nav->pushViewController(screen, true);
}

void MNExercisesTableViewController::loadExerciseDetailsVCForExerciseNote(const MNExerciseNote& entry, long index) {
    auto details = std::make_shared<MNInputExerciseDetailsTableViewController>(ui::TableViewStyle::Grouped);
    // An entry without its own exercise falls back to the catalogue, which yields a placeholder at
    // worst. The argument of value_or is evaluated either way, so the look-up runs for every entry
    // opened.
    details->setExercise(entry.exercise().value_or(MNExercise::standardExerciseWithStdID(entry.stdID())));
    details->setMinutes(entry.minutes());
    details->setCalories(entry.calories());
    // The position in the note's list, equal to the table row because entries come first in their
    // section.
    details->setExerciseNoteIndex(index);
    details->setNote(note_);
    details->setCalculationMode(entry.computationMode());
    details->setSaveNoteHandler(saveNoteHandler_);
    // Shown modally in a navigation controller of its own, unlike the other screens, which are
    // pushed on the current one. It therefore works without a navigation controller here.
    auto nav = std::make_shared<ui::NavigationController>(details);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(nav, true);
}

void MNExercisesTableViewController::loadActivateCalorieCalculatorVC() {
    auto* nav = navigationController();
    if (!nav) return;
    auto screen = std::make_shared<MNActivateCalorieCalculatorTableViewController>(ui::TableViewStyle::Grouped);
    screen->setNote(note_);
    screen->setSaveNoteHandler(saveNoteHandler_);
    nav->pushViewController(screen, true);
}

void MNExercisesTableViewController::loadExerciseOtherSourcesVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNExerciseOtherSourcesTableViewController>(ui::TableViewStyle::Grouped), true);
}
