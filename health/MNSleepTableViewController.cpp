/*
 * Shows a note's sleep: the total, the entries by start, a row to add one and a row for other
 * sources, with the sleep goal in the footer. The entry rows come from sortedSleeps_, a sorted
 * copy rebuilt before the reload whenever the screen appears. A row number is therefore not an
 * index into the note, and storedIndexOfSortedRow translates it before an entry is opened. Editing
 * happens in a presented screen that is given the note and the save handler. Without a note the
 * total is 0 and there are no entries.
 */
#include "health/MNSleepTableViewController.h"

#include <algorithm>

#include "fertility/MNDataHelper.h"
#include "health/MNInputSleepTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNSleepGoalTableViewController.h"
#include "health/MNSleepOtherSourcesTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/TextFunctions.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

bool sameEntry(const MNSleepNote& a, const MNSleepNote& b) {
    return a.type() == b.type() && a.startYYYYMMDD() == b.startYYYYMMDD() && a.startHHMMSS() == b.startHHMMSS() &&
           a.endYYYYMMDD() == b.endYYYYMMDD() && a.endHHMMSS() == b.endHHMMSS() && a.fbLogID() == b.fbLogID() &&
           a.fbDuration() == b.fbDuration();
}

std::string shortTime(const foundation::OptionalDate& date) {
    if (!date) return "";
    return foundation::DateFormatter::localizedString(*date, foundation::DateFormatter::Style::None,
                                                      foundation::DateFormatter::Style::Short);
}

} // namespace

MNSleepTableViewController::MNSleepTableViewController(ui::TableViewStyle style) : ui::TableViewController(style) {
    // The screen observes from construction on, so a change can arrive before its view is loaded.
    // The handler does nothing then, and viewWillAppear fills the table later.
    ui::Weak<MNSleepTableViewController> weak(this);
    changedObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNSleepNoteChangedNotification, [weak](const foundation::Notification&) {
            if (auto* self = weak.get(); self && self->isViewLoaded()) self->tableView()->reloadData();
        });
}

void MNSleepTableViewController::viewDidLoad() {
    setTitle(Localized("Sleep"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

void MNSleepTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    rebuildSortedSleeps();
    tableView()->reloadData();
    setFooter();
}

void MNSleepTableViewController::rebuildSortedSleeps() {
    sortedSleeps_ = note_ ? note_->sleeps() : std::vector<MNSleepNote>{};
    // Stable, so entries with an equal start keep the note's order. Only the copy is sorted; the
    // note keeps its own order, which the editor's index refers to.
    std::stable_sort(sortedSleeps_.begin(), sortedSleeps_.end(),
                     [](const MNSleepNote& a, const MNSleepNote& b) { return a.compareByStartDate(b) < 0; });
}

void MNSleepTableViewController::setFooter() {
    // The view is built once, but the text is set at each call, since the goal may have changed on
    // the goal screen.
    if (!footer_.view) {
        ui::Weak<MNSleepTableViewController> weak(this);
        footer_ = MakeGoalFooter(30, [weak] {
            if (auto* self = weak.get()) self->loadGoalVC();
        });
    }
    const std::int64_t goal = DBInfo::sleepGoalHours();
    // The text is built in two steps. For a goal of 8 this gives "%d Hours", the doubled percent
    // sign becoming a single one; that format is looked up for translation and only then filled
    // with the number, giving "8 Hours".
    const std::string format = FormatText("%%d %@", {Localized(PluralizeUnlessOne(static_cast<long>(goal), "Hour"))});
    footer_.label->setText(FormatText("%@: %@ >", {Localized("Goal"), FormatText(Localized(format), {goal})}));
    tableView()->setTableFooterView(footer_.view);
}

int MNSleepTableViewController::numberOfRows(ui::TableView&, int section) {
    // Two fixed rows follow the entries: with three entries, rows 0 to 2 are the entries, 3 is the
    // input row and 4 the other sources.
    return section == 0 ? 1 : static_cast<int>(sortedSleeps_.size()) + 2;
}

std::shared_ptr<ui::TableViewCell> MNSleepTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("SleepCellID");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "SleepCellID");
    // All rows share one cell identifier, so a reused cell may come from another kind of row. Both
    // settings go back to their defaults first, and the input row empties its detail text for the
    // same reason.
    cell->setAccessoryType(ui::TableViewCellAccessory::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        cell->textLabel()->setText(Localized("Sleep Amount"));
        cell->detailTextLabel()->setText(SleepDurationText(note_ ? note_->totalSleepDuration() : 0));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else if (row < sortedSleeps_.size()) {
        const MNSleepNote& entry = sortedSleeps_[row];
        cell->textLabel()->setText(FormatText("%@ - %@", {shortTime(entry.startDate()), shortTime(entry.endDate())}));
        cell->detailTextLabel()->setText(SleepDurationText(entry.duration()));
        if (entry.type() < 2) cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        else cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else if (row == sortedSleeps_.size()) {
        cell->textLabel()->setText(Localized("Input Sleep"));
        cell->detailTextLabel()->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    } else {
        cell->textLabel()->setText(FormatText("%@:", {Localized("Other Sources")}));
        cell->detailTextLabel()->setText(SleepOtherSourcesText());
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    return cell;
}

bool MNSleepTableViewController::shouldHighlightRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 0 || indexPath.row < 0) return false;
    const auto row = static_cast<std::size_t>(indexPath.row);
    return row >= sortedSleeps_.size() || sortedSleeps_[row].type() < 2;
}

// Finds a sorted row's entry in the note's own order by comparing fields. If the note holds
// entries starting at 23:00 and 13:00 of one day, in that order, sorted row 0 is the 13:00 one and
// the result is 1. Of exact duplicates the first is returned. Without a note, past the last entry
// or without a match there is no index.
std::optional<std::size_t> MNSleepTableViewController::storedIndexOfSortedRow(std::size_t row) const {
    if (!note_ || row >= sortedSleeps_.size()) return std::nullopt;
    const auto& stored = note_->sleeps();
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (sameEntry(stored[i], sortedSleeps_[row])) return i;
    return std::nullopt;
}

void MNSleepTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // A negative row must stop here: cast to size_t it would lie beyond all entries and open the
    // other sources screen.
    if (indexPath.section != 1 || indexPath.row < 0) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row < sortedSleeps_.size()) {
        if (sortedSleeps_[row].type() != 1) return;
        // Without a match nothing opens, as any other index would edit the wrong entry.
        if (auto index = storedIndexOfSortedRow(row)) loadInputVC(static_cast<long>(*index));
    } else if (row == sortedSleeps_.size()) {
        loadInputVC(-1);
    } else if (auto* nav = navigationController()) {
        nav->pushViewController(std::make_shared<MNSleepOtherSourcesTableViewController>(ui::TableViewStyle::Grouped), true);
    }
}

// A negative index adds an entry; otherwise it is a position in the note's own order, not a table
// row. When adding, the editor also gets the end of the entry that started last, if there is one.
// The editor is presented rather than pushed, so it is wrapped in a navigation controller of its
// own.
void MNSleepTableViewController::loadInputVC(long index) {
    auto editor = std::make_shared<MNInputSleepTableViewController>(ui::TableViewStyle::Grouped);
    editor->setSleepNoteIndex(index);
    if (index < 0 && !sortedSleeps_.empty()) editor->setLastSleepEndDate(sortedSleeps_.back().endDate());
    editor->setNote(note_);
    editor->setSaveNoteHandler(saveNoteHandler_);
    auto nav = std::make_shared<ui::NavigationController>(editor);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(nav, true);
}

void MNSleepTableViewController::loadGoalVC() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNSleepGoalTableViewController>(ui::TableViewStyle::Grouped), true);
}
