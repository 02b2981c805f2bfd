/*
 * Edits the start and end of one sleep entry with two date pickers that unfold inside the table.
 * setUpDates derives first values and limits from the note's day, the entry or the end of the last
 * sleep; after that the pickers feed startDate_ and endDate_, and validate compares them. Rows are
 * addressed by kind, because a new entry lacks the summary row, and hidden rows stay in the table
 * with height 0. Changes made with the pickers reach the note when Done is tapped; a deletion is
 * saved right after its confirmation. Both then close the screen and post a notification.
 */
#include "health/MNInputSleepTableViewController.h"

#include <algorithm>
#include <cmath>

#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/UIFunctions.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/DisplayTexts.h"
#include "views/MNDatePickerView.h"

using foundation::Date;
using foundation::DateFormatter;
using foundation::Localized;

namespace {

constexpr double kRowHeight = 44;
// Also the height the pickers are created with, so an open row shows its picker whole.
constexpr double kPickerRowHeight = 200;
constexpr double kDurationWidth = 100;
constexpr double kArrowSize = 20;

std::string shortTime(Date date) { return DateFormatter::localizedString(date, DateFormatter::Style::None, DateFormatter::Style::Short); }
std::string mediumDateShortTime(Date date) {
    return DateFormatter::localizedString(date, DateFormatter::Style::Medium, DateFormatter::Style::Short);
}

// The text as it stands, or struck through with a single line.
void setStruckText(ui::Label& label, const std::string& text, bool struck) {
    if (!struck) {
        label.setText(text);
        return;
    }
    gfx::TextAttributes strike;
    strike.strikethrough = true;
    label.setAttributedText(gfx::AttributedString(text, strike));
}

// The day at a time key (HHMMSS).
Date dayAt(Date day, TimeKey hhmmss) {
    // dayAt(day, 220000) is 22:00 on that day. A key that gives no time returns the day unchanged.
    foundation::OptionalDate time = DateFromTimeKey(hhmmss);
    return time ? DateCombiningDayAndTime(day, *time) : day;
}

ui::Transform3D arrowTurn(bool down) {
    // A quarter turn about the axis that points out of the screen; the identity is the position
    // when not editing.
    return down ? ui::Transform3D::rotation(M_PI / 2, 0, 0, 1) : ui::Transform3D::identity();
}

} // namespace

// ---- Start-up ------------------------------------------------------------------------------------

void MNInputSleepTableViewController::viewDidLoad() {
    setTitle(Localized("Input Sleep"));
    tableView()->setBackgroundColor(ui::Color::groupTableBackground());
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this, &MNInputSleepTableViewController::done));
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNInputSleepTableViewController::cancel));

    const double width = ui::Screen::applicationFrame().width;
    startDatePicker_ = std::make_shared<ui::DatePicker>(ui::Rect{0, 0, width, kPickerRowHeight});
    endDatePicker_ = std::make_shared<ui::DatePicker>(ui::Rect{0, 0, width, kPickerRowHeight});
    for (auto* picker : {startDatePicker_.get(), endDatePicker_.get()}) picker->setDatePickerMode(ui::DatePickerMode::DateAndTime);
    startDatePicker_->addTarget(this, &MNInputSleepTableViewController::startDatePickerChanged, ui::ControlEvent::ValueChanged);
    endDatePicker_->addTarget(this, &MNInputSleepTableViewController::endDatePickerChanged, ui::ControlEvent::ValueChanged);

    // Just -1 means a new entry. It starts with the date rows visible, since it has no summary row
    // to unfold them with. This has to come before setUpDates, which reads newSleepNoteEntry_.
    if (sleepNoteIndex_ == -1) {
        newSleepNoteEntry_ = true;
        editingSleepDate_ = true;
        startDateState_ = endDateState_ = kShown;
    }
    setUpDates();
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
}

void MNInputSleepTableViewController::setUpDates() {
    const Date now = foundation::Clock::now();
    // Without a dated note the current day is used.
    const Date day = note_ && note_->date() ? *note_->date() : DateStartOfDay(now);
    const bool today = note_ && note_->yyyymmdd() == DayKeyFromDate(now);
    // Goes back by calendar day, not by 24 hours, so that the local time stays the same across a
    // clock change.
    const Date dayBefore = DateByAddingDaysKeepingLocalTime(day, -1);
    const Date endOfDay = dayAt(day, 235959);
    // On today's note a sleep cannot be set in the future; on another day the limit is the last
    // second of that day.
    const Date latest = today ? now : endOfDay;

    Date start, startMin, end, endMin;
    const MNSleepNote* entry = nullptr;
    // Stays null for an index outside the list as well, and the dates then come from the branches
    // for an entry that does not exist yet.
    if (!newSleepNoteEntry_ && note_ && sleepNoteIndex_ >= 0 && static_cast<std::size_t>(sleepNoteIndex_) < note_->sleeps().size())
        entry = &note_->sleeps()[static_cast<std::size_t>(sleepNoteIndex_)];
    if (entry) {
        // A missing start or end falls back to 22:00 the evening before and 7:00 on the day. The
        // key is written 70000 because a leading zero would make the number octal in C++.
        start = entry->startDate().value_or(dayAt(dayBefore, 220000));
        end = entry->endDate().value_or(dayAt(day, 70000));
        startMin = dayAt(dayBefore, 120000);
        // The end can lie neither before the day nor before the stored start. With a day beginning
        // at midnight, a start at 23:30 the evening before allows an end from midnight on; a start
        // at 1:15 allows it from 1:15.
        endMin = std::max(day, start);
    } else if (lastSleepEndDate_) {
        // A further sleep begins where the last one ended, and that moment is also the lower limit
        // of both pickers. On today's note the end is now; on another day it equals the start, a
        // sleep of length zero that the user then extends.
        start = startMin = endMin = *lastSleepEndDate_;
        end = today ? now : *lastSleepEndDate_;
    } else {
        start = dayAt(dayBefore, 220000);
        startMin = dayAt(dayBefore, 120000);
        // Before 7:00 today the usual end would still lie ahead, so the current time is taken:
        // opened at 6:30 it offers 6:30, opened at 9:00 it offers 7:00.
        end = today && TimeKeyFromDate(now) < 70000 ? DateCombiningDayAndTime(day, now) : dayAt(day, 70000);
        endMin = day;
    }
    // Limits first: a date set afterwards is kept within them.
    LimitToRecordDays(*startDatePicker_, startMin, latest);
    startDatePicker_->setDate(start);
    LimitToRecordDays(*endDatePicker_, endMin, latest);
    endDatePicker_->setDate(end);
    // Read back from the pickers instead of taken from start and end, because a picker may have
    // moved a date to its limit. The rows then show what the pickers show.
    startDate_ = startDatePicker_->date();
    endDate_ = endDatePicker_->date();
    invalidDateRange_ = startDate_ > endDate_;
}

// ---- Rows ------------------------------------------------------------------------------------------

int MNInputSleepTableViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 1) return 1;
    // A new entry has no summary row; the other four kinds are present in both cases.
    return newSleepNoteEntry_ ? 4 : 5;
}

std::optional<int> MNInputSleepTableViewController::rowOfKind(RowKind kind) const {
    // Without the summary row the other kinds move up by one. The summary itself then comes out as
    // -1, which is returned as no row.
    const int row = static_cast<int>(kind) - (newSleepNoteEntry_ ? 1 : 0);
    if (row < 0) return std::nullopt;
    return row;
}

std::optional<double> MNInputSleepTableViewController::heightForRow(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == 1) return kRowHeight;
    switch (kindOfRow(indexPath.row)) {
    case RowKind::Summary: return kRowHeight;
    // Folded rows keep their place with height 0 instead of being removed, so row numbers do not
    // change while editing is switched on or off. The cells clip their contents, otherwise these
    // would show beyond the zero height.
    case RowKind::Start: return startDateState_ == kHidden ? 0 : kRowHeight;
    case RowKind::StartPicker: return startDateState_ == kPickerOpen ? kPickerRowHeight : 0;
    case RowKind::End: return endDateState_ == kHidden ? 0 : kRowHeight;
    case RowKind::EndPicker: return endDateState_ == kPickerOpen ? kPickerRowHeight : 0;
    }
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MNInputSleepTableViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (indexPath.section == 1) {
        // The delete row is the one row of section 1.
        auto cell = table.dequeueReusableCell("DeleteSleepCellID");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "DeleteSleepCellID");
        cell->textLabel()->setText(Localized("Delete Sleep"));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setTextColor(ui::Color::redColor());
        return cell;
    }
    const RowKind kind = kindOfRow(indexPath.row);
    if (kind == RowKind::Summary) return summaryCell();
    if (kind == RowKind::StartPicker || kind == RowKind::EndPicker) return pickerCell(kind == RowKind::StartPicker);

    const bool start = kind == RowKind::Start;
    auto cell = table.dequeueReusableCell("SleepDateCellID");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "SleepDateCellID");
        cell->setClipsToBounds(true);
    }
    // With editing off the row is folded and its title is left empty.
    cell->textLabel()->setText(editingSleepDate_ ? Localized(start ? "Start" : "End") : "");
    const bool open = (start ? startDateState_ : endDateState_) == kPickerOpen;
    cell->detailTextLabel()->setTextColor(open ? ui::Color::redColor() : ui::Color::black());
    // Just the end is struck through when the range is invalid; the start stays readable as the
    // date it is measured against.
    setStruckText(*cell->detailTextLabel(), mediumDateShortTime(start ? startDate_ : endDate_), !start && invalidDateRange_);
    return cell;
}

std::shared_ptr<ui::TableViewCell> MNInputSleepTableViewController::summaryCell() {
    // Kept in a field and not taken from the reuse queue: the arrow and the duration label belong
    // to this one cell, and pointingDown_ records how its arrow stands.
    if (!summaryCell_) {
        summaryCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "SleepSummaryCellID");
        summaryCell_->setClipsToBounds(true);
        // Placed from the content's right edge, which follows the cell's width.
        const double width = summaryCell_->contentView().bounds().width;
        arrow_ = std::make_shared<ui::ImageView>(ui::Image::named("disclosure_arrow"));
        // In a content view 320 wide the arrow starts at 290, 10 from the right edge, and at 12
        // from the top, which centres it. The duration label below runs from 185 to 285, which
        // leaves 5 before the arrow. The flexible left margin holds both at the right edge when
        // the width changes.
        arrow_->setFrame({width - kArrowSize - 10, (kRowHeight - kArrowSize) / 2, kArrowSize, kArrowSize});
        arrow_->setContentMode(ui::ContentMode::Center);
        arrow_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        durationLabel_ = std::make_shared<ui::Label>(ui::Rect{width - kArrowSize - 15 - kDurationWidth, 0, kDurationWidth, kRowHeight});
        durationLabel_->setTextAlignment(ui::TextAlignment::Right);
        durationLabel_->setAdjustsFontSizeToFitWidth(true);
        durationLabel_->setBackgroundColor(ui::Color::clear());
        durationLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        summaryCell_->contentView().addSubview(durationLabel_);
        summaryCell_->contentView().addSubview(arrow_);
    }
    setStruckText(*summaryCell_->textLabel(), FormatText("%@ - %@", {shortTime(startDate_), shortTime(endDate_)}), invalidDateRange_);
    // A start after the end would give a negative duration, so the label is left empty. From 22:00
    // to 7:00 the interval is 32400 seconds.
    durationLabel_->setText(invalidDateRange_ ? "" : SleepDurationText(endDate_.timeIntervalSince(startDate_)));
    // The arrow turns just when editing was switched since the last time. A reload caused by a
    // picker leaves it still.
    if (editingSleepDate_ != pointingDown_) {
        // From where it was to where editing wants it.
        arrow_->setTransform3D(arrowTurn(pointingDown_));
        auto arrow = arrow_;
        const ui::Transform3D to = arrowTurn(editingSleepDate_);
        ui::Animation::animate(kArrowTurnDuration, [arrow, to] { arrow->setTransform3D(to); });
        // Recorded at once, not at the end of the animation, so that another reload in the
        // meantime does not start the turn again.
        pointingDown_ = editingSleepDate_;
    }
    return summaryCell_;
}

std::shared_ptr<ui::TableViewCell> MNInputSleepTableViewController::pickerCell(bool start) {
    // A view can sit in one parent at a time, so each picker has a cell of its own that is kept.
    // The reference lets the cell made below be stored in the matching field.
    auto& cell = start ? startPickerCell_ : endPickerCell_;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, start ? "StartPickerCellID" : "EndPickerCellID");
        cell->setClipsToBounds(true);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->contentView().addSubview(start ? startDatePicker_ : endDatePicker_);
    }
    return cell;
}

void MNInputSleepTableViewController::reloadKinds(std::initializer_list<RowKind> kinds) {
    std::vector<ui::IndexPath> paths;
    for (RowKind kind : kinds)
        if (auto row = rowOfKind(kind)) paths.push_back({0, *row});
    tableView()->reloadRows(paths, ui::TableViewRowAnimation::None);
}

void MNInputSleepTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section == 1) {
        deleteSleep();
        return;
    }
    switch (kindOfRow(indexPath.row)) {
    // The picker rows fall to the default case: a tap on them does nothing beyond the deselection.
    case RowKind::Summary: toggleEditing(); break;
    case RowKind::Start: togglePicker(true); break;
    case RowKind::End: togglePicker(false); break;
    default: break;
    }
}

void MNInputSleepTableViewController::toggleEditing() {
    editingSleepDate_ = !editingSleepDate_;
    // Either way an open picker is closed, because both states are set to shown or hidden and not
    // to open.
    startDateState_ = endDateState_ = editingSleepDate_ ? kShown : kHidden;
    // Reloads the whole section: row heights, the titles of the date rows and the arrow depend on
    // the editing state.
    tableView()->reloadSections({0}, ui::TableViewRowAnimation::None);
}

void MNInputSleepTableViewController::togglePicker(bool start) {
    // References to the fields, so the assignments below change the state of the screen itself.
    unsigned& mine = start ? startDateState_ : endDateState_;
    unsigned& other = start ? endDateState_ : startDateState_;
    if (mine == kHidden) return;
    mine = mine == kShown ? kPickerOpen : kShown;
    // Keeps at most one picker open: opening the end picker while the start picker is open folds
    // the start picker.
    if (mine == kPickerOpen && other == kPickerOpen) other = kShown;
    // An update block without changes makes the table ask for the row heights again and animate
    // the difference, without rebuilding the cells. The picker unfolds this way.
    tableView()->beginUpdates();
    tableView()->endUpdates();
    // The colours follow once the rows have moved.
    ui::Weak<MNInputSleepTableViewController> weak(this);
    foundation::dispatchAfter(kRowColourDelay, [weak] {
        // The screen may be gone, or its view unloaded, by the time this runs. Both rows are
        // reloaded because opening one picker may have closed the other.
        if (auto* self = weak.get(); self && self->isViewLoaded()) self->reloadKinds({RowKind::Start, RowKind::End});
    });
}

// ---- Validation ----------------------------------------------------------------------------------

void MNInputSleepTableViewController::validate() {
    // Equal dates are accepted, so a sleep of length zero can be saved.
    invalidDateRange_ = startDate_ > endDate_;
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(!invalidDateRange_);
}

void MNInputSleepTableViewController::startDatePickerChanged() {
    startDate_ = startDatePicker_->date();
    validate();
    // The end row is included although its date has not changed: whether it is struck through
    // depends on the start as well.
    reloadKinds({RowKind::Summary, RowKind::Start, RowKind::End});
}

void MNInputSleepTableViewController::endDatePickerChanged() {
    endDate_ = endDatePicker_->date();
    validate();
    // The start row shows nothing that depends on the end, so it is left alone.
    reloadKinds({RowKind::Summary, RowKind::End});
}

// ---- Done, Cancel, Delete ---------------------------------------------------------------------------

void MNInputSleepTableViewController::done() {
    // An invalid range keeps the screen open and the note unchanged, whatever the state of the
    // button.
    if (invalidDateRange_) return;
    if (note_) {
        if (newSleepNoteEntry_) {
            // Day and time are stored as separate keys for both ends, so a sleep across midnight
            // keeps two different days: 23:00 to 7:00 goes in with the times 230000 and 70000.
            note_->addSleepType(1, DayKeyFromDate(startDate_), TimeKeyFromDate(startDate_), DayKeyFromDate(endDate_),
                                TimeKeyFromDate(endDate_), "", 0);
            analytics::AnalyticsClient::first().logEvent("add_sleep");
            analytics::AnalyticsClient::second().logEvent("add_sleep");
        } else if (sleepNoteIndex_ >= 0 && static_cast<std::size_t>(sleepNoteIndex_) < note_->sleeps().size()) {
            note_->updateSleepNoteAtIndex(static_cast<std::size_t>(sleepNoteIndex_), DayKeyFromDate(startDate_),
                                          TimeKeyFromDate(startDate_), DayKeyFromDate(endDate_), TimeKeyFromDate(endDate_));
        }
    }
    dismissAndAnnounce();
}

// Nothing has to be undone: the pickers change fields of this screen and not the note.
void MNInputSleepTableViewController::cancel() { dismissViewController(true); }

void MNInputSleepTableViewController::deleteSleep() {
    // Just asks. The entry is removed in clickedButtonAtIndex, once the answer is OK.
    std::make_shared<ui::AlertView>(Localized("Alert"), Localized("Do you want to delete this note?"),
                                    ui::Weak<ui::AlertViewDelegate>(this), Localized("Cancel"),
                                    std::vector<std::string>{Localized("OK")})
        ->show();
}

void MNInputSleepTableViewController::clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    if (buttonIndex != alert.firstOtherButtonIndex()) return;
    if (note_ && sleepNoteIndex_ >= 0 && static_cast<std::size_t>(sleepNoteIndex_) < note_->sleeps().size()) {
        // A full copy taken before the removal, so a failed save can put the entry back in its old
        // place together with the rest of the note.
        const MNNote2 before = *note_;
        note_->removeSleepNoteAtIndex(static_cast<std::size_t>(sleepNoteIndex_));
        // Written at once, so the deletion stays whatever becomes of the day-note editor. The
        // editor's save tells of its own failure; the entry stays, on the screen and in the note.
        const bool saved = saveNoteHandler_ ? saveNoteHandler_() : note_->save();
        if (!saved) {
            *note_ = before;
            if (!saveNoteHandler_) ShowAlert("", "The note could not be saved.");
            return;
        }
    }
    // Reached after a successful save, and also when there was no entry to remove.
    dismissAndAnnounce();
}

void MNInputSleepTableViewController::dismissAndAnnounce() {
    // Kept until the dismissal is over: the notification names this screen.
    auto keep = shared_from_this();
    dismissViewController(true, [keep] {
        foundation::NotificationCenter::defaultCenter().post(MNSleepNoteChangedNotification, nullptr,
                                                             std::any(static_cast<ui::ViewController*>(keep.get())));
    });
}
