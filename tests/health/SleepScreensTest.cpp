// The day's sleep as a person meets it from the day-note editor's Lifestyle tab: the list of the
// day's entries, the editor's date limits and validation, its rows, and what Done, Cancel and
// Delete leave in the day note and in the store.

#include <cmath>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "calendar/TabbedNotesViewController.h"
#include "health/MNInputSleepTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleTexts.h"
#include "health/MNLifestyleViewController.h"
#include "health/MNSleepGoalTableViewController.h"
#include "health/MNSleepOtherSourcesTableViewController.h"
#include "health/MNSleepTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "tests/health/LifestyleEditorFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayNotes.h"

using testsupport::LocalDate;

namespace {

using testsupport::ok;

// Looks at the first character's attributes and nothing further, so a label struck from its second
// character on reads as not struck. A label without attributed text, or with an empty one, also
// gives false.
bool struck(const ui::Label& label) {
    const auto& text = label.attributedText();
    return text && !text->empty() && text->attributesAt(0).strikethrough.value_or(false);
}

// A local wall time, read in whatever zone is set when it is turned into a date.
struct Wall {
    // Hours, minutes and seconds left out mean midnight, so {2018, 3, 30} is the first second of
    // that day. Keeping the parts instead of a finished date lets a table of cases be written
    // before its time zones are set.
    int year, month, day, hour = 0, minute = 0, second = 0;
    foundation::Date date() const { return LocalDate(year, month, day, hour, minute, second); }
};

// Turns a date into local text down to the second, dropping any fraction. A missing date becomes
// "none", so a missing picker limit shows up in a failure as a readable mismatch.
std::string describe(const foundation::OptionalDate& date) {
    if (!date) return "none";
    std::time_t t = static_cast<std::time_t>(date->timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

// `trackerSeconds` is the tracker's own figure, kept for its entries only.
MNSleepNote sleep(std::uint64_t type, DayKey startDay, TimeKey startTime, DayKey endDay, TimeKey endTime,
                  std::int64_t trackerSeconds = 0) {
    // The log text is the same for each entry, so tests tell entries apart by type and times.
    return MNSleepNote::initWithType(type, startDay, startTime, endDay, endTime, "log", trackerSeconds);
}

class SleepScreensTest : public lifestyletest::LifestyleEditorTest {
protected:
    // Opens the day-note editor on 2 April 2018 and its sleep list.
    MNSleepTableViewController& openList() { return *openFromTab<MNSleepTableViewController>("Sleep"); }
    // The editor's own copy in memory. What a test sets here does not reach the store by itself;
    // compare stored(), which reads the store.
    MNNote2& note() { return editor_->note(); }
    // Null whenever something other than the sleep editor is the visible screen, which is how the
    // tests notice that the editor has closed.
    MNInputSleepTableViewController* sleepEditor() {
        return dynamic_cast<MNInputSleepTableViewController*>(driver.visibleViewController());
    }
    // Asks the data source for the cell instead of reading the screen, so the text reflects the
    // state at the time of the call. Title and detail are joined by a bar, and a cell without a
    // detail label leaves nothing after it, as in "Input Sleep|".
    static std::string rowText(ui::TableView& table, int section, int row) {
        auto cell = table.dataSource()->cellForRow(table, {section, row});
        return cell->textLabel()->text() + "|" + (cell->detailTextLabel() ? cell->detailTextLabel()->text() : "");
    }
    // Row heights of the first section in order. A closed picker or hidden row counts as 0, while
    // -1 marks a row for which the editor gives no height.
    static std::vector<double> heights(MNInputSleepTableViewController& editor) {
        std::vector<double> out;
        ui::TableView& table = *editor.tableView();
        for (int r = 0; r < table.numberOfRows(0); ++r) out.push_back(editor.heightForRow(table, {0, r}).value_or(-1));
        return out;
    }
    // Reads the store afresh on each call, so a result taken earlier does not follow later saves.
    static std::optional<MNNote2> stored() { return MNNote2::noteOnYYYYMMDD(20180402); }
    // The stored entries of the day; none when the day has no stored note (an emptied note goes).
    static std::size_t storedSleeps() {
        // A day without a note and a note without sleeps both count as 0, so a test that must tell
        // them apart has to use stored().
        auto day = stored();
        return day ? day->sleeps().size() : 0;
    }
    // A failed ASSERT in a helper ends the helper and not the test that called it, so the test
    // would run on without its stored night.
    void storeNote(std::vector<MNSleepNote> sleeps) {
        ASSERT_TRUE(testsupport::saveDayNote(20180402, [&](MNNote2& note) { note.setSleeps(std::move(sleeps)); }));
    }

};

// ---- The list -----------------------------------------------------------------------------------

TEST_F(SleepScreensTest, ListShowsTotalsEntriesSortedByStartAndOpensOnlyHandEntries) {
    MNSleepTableViewController& list = openList();
    ui::TableView& t = *list.tableView();
    EXPECT_EQ(rowText(t, 0, 0), "Sleep Amount|0:00 Hours");
    ASSERT_EQ(t.numberOfRows(1), 2);
    EXPECT_EQ(rowText(t, 1, 0), "Input Sleep|");
    EXPECT_EQ(rowText(t, 1, 1), "Other Sources:|");
    EXPECT_EQ(list.footerLabel()->text(), "Goal: 8 Hours >");
    ASSERT_TRUE(ok(driver.back()));

    // Stored out of order: an imported night, a hand nap that starts last, a tracker night.
    note().setSleeps({sleep(2, 20180401, 230000, 20180402, 10000), sleep(1, 20180402, 130000, 20180402, 134500),
                      sleep(3, 20180401, 220000, 20180402, 30000, 18000)});
    // The list was left before the entries changed, so this tap opens a new one that reads them.
    ASSERT_TRUE(ok(driver.tap("Sleep")));
    // Fetched again from the navigation stack, because going back removed the controller that
    // openList() returned.
    auto& shown = *dynamic_cast<MNSleepTableViewController*>(editorNav_->topViewController());
    ui::TableView& table = *shown.tableView();
    ASSERT_EQ(table.numberOfRows(1), 5);
    // 5:00 for the tracker night, 2:00 for the imported one and 0:45 for the nap make 7:45. The
    // tracker's own figure of 18000 seconds is also 5 hours, so it agrees with the entry's times.
    EXPECT_EQ(rowText(table, 0, 0), "Sleep Amount|7:45 Hours");
    EXPECT_EQ(rowText(table, 1, 0), "10:00 PM - 3:00 AM|5:00 Hours");
    EXPECT_EQ(rowText(table, 1, 1), "11:00 PM - 1:00 AM|2:00 Hours");
    EXPECT_EQ(rowText(table, 1, 2), "1:00 PM - 1:45 PM|0:45 Hours");
    // Rows 0 and 1 are the tracker and the imported night. They carry no arrow, and a tap on them
    // must leave nothing presented over the list.
    for (int r : {0, 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(table.dataSource()->cellForRow(table, {1, r})->accessoryType(), ui::TableViewCellAccessory::None);
        driver.tapRow(1, r);
        EXPECT_FALSE(shown.presentedViewController());
    }
    // The hand entry opens at its place in the stored list; a new one starts where the
    // latest-starting entry ended, not where the longest night did.
    ASSERT_TRUE(ok(driver.tapRow(1, 2)));
    ASSERT_TRUE(sleepEditor());
    // The nap is shown in row 2 but was second in setSleeps, so the editor must get 1. Passing the
    // row number would make Done or Delete act on another entry.
    EXPECT_EQ(sleepEditor()->sleepNoteIndex(), 1);
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    ASSERT_TRUE(ok(driver.tap("Input Sleep")));
    ASSERT_TRUE(sleepEditor());
    // An index of -1 is what makes the editor add an entry instead of changing one.
    EXPECT_EQ(sleepEditor()->sleepNoteIndex(), -1);
    EXPECT_EQ(describe(sleepEditor()->lastSleepEndDate()), "2018-04-02 13:45:00");
    ASSERT_TRUE(ok(driver.tap("Cancel")));

    ASSERT_TRUE(ok(driver.tap("Other Sources:")));
    EXPECT_TRUE(dynamic_cast<MNSleepOtherSourcesTableViewController*>(editorNav_->topViewController()));
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Goal: 8 Hours >")));
    EXPECT_TRUE(dynamic_cast<MNSleepGoalTableViewController*>(editorNav_->topViewController()));
    ASSERT_TRUE(ok(driver.back()));

    // A changed goal shows when the list comes back into view.
    EXPECT_TRUE(DBInfo::setSleepGoalHours(1));
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Sleep")));
    // The unit follows the number: 1 gives "Hour", where 8 gave "Hours".
    EXPECT_TRUE(driver.shows("Goal: 1 Hour >"));

    // The snapshot goes to the test's own folder when the variable is unset or empty. The null
    // test has to come before *dir.
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ok(driver.snapshot(folder / "sleep-list.png")));
}

// ---- Date limits --------------------------------------------------------------------------------

TEST_F(SleepScreensTest, EditorDatesAndLimitsFollowTheDayAndItsEntries) {
    struct Case {
        const char* name;
        const char* zone;
        Wall now;
        DayKey day;
        std::vector<MNSleepNote> entries;
        long index;                     // -1: a new entry
        std::optional<Wall> lastEnd;    // what the list passes for a new entry
        Wall start, startMin, startMax, end, endMin, endMax;
        const char* doneText;           // the new entry's duration after Done, if checked
        DayKey startDay = 0, endDay = 0;
        TimeKey startTime = 0, endTime = 0;
    };
    // A new entry runs from 22:00 the evening before to 7:00, but today its end stops at the
    // current time, as at 05:30. After an earlier entry both minimums move to that entry's end. An
    // existing entry's end may not go below its own start or the day's midnight, whichever is
    // later: 1:00 for a start at 1:00, midnight for a start at 23:00. In Berlin the clocks skip an
    // hour that night, so 22:00 to 7:00 lasts 8 hours, not 9.
    const Case cases[] = {
        {"another day without entries", "America/New_York", {2018, 4, 2, 9}, 20180330, {}, -1, std::nullopt,
         {2018, 3, 29, 22}, {2018, 3, 29, 12}, {2018, 3, 30, 23, 59, 59},
         {2018, 3, 30, 7}, {2018, 3, 30}, {2018, 3, 30, 23, 59, 59}, "9:00 Hours", 20180329, 20180330, 220000, 70000},
        {"today at 05:30 without entries", "America/New_York", {2018, 4, 2, 5, 30}, 20180402, {}, -1, std::nullopt,
         {2018, 4, 1, 22}, {2018, 4, 1, 12}, {2018, 4, 2, 5, 30},
         {2018, 4, 2, 5, 30}, {2018, 4, 2}, {2018, 4, 2, 5, 30}, nullptr},
        {"another day after an entry ending 06:10", "America/New_York", {2018, 4, 2, 9}, 20180330,
         {sleep(1, 20180329, 230000, 20180330, 61000)}, -1, Wall{2018, 3, 30, 6, 10},
         {2018, 3, 30, 6, 10}, {2018, 3, 30, 6, 10}, {2018, 3, 30, 23, 59, 59},
         {2018, 3, 30, 6, 10}, {2018, 3, 30, 6, 10}, {2018, 3, 30, 23, 59, 59}, "0:00 Hours"},
        {"today after an entry ending 06:10", "America/New_York", {2018, 4, 2, 9}, 20180402,
         {sleep(1, 20180401, 230000, 20180402, 61000)}, -1, Wall{2018, 4, 2, 6, 10},
         {2018, 4, 2, 6, 10}, {2018, 4, 2, 6, 10}, {2018, 4, 2, 9},
         {2018, 4, 2, 9}, {2018, 4, 2, 6, 10}, {2018, 4, 2, 9}, "2:50 Hours"},
        {"an entry of another day starting the evening before", "America/New_York", {2018, 4, 2, 9}, 20180330,
         {sleep(1, 20180329, 230000, 20180330, 63000)}, 0, std::nullopt,
         {2018, 3, 29, 23}, {2018, 3, 29, 12}, {2018, 3, 30, 23, 59, 59},
         {2018, 3, 30, 6, 30}, {2018, 3, 30}, {2018, 3, 30, 23, 59, 59}, nullptr},
        {"an entry of today starting after midnight", "America/New_York", {2018, 4, 2, 9}, 20180402,
         {sleep(3, 20180401, 220000, 20180402, 10000), sleep(1, 20180402, 10000, 20180402, 40000)}, 1, std::nullopt,
         {2018, 4, 2, 1}, {2018, 4, 1, 12}, {2018, 4, 2, 9},
         {2018, 4, 2, 4}, {2018, 4, 2, 1}, {2018, 4, 2, 9}, nullptr},
        {"the night the clocks go forward", "Europe/Berlin", {2018, 4, 2, 9}, 20180325, {}, -1, std::nullopt,
         {2018, 3, 24, 22}, {2018, 3, 24, 12}, {2018, 3, 25, 23, 59, 59},
         {2018, 3, 25, 7}, {2018, 3, 25}, {2018, 3, 25, 23, 59, 59}, "8:00 Hours", 20180324, 20180325, 220000, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before the first date() call of the case, since the same wall time is
        // another instant in another zone.
        testsupport::ScopedTimeZone zone(c.zone);
        // Today's upper limits come from the clock, so it is set before the editor works out its
        // dates.
        foundation::Clock::setWall(c.now.date());
        // Declared before the editor, which is handed its address and later adds to it through
        // done(). Locals are destroyed in reverse order, so the note outlives the editor.
        MNNote2 day;
        day.setYyyymmdd(c.day);
        day.setSleeps(c.entries);
        auto editor = std::make_shared<MNInputSleepTableViewController>();
        editor->setNote(&day);
        editor->setSleepNoteIndex(c.index);
        if (c.lastEnd) editor->setLastSleepEndDate(c.lastEnd->date());
        // Called for its effect and not its result: the view loads from the note, index and last
        // end, which is why they are set first.
        editor->view();
        ui::DatePicker& start = *editor->startDatePicker();
        ui::DatePicker& end = *editor->endDatePicker();
        EXPECT_EQ(describe(start.date()), describe(c.start.date()));
        EXPECT_EQ(describe(start.minimumDate()), describe(c.startMin.date()));
        EXPECT_EQ(describe(start.maximumDate()), describe(c.startMax.date()));
        EXPECT_EQ(describe(end.date()), describe(c.end.date()));
        EXPECT_EQ(describe(end.minimumDate()), describe(c.endMin.date()));
        EXPECT_EQ(describe(end.maximumDate()), describe(c.endMax.date()));
        EXPECT_EQ(describe(editor->startDate()), describe(c.start.date()));
        EXPECT_EQ(describe(editor->endDate()), describe(c.end.date()));
        EXPECT_EQ(start.frame().width, ui::Screen::applicationFrame().width);
        EXPECT_TRUE(editor->navigationItem().rightBarButtonItem()->isEnabled());
        // Neither picker goes past its limits whatever a finger does.
        start.userSelectDate(foundation::Date(c.startMin.date().timeIntervalSince1970() - 3600));
        EXPECT_EQ(describe(start.date()), describe(c.startMin.date()));
        end.userSelectDate(foundation::Date(c.endMax.date().timeIntervalSince1970() + 3600));
        EXPECT_EQ(describe(end.date()), describe(c.endMax.date()));
        start.setDate(c.start.date());
        end.setDate(c.end.date());
        // The picks above moved the dates, so both pickers are put back and the change handlers
        // called by hand. Without this, done() could save the limits instead of the expected
        // times.
        editor->startDatePickerChanged();
        editor->endDatePickerChanged();
        // A duration is given for new entries only, so below this point done() must add exactly
        // one entry to the note.
        if (!c.doneText) continue;
        const std::size_t before = day.sleeps().size();
        editor->done();
        ASSERT_EQ(day.sleeps().size(), before + 1);
        // The new entry goes to the end of the list, whatever its start time; sorting is left to
        // the list screen.
        const MNSleepNote& added = day.sleeps().back();
        EXPECT_EQ(added.type(), 1u);
        // An entry made by hand carries no tracker figure, so its duration comes from its two
        // times.
        EXPECT_EQ(added.fbDuration(), 0);
        EXPECT_EQ(SleepDurationText(added.duration()), c.doneText);
        // A start day of 0 means that the case leaves the four keys unchecked, as the two cases
        // that follow an earlier entry do.
        if (c.startDay) {
            EXPECT_EQ(added.startYYYYMMDD(), c.startDay);
            EXPECT_EQ(added.startHHMMSS(), c.startTime);
            EXPECT_EQ(added.endYYYYMMDD(), c.endDay);
            EXPECT_EQ(added.endHHMMSS(), c.endTime);
        }
    }
}

// ---- Validation and rows -------------------------------------------------------------------------

TEST_F(SleepScreensTest, StartAfterEndTurnsDoneOffAndStrikesTheTimes) {
    openList();
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing entry" : "a new entry");
        if (existing) {
            note().setSleeps({sleep(1, 20180401, 230000, 20180402, 63000)});
            ASSERT_TRUE(ok(driver.back()));
            ASSERT_TRUE(ok(driver.tap("Sleep")));
        }
        // The reopened list holds a single entry, so it sits in the first row of section 1, ahead
        // of "Input Sleep".
        ASSERT_TRUE(ok(existing ? driver.tapRow(1, 0) : driver.tap("Input Sleep")));
        MNInputSleepTableViewController* editor = sleepEditor();
        ASSERT_TRUE(editor);
        // An existing entry opens with its date rows folded away, and tapping the summary unfolds
        // them. A new entry has no summary and shows them from the start.
        if (existing) {
            ASSERT_TRUE(ok(driver.tapRow(0, 0)));
        }
        ui::TableView& t = *editor->tableView();
        // The summary takes row 0 of an existing entry and pushes the others down by one. The rows
        // between these two hold the start picker.
        const int startRow = existing ? 1 : 0, endRow = existing ? 3 : 2;
        auto endCell = [&] { return t.dataSource()->cellForRow(t, {0, endRow}); };
        auto doneOn = [&] { return editor->navigationItem().rightBarButtonItem()->isEnabled(); };

        // Opens the start picker, which the pick on the next line needs. 8:00 lies after both
        // ends, 7:00 for the new entry and 6:30 for the stored one.
        ASSERT_TRUE(ok(driver.tapRow(0, startRow)));
        ASSERT_TRUE(ok(driver.pickDateAndTime(2018, 4, 2, 8, 0)));
        EXPECT_TRUE(editor->invalidDateRange());
        EXPECT_FALSE(doneOn());
        // The strike goes on the end value, while the start that was just moved stays plain.
        EXPECT_TRUE(struck(*endCell()->detailTextLabel()));
        EXPECT_FALSE(struck(*t.dataSource()->cellForRow(t, {0, startRow})->detailTextLabel()));
        if (existing) {
            auto summary = t.dataSource()->cellForRow(t, {0, 0});
            EXPECT_TRUE(struck(*summary->textLabel()));
            // The duration is blanked while the range is invalid, so no negative time is shown.
            EXPECT_EQ(editor->summaryDurationLabel()->text(), "");
        }
        // Done does nothing while the range is invalid.
        const auto entries = note().sleeps().size();
        // Called directly because the button is off, which checks that done() itself refuses and
        // does not rely on the button.
        editor->done();
        EXPECT_EQ(note().sleeps().size(), entries);

        // Back to the end itself: valid again, and nothing asleep.
        ui::DatePicker& start = *editor->startDatePicker();
        // Equal start and end are allowed; the range is invalid only once the start is past the
        // end.
        start.userSelectDate(editor->endDate());
        EXPECT_FALSE(editor->invalidDateRange());
        EXPECT_TRUE(doneOn());
        EXPECT_FALSE(struck(*endCell()->detailTextLabel()));
        EXPECT_EQ(endCell()->detailTextLabel()->text(), existing ? "Apr 2, 2018, 6:30 AM" : "Apr 2, 2018, 7:00 AM");
        if (existing) {
            auto summary = t.dataSource()->cellForRow(t, {0, 0});
            EXPECT_FALSE(struck(*summary->textLabel()));
            EXPECT_EQ(summary->textLabel()->text(), "6:30 AM - 6:30 AM");
            EXPECT_EQ(editor->summaryDurationLabel()->text(), "0:00 Hours");
        }
        // Closes the editor without adding or changing anything, so the second pass starts from
        // the list and can go back from it.
        ASSERT_TRUE(ok(driver.tap("Cancel")));
    }
}

TEST_F(SleepScreensTest, RowHeightsColoursAndTheArrowFollowTheStates) {
    openList();
    ASSERT_TRUE(ok(driver.tap("Input Sleep")));
    MNInputSleepTableViewController* editor = sleepEditor();
    ASSERT_TRUE(editor);
    ui::TableView& t = *editor->tableView();
    // Fetches the cell anew on each call, so a colour changed since the last step is seen.
    auto valueColour = [&](int row) { return t.dataSource()->cellForRow(t, {0, row})->detailTextLabel()->textColor(); };
    struct Step {
        const char* tap;             // "start" or "end" row of a new entry
        std::vector<double> heights; // start, start picker, end, end picker
        ui::Color startColour, endColour;
    };
    // Tapping a row opens its picker and closes the other; tapping the row of the open picker
    // closes it, as the last step does. The value of the open row is red.
    const Step steps[] = {
        {"start", {44, 200, 44, 0}, ui::Color::redColor(), ui::Color::black()},
        {"end", {44, 0, 44, 200}, ui::Color::black(), ui::Color::redColor()},
        {"start", {44, 200, 44, 0}, ui::Color::redColor(), ui::Color::black()},
        {"start", {44, 0, 44, 0}, ui::Color::black(), ui::Color::black()},
    };
    EXPECT_EQ(heights(*editor), (std::vector<double>{44, 0, 44, 0}));
    EXPECT_EQ(t.numberOfSections(), 1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        ASSERT_TRUE(ok(driver.tapRow(0, std::string(s.tap) == "start" ? 0 : 2)));
        EXPECT_EQ(heights(*editor), s.heights);
        // The heights change with the tap but the colours follow after a delay, so time has to
        // pass before they are read.
        advance(MNInputSleepTableViewController::kRowColourDelay);
        EXPECT_EQ(valueColour(0), s.startColour);
        EXPECT_EQ(valueColour(2), s.endColour);
    }
    // At most one picker on screen, and the runner's picker is the open one.
    ASSERT_TRUE(ok(driver.tapRow(0, 2)));
    EXPECT_EQ(driver.first<ui::DatePicker>().get(), editor->endDatePicker());
    ASSERT_TRUE(ok(driver.tap("Cancel")));

    // An existing entry shows its summary and Delete only until the summary is tapped.
    note().addSleepType(1, 20180401, 230000, 20180402, 63000, "", 0);
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Sleep")));
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    editor = sleepEditor();
    ASSERT_TRUE(editor);
    // The five rows are summary, start, start picker, end and end picker. The second section,
    // which a new entry lacks, holds Delete.
    EXPECT_EQ(heights(*editor), (std::vector<double>{44, 0, 0, 0, 0}));
    EXPECT_EQ(editor->tableView()->numberOfSections(), 2);
    // Nothing follows the bar because the duration sits in a label of its own, checked on the next
    // line.
    EXPECT_EQ(rowText(*editor->tableView(), 0, 0), "11:00 PM - 6:30 AM|");
    EXPECT_EQ(editor->summaryDurationLabel()->text(), "7:30 Hours");
    // For a turn by some angle, a is its cosine and b its sine, so atan2 gives the angle back.
    // Taking the absolute value accepts a quarter turn either way.
    auto angle = [&] {
        ui::Transform t = editor->summaryArrow()->transform3D().affine();
        return std::fabs(std::atan2(t.b, t.a));
    };
    EXPECT_NEAR(angle(), 0, 1e-9);
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    EXPECT_TRUE(editor->editingSleepDate());
    EXPECT_EQ(heights(*editor), (std::vector<double>{44, 44, 0, 44, 0}));
    EXPECT_EQ(rowText(*editor->tableView(), 0, 1), "Start|Apr 1, 2018, 11:00 PM");
    // The turn is animated, so the angle is read once its duration has passed.
    advance(MNInputSleepTableViewController::kArrowTurnDuration);
    EXPECT_NEAR(angle(), M_PI / 2, 1e-9);
    // Turning editing off closes an open picker with it.
    ASSERT_TRUE(ok(driver.tapRow(0, 3)));
    EXPECT_EQ(editor->endDateState(), MNInputSleepTableViewController::kPickerOpen);
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    EXPECT_EQ(heights(*editor), (std::vector<double>{44, 0, 0, 0, 0}));
    advance(MNInputSleepTableViewController::kArrowTurnDuration);
    EXPECT_NEAR(angle(), 0, 1e-9);
    EXPECT_FALSE(editor->pointingDown());
}

// ---- Done, Cancel, Delete ---------------------------------------------------------------------------

TEST_F(SleepScreensTest, DoneChangesTheNoteInMemoryAndDeleteWritesItAtOnce) {
    storeNote({sleep(1, 20180401, 230000, 20180402, 63000)});
    MNSleepTableViewController& list = openList();
    // Gets one value for each notification, true if the editor was already gone when it was
    // posted. Its length therefore also counts the posts.
    std::vector<bool> dismissedAtPost;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNSleepNoteChangedNotification,
        [&](const foundation::Notification&) { dismissedAtPost.push_back(list.presentedViewController() == nullptr); });
    // Counts exact matches among the recorded analytics calls, each comparison adding 0 or 1.
    const auto logged = [] {
        int n = 0;
        for (const std::string& c : analytics::AnalyticsClient::first().calls()) n += c == "logEvent add_sleep";
        return n;
    };

    // Cancel leaves the entry as it was and announces nothing.
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    ASSERT_TRUE(ok(driver.pickDateAndTime(2018, 4, 1, 22, 0)));
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_EQ(note().sleeps()[0].startHHMMSS(), 230000);
    EXPECT_TRUE(dismissedAtPost.empty());

    // Done changes the four keys of the entry in memory only.
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    ASSERT_TRUE(ok(driver.pickDateAndTime(2018, 4, 1, 22, 0)));
    ASSERT_TRUE(ok(driver.tap("Done")));
    ASSERT_EQ(note().sleeps().size(), 1u);
    EXPECT_EQ(note().sleeps()[0].startHHMMSS(), 220000);
    EXPECT_EQ(note().sleeps()[0].startYYYYMMDD(), 20180401);
    // The store still has 23:00 while the note in memory has 22:00: Done on this screen does not
    // save the day.
    EXPECT_EQ(stored()->sleeps()[0].startHHMMSS(), 230000);
    EXPECT_EQ(dismissedAtPost, std::vector<bool>{true});
    // From 22:00 to 6:30 is 8:30, so the list redrew itself from the changed entry.
    EXPECT_TRUE(driver.shows("8:30 Hours"));
    // Changing an entry is not logged; adding one is, as the count of 1 further down shows.
    EXPECT_EQ(logged(), 0);

    // Delete asks first; its Cancel keeps the editor open.
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(ok(driver.tap("Delete Sleep")));
    ui::AlertBox* alert = driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Alert");
    EXPECT_EQ(alert->message(), "Do you want to delete this note?");
    EXPECT_EQ(alert->buttonTitle(0), "Cancel");
    EXPECT_EQ(alert->buttonTitle(1), "OK");
    // Pressed through the alert, since the editor behind it has a Cancel of its own that would
    // close it.
    ASSERT_TRUE(ok(driver.pressAlertButton("Cancel")));
    ASSERT_TRUE(sleepEditor());
    EXPECT_EQ(note().sleeps().size(), 1u);
    ASSERT_TRUE(ok(driver.tap("Delete Sleep")));
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_FALSE(sleepEditor());
    EXPECT_TRUE(note().sleeps().empty());
    // No Done was tapped in the day-note editor, so the deletion itself must have written to the
    // store.
    EXPECT_EQ(storedSleeps(), 0u);
    // One more post than before: the confirmed deletion announces itself after the editor has
    // closed, and the cancelled alert announced nothing.
    EXPECT_EQ(dismissedAtPost, (std::vector<bool>{true, true}));
    EXPECT_TRUE(driver.shows("0:00 Hours"));

    // A new entry is added in memory; the day-note editor's Cancel drops it but keeps the deletion.
    ASSERT_TRUE(ok(driver.tap("Input Sleep")));
    // Saved with its default times, 22:00 to 7:00, which is the 9:00 Hours looked for on the
    // Lifestyle tab below.
    ASSERT_TRUE(ok(driver.tap("Done")));
    ASSERT_EQ(note().sleeps().size(), 1u);
    EXPECT_EQ(logged(), 1);
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_TRUE(driver.shows("9:00 Hours")); // the Lifestyle tab followed
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_EQ(storedSleeps(), 0u);
}

// The editor's copy of the note is older than the stored one here. If deleting wrote that whole
// copy back, the temperature would be lost.
TEST_F(SleepScreensTest, DeletingKeepsWhatAnImportStoredWhileTheEditorWasOpen) {
    storeNote({sleep(1, 20180401, 230000, 20180402, 63000)});
    openList();
    // An import pass stores a temperature for the day while the editor is open.
    MNNote2 imported = *stored();
    // Set on a second copy read from the store, so the open editor's note knows nothing of it.
    imported.setTemperature(36.6f);
    ASSERT_TRUE(imported.save());

    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(ok(driver.tap("Delete Sleep")));
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    for (const char* moment : {"after the deletion", "after the editor's Cancel"}) {
        SCOPED_TRACE(moment);
        std::optional<MNNote2> day = stored();
        // The note must still exist although its last sleep is gone, because the temperature keeps
        // it from being empty.
        ASSERT_TRUE(day);
        EXPECT_FLOAT_EQ(day->temperature(), 36.6f);
        EXPECT_TRUE(day->sleeps().empty());
        // The first pass checks the store right after the deletion and then leaves the editor with
        // Cancel; the second pass checks that leaving changed nothing.
        if (std::string(moment) == "after the deletion") {
            ASSERT_TRUE(ok(driver.back()));
            ASSERT_TRUE(ok(driver.tap("Cancel")));
        }
    }
}

} // namespace
