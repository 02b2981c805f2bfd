/*
 * Runs a screen with two tables through one set of data source and delegate methods: the main
 * table with recent and standard exercises, and the search results table of the search controller.
 * isResults tells the two apart at the start of those methods. Text changes go through a one-shot
 * timer to search, which fills foundExercises_ and reloads the results table. A picked exercise
 * ends in presentDetails, which hands on the note and the save handler, so both must be set before
 * a row is tapped. The footer link and the last results row lead to the request screen instead.
 */
#include "health/MNInputExerciseTableViewController.h"

#include <algorithm>

#include "health/MNCustomExerciseRequestViewController.h"
#include "health/MNInputExerciseDetailsTableViewController.h"
#include "health/MNLifestyleTexts.h"
#include "model/MNNote2.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNSubtitleTableViewCell.h"

using foundation::Localized;

namespace {

const ui::Color kBackground = ui::Color{0.9372549019607843, 0.9372549019607843, 0.9568627450980393, 1};
const ui::Color kSearchingBackground = ui::Color{0.788235294117647, 0.788235294117647, 0.807843137254902, 1};
const ui::Color kLinkBlue = ui::Color{0, 0.47843137254901963, 1.0, 1};
// The link phrase below must occur word for word in this text, because the link is attached by
// finding the phrase in the label. Change both together.
constexpr const char* kFooterText = "Can't find your exercises? Submit a request for a new exercise.";
constexpr const char* kLinkPhrase = "Submit a request for a new exercise.";

} // namespace

// Both lists are taken once, here, and no method assigns them again, so row numbers of the main
// table stay valid as indexes into these vectors for the life of the screen.
MNInputExerciseTableViewController::MNInputExerciseTableViewController(ui::TableViewStyle style)
    : ui::TableViewController(style), recentExercises_(MNNote2::recentExercises()), allExercises_(MNExercise::allStandard()) {}

void MNInputExerciseTableViewController::viewDidLoad() {
    setTitle(Localized("Input Exercise"));
    view()->setBackgroundColor(kBackground);
    tableView()->setBackgroundColor(kBackground);
    // The table adds no safe area inset of its own with this setting; viewWillLayoutSubviews
    // supplies the bottom one by hand.
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    auto bar = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, view()->bounds().width, 44});
    bar->setPlaceholder(Localized("search for an exercise"));
    tableView()->setTableHeaderView(bar);
    // From here on isResults can recognise the results table. Until this is set, every table
    // counts as the main one.
    searchController_ = std::make_shared<ui::SearchController>(bar, this);
    searchController_->setDelegate(this);
    searchController_->setSearchResultsDataSource(this);
    searchController_->setSearchResultsDelegate(this);
    searchController_->searchResultsTableView()->setBackgroundColor(kSearchingBackground);
    setFooter();
}

void MNInputExerciseTableViewController::viewWillLayoutSubviews() {
    if (!isViewLoaded()) return;
    // The other three sides stay 0; just the bottom follows the safe area, so the footer can
    // scroll clear of it. A bottom safe area of 34 gives the insets 0, 0, 34, 0.
    ui::EdgeInsets insets;
    insets.bottom = view()->safeAreaInsets().bottom;
    // Setting the inset lays out again: only a change is set.
    const ui::EdgeInsets now = tableView()->contentInset();
    if (now.top != insets.top || now.left != insets.left || now.bottom != insets.bottom || now.right != insets.right)
        tableView()->setContentInset(insets);
}

void MNInputExerciseTableViewController::setFooter() {
    // The label and its container are built on the first call; a later call would just measure and
    // place them again for the current table width.
    if (!footerView_) {
        footerLabel_ = std::make_shared<ui::LinkLabel>();
        footerLabel_->setBackgroundColor(ui::Color::clear());
        footerLabel_->setDetectsLinks(true);
        footerLabel_->setFont(ui::Font::systemFont(15));
        footerLabel_->setTextColor(ui::Color::gray());
        footerLabel_->setNumberOfLines(10);
        gfx::TextAttributes link;
        link.color = kLinkBlue;
        link.underline = true;
        footerLabel_->setLinkAttributes(link);
        footerLabel_->setDelegate(this);
        footerLabel_->setText(Localized(kFooterText));
        // Found by its English wording: a translation without it has no link.
        AttachLinksToLabel(*footerLabel_, {{std::string(kRequestScheme) + "://", kLinkPhrase}});
        footerView_ = std::make_shared<ui::View>();
        footerView_->setBackgroundColor(ui::Color::clear());
        footerView_->addSubview(footerLabel_);
    }
    const double width = tableView()->bounds().width;
    // Measured with the same font, line limit and width as the label itself, otherwise the text
    // could be cut off. For a table 320 wide the label gets 280, with 20 free on both sides, and
    // the container is 10 higher than the label. The max keeps the width from going negative while
    // the table is narrower than 40.
    const double height =
        TextSizeForLinkLabel(footerLabel_->text(), ui::Font::systemFont(15), 10, std::max(0.0, width - 40)).height + 1;
    footerLabel_->setFrame({20, 0, std::max(0.0, width - 40), height});
    footerView_->setFrame({0, 0, width, height + 10});
    // Assigned after the frames are set, so the table receives the footer with its final height.
    tableView()->setTableFooterView(footerView_);
}

bool MNInputExerciseTableViewController::isResults(const ui::TableView& table) const {
    // Compares addresses, not contents: a table is the results table if it is the very object the
    // search controller owns.
    return searchController_ && searchController_->searchResultsTableView().get() == &table;
}

int MNInputExerciseTableViewController::numberOfSections(ui::TableView& table) { return isResults(table) ? 1 : 2; }

int MNInputExerciseTableViewController::numberOfRows(ui::TableView& table, int section) {
    // The extra row is the request for a new exercise and comes last. Three hits give 4 rows with
    // the request at row 3; no hits, or no search so far, give the request row alone.
    if (isResults(table)) return static_cast<int>(foundExercises_ ? foundExercises_->size() : 0) + 1;
    return static_cast<int>(section == 0 ? recentExercises_.size() : allExercises_.size());
}

std::optional<std::string> MNInputExerciseTableViewController::titleForHeader(ui::TableView& table, int section) {
    if (isResults(table)) return std::nullopt;
    return Localized(section == 0 ? "Recent" : "All Exercises");
}

std::optional<double> MNInputExerciseTableViewController::heightForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Results, recent entries and rows outside the catalogue have the fixed height; just catalogue
    // rows are measured, as their names may take two lines.
    if (isResults(table) || indexPath.section != 1 || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= allExercises_.size())
        return 44.0;
    const MNExercise& exercise = allExercises_[static_cast<std::size_t>(indexPath.row)];
    // Leaves out the separator inset on both sides and 15 more. This has to stay close to the
    // width the title really gets, or the line count measured here differs from the one shown.
    const double width = std::max(0.0, table.bounds().width - 2 * table.separatorInset().left - 15);
    // 5 above, the name on at most two lines, 14 for a description if there is one, and 5 below. A
    // name 41 high with a description gives 5 + 41 + 14 + 5 = 65; a name 21 high without one gives
    // 31 and is raised to 44.
    double height = 5 + TextSizeForLabel(Localized(exercise.name()), ui::Font::systemFont(17), 2, width).height;
    if (!exercise.desc().empty()) height += 14;
    return std::max(44.0, height + 5);
}

std::shared_ptr<ui::TableViewCell> MNInputExerciseTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    // A negative row becomes 0 before the cast; cast directly it would wrap round to a huge index.
    const auto row = static_cast<std::size_t>(std::max(0, indexPath.row));
    if (isResults(table)) {
        auto cell = table.dequeueReusableCell("ResultCellID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "ResultCellID");
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
        cell->detailTextLabel()->setTextColor(ui::Color::gray());
        const std::size_t found = foundExercises_ ? foundExercises_->size() : 0;
        // Hits and the request row share one reuse identifier, so both branches set text, detail
        // and accessory. Leaving one out would let a reused cell show what the other kind of row
        // left behind.
        if (row < found) {
            const MNExercise& exercise = (*foundExercises_)[row];
            cell->textLabel()->setText(Localized(exercise.name()));
            cell->detailTextLabel()->setText(exercise.desc().empty() ? "" : Localized(exercise.desc()));
            cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
        } else {
            cell->textLabel()->setText(Localized("Submit Request for New Exercise"));
            cell->detailTextLabel()->setText("");
            cell->setAccessoryType(ui::TableViewCellAccessory::None);
        }
        return cell;
    }
    if (indexPath.section == 0) {
        auto cell = table.dequeueReusableCell("RecentCellID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "RecentCellID");
        const MNExerciseNote& entry = recentExercises_[row];
        // The name is optional; an entry without one shows an empty title.
        cell->textLabel()->setText(entry.name().value_or(""));
        cell->detailTextLabel()->setTextColor(ui::Color::gray());
        // The pattern is translated first and filled afterwards, so the lookup key does not depend
        // on the number. 29.6 minutes reads as "30 minutes".
        cell->detailTextLabel()->setText(FillFloatFormat(Localized("%.0f minutes"), entry.minutes()));
        cell->setAccessoryType(ui::TableViewCellAccessory::None);
        return cell;
    }
    // The cast gives null both for an empty reuse queue and for a cell of another class, so either
    // case leads to a new cell.
    auto cell = std::dynamic_pointer_cast<MNSubtitleTableViewCell>(table.dequeueReusableCell("ExerciseCellID"));
    if (!cell) {
        cell = std::make_shared<MNSubtitleTableViewCell>("ExerciseCellID");
        // Two lines, matching the limit heightForRow measures with. Raise one and the other must
        // follow.
        cell->setTitleMaxLines(2);
        cell->setSubtitleMaxLines(1);
        cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    }
    const MNExercise& exercise = allExercises_[row];
    cell->titleLabel().setText(Localized(exercise.name()));
    cell->subtitleLabel().setText(exercise.desc().empty() ? "" : Localized(exercise.desc()));
    return cell;
}

void MNInputExerciseTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.row < 0) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (isResults(table)) {
        table.deselectRow(indexPath, true);
        const std::size_t found = foundExercises_ ? foundExercises_->size() : 0;
        // Uses the same boundary as cellForRow: a row below the number of hits is an exercise, the
        // one after them is the request.
        if (row < found) loadExerciseDetailsVCForExercise((*foundExercises_)[row]);
        else loadCustomExerciseRequestVC();
        return;
    }
    if (indexPath.section == 0) {
        if (row < recentExercises_.size()) loadExerciseDetailsVCForExerciseNote(recentExercises_[row]);
    } else {
        table.deselectRow(indexPath, true);
        if (row < allExercises_.size()) loadExerciseDetailsVCForExercise(allExercises_[row]);
    }
}

// The answer says whether the results table should reload at once. Empty text drops the hits and
// answers true, which leaves the request row alone. Other text answers false, since search reloads
// the table itself when the hits are there.
bool MNInputExerciseTableViewController::shouldReloadTableForSearchString(ui::SearchController&, const std::string& text) {
    // A new change cancels the search still waiting to run.
    if (pendingSearch_) pendingSearch_->invalidate();
    pendingSearch_.reset();
    if (text.empty()) {
        foundExercises_.reset();
        currentSearchString_.clear();
        return true;
    }
    currentSearchString_ = text;
    ui::Weak<MNInputExerciseTableViewController> weak(this);
    // Fires once and holds the screen weakly, so a screen closed during the wait is not searched.
    // Typing "r", "ru", "run" with less than half a second between the letters runs a single
    // search, for "run".
    pendingSearch_ = foundation::RunLoop::main().scheduleTimer(kSearchDelay, false, [weak, text](foundation::Timer&) {
        if (auto* self = weak.get()) self->search(text);
    });
    return false;
}

void MNInputExerciseTableViewController::search(const std::string& text) {
    pendingSearch_.reset();
    foundExercises_ = MNExercise::searchForStandardExercisesMatchingTerm(text);
    if (!searchController_) return;
    auto results = searchController_->searchResultsTableView();
    // The new hits replace the old ones entirely, so a scroll position from the previous list has
    // no meaning and the table goes back to the top.
    results->setContentOffset({0, 0});
    results->reloadData();
}

// Gives the view the same colour as the results table while the search lasts; willEndSearch puts
// the normal one back.
void MNInputExerciseTableViewController::willBeginSearch(ui::SearchController&) { view()->setBackgroundColor(kSearchingBackground); }
void MNInputExerciseTableViewController::willEndSearch(ui::SearchController&) { view()->setBackgroundColor(kBackground); }

void MNInputExerciseTableViewController::didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) {
    // A prefix test: rfind starting at position 0 can match just there. The footer link, which is
    // the scheme followed by "://", passes; a link with another scheme is ignored.
    if (url.rfind(std::string(kRequestScheme) + ":", 0) == 0) loadCustomExerciseRequestVC();
}

void MNInputExerciseTableViewController::presentDetails(const MNExercise& exercise, float minutes, float calories, std::uint64_t mode) {
    auto details = std::make_shared<MNInputExerciseDetailsTableViewController>(ui::TableViewStyle::Grouped);
    details->setExercise(exercise);
    details->setMinutes(minutes);
    details->setCalories(calories);
    // Sent as -1 for a recent entry too: its exercise and figures are handed over, but not its
    // place in a note.
    details->setExerciseNoteIndex(-1);
    details->setNote(note_);
    details->setCalculationMode(mode);
    details->setSaveNoteHandler(saveNoteHandler_);
    // The details screen becomes the root of a navigation controller of its own and is presented
    // modally, unlike the request screen, which is pushed onto the current one.
    auto nav = std::make_shared<ui::NavigationController>(details);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(nav, true);
}

void MNInputExerciseTableViewController::loadExerciseDetailsVCForExerciseNote(const MNExerciseNote& entry) {
    // An entry that carries its exercise uses it; otherwise the standard exercise with its id is
    // taken. The argument of value_or is evaluated in both cases, so the lookup runs even when its
    // result is not needed.
    presentDetails(entry.exercise().value_or(MNExercise::standardExerciseWithStdID(entry.stdID())), entry.minutes(),
                   entry.calories(), entry.computationMode());
}

void MNInputExerciseTableViewController::loadExerciseDetailsVCForExercise(const MNExercise& exercise) {
    presentDetails(exercise, 0, 0, 0);
}

void MNInputExerciseTableViewController::loadCustomExerciseRequestVC() {
    // Without a navigation controller there is nothing to push onto and the call does nothing.
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<MNCustomExerciseRequestViewController>(ui::TableViewStyle::Grouped), true);
}
