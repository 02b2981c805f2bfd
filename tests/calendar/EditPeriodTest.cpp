// The period editor as a person uses it: opened on a recorded start or pregnancy, driven through
// its rows, the date panel and its alerts; the checks read the rows, the alerts and the store.
// Set MENOLIA_SNAPSHOT_DIR to keep the pictures.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "charts/EditPeriodViewController.h"
#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/NavigationController.h"
#include "views/SettingsValueViewController.h"
#include "views/MNDatePickerView.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"
#include "tests/support/PeriodEvents.h"

using testsupport::LocalDate;

namespace {

using testsupport::Key;

// Shared fixture for the editor tests. A test stores records with add, hands one to open, acts
// through driver, then compares the rows (detail, rowText) and the store (stored). Those row
// helpers dereference screen_, so they need an open first; a second open in the same test replaces
// the screen, the stack and the window.
class EditPeriodTest : public shelltest::ShellTest {
protected:
    // Today is 3 March 2019, 09:00.
    EditPeriodTest() {
        // The wall clock is set before launch so that start-up already sees this day. The expected
        // bounds and refusals are counted from it: the latest end without a next start is 3 March,
        // and 3 April is 31 days ahead.
        foundation::Clock::setWall(LocalDate(2019, 3, 3, 9, 0, 0));
        launch();
    }
    // The mode is set through a static call and would outlive the fixture. Restoring it here
    // covers the companion test even when one of its assertions returns early.
    ~EditPeriodTest() override { MNApplicationConfiguration::setMode(MNApplicationModeStandard); }

    static Period add(int type, int y, int m, int d) { return testsupport::addPeriodEvent(type, Key(y, m, d)); }
    // The editor pushed over a screen of its own, as the log pushes it.
    EditPeriodViewController& open(const Period& record) {
        // The record goes in before the push, so the editor has it by the time it is shown. The
        // plain controller beneath gives the editor something to be popped to: the stack holds two
        // screens while it is open and one after it leaves.
        screen_ = std::make_shared<EditPeriodViewController>();
        screen_->setPeriod(record);
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_ = show(nav_);
        driver.settle();
        nav_->pushViewController(screen_, false);
        driver.settle();
        return *screen_;
    }
    // Asks the controller to build the cell anew instead of reading the one on screen, so the text
    // reflects the controller's present data. The section is fixed at 0, where the date rows are.
    std::string detail(int row) {
        return screen_->cellForRow(*screen_->editPeriodTableView(), {0, row})->detailTextLabel()->text();
    }
    std::string rowText(int section, int row) {
        return screen_->cellForRow(*screen_->editPeriodTableView(), {section, row})->textLabel()->text();
    }
    // Picks a day in the open panel and saves it.
    void pickAndSave(int y, int m, int d) {
        // Needs an open date panel. A failed ASSERT in a void helper returns from the helper
        // alone; the calling test carries on, so the failure reported here is the first one to
        // look at.
        ASSERT_TRUE(driver.pickDate(y, m, d));
        ASSERT_TRUE(driver.tap("Save"));
    }
    // Null when no date panel is on screen, which the tests use as their sign that the panel is
    // closed.
    std::shared_ptr<MNDatePickerView> panel() { return driver.first<MNDatePickerView>(); }
    // Keeps the order of the model's own list, and the checks expect earlier days first. A type
    // other than start or end falls through to the pregnancy list.
    static std::vector<DayKey> stored(int type) {
        std::vector<DayKey> keys;
        const auto list = type == Period::PeriodStart ? Period::allPeriodStartDates()
                          : type == Period::PeriodEnd ? Period::allPeriodEndDates()
                                                      : Period::allPregnancyEndDates();
        for (const Period& p : list) keys.push_back(p.yyyymmdd());
        return keys;
    }
    // A missing date becomes 0, which is no real day's key, so an unset bound shows up as a failed
    // comparison.
    static DayKey keyOf(const foundation::OptionalDate& d) { return d ? DayKeyFromDate(*d) : 0; }

    // Holding the editor here keeps it alive after it is popped, so references returned by open
    // stay valid until the next open.
    std::shared_ptr<EditPeriodViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

const char* const kStartAfterEnd =
    "Your inputted period start date is after your period end date. Edit your period end date.";

TEST_F(EditPeriodTest, AStartMovedPastItsEndAsksForAnEndWithinItsBounds) {
    // The end panel runs from the moved start to the day before the next start or, without one,
    // to now; a start moved past today still gets its own day.
    struct Case {
        const char* name;
        // Empty when no later start is recorded; movedTo is a day of March 2019.
        std::optional<DayKey> nextStart;
        int movedTo;
        DayKey earliest, latest;
    };
    // All three moves land after the recorded end of 1 March, so each raises the conflict. In the
    // first row the start also passes today, yet the next start decides the upper bound: 28 March,
    // not 3 March. In the last row today would lie before the start, so the bound rises to 5
    // March.
    const Case cases[] = {
        {"next start on 29 March", Key(2019, 3, 29), 5, Key(2019, 3, 5), Key(2019, 3, 28)},
        {"no next start", std::nullopt, 2, Key(2019, 3, 2), Key(2019, 3, 3)},
        {"moved past today", std::nullopt, 5, Key(2019, 3, 5), Key(2019, 3, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each begins by emptying it; a start left from the case
        // before would otherwise act as a next or earlier start.
        ASSERT_TRUE(Period::removeAll());
        const Period start = add(Period::PeriodStart, 2019, 2, 25);
        add(Period::PeriodEnd, 2019, 3, 1);
        // Takes the day out of the key, 20190329 % 100 = 29. Year and month are written out, so a
        // next start in the table has to lie in March 2019.
        if (c.nextStart) add(Period::PeriodStart, 2019, 3, static_cast<int>(*c.nextStart % 100));
        open(start);
        ASSERT_TRUE(driver.tapRow(0, 0));
        pickAndSave(2019, 3, c.movedTo);
        // The first entry is the moved start even when a next start is stored, because 29 March
        // sorts after it.
        EXPECT_EQ(stored(Period::PeriodStart).front(), Key(2019, 3, c.movedTo)) << "the start is saved";
        EXPECT_EQ(alertMessage(), kStartAfterEnd);
        EXPECT_EQ(panel(), nullptr) << "the panel waits for the alert";
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        auto end = panel();
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(keyOf(end->datePicker().minimumDate()), c.earliest);
        EXPECT_EQ(keyOf(end->datePicker().maximumDate()), c.latest);
        // Compares the full dates, not their day keys. In the last case both bounds fall on 5
        // March, where equal keys could still hide a minimum later in the day than the maximum.
        EXPECT_LE(*end->datePicker().minimumDate(), *end->datePicker().maximumDate());
        EXPECT_EQ(screen_->editPeriodType(), Period::PeriodEnd);

        // The conflict is a loop: alert, OK, end panel, Cancel, alert again. The last OK leaves
        // the panel open on purpose for the steps below.
        ASSERT_TRUE(driver.tap("Cancel"));
        EXPECT_EQ(alertMessage(), kStartAfterEnd) << "cancelling leaves the conflict";
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_NE(panel(), nullptr) << "and the end panel comes back";

        EXPECT_TRUE(stored(Period::PeriodEnd).empty()) << "an end before its start goes with the start's save";
        // Leaves the editor while the end panel is still open. The second look at the store shows
        // that going away writes no end that was never chosen.
        nav_->popViewController(false);
        driver.settle();
        EXPECT_TRUE(stored(Period::PeriodEnd).empty());
    }
}

// The way out of the conflict. With the start on 2 March and no next start the end may be 2 or 3
// March, and the test takes the later one.
TEST_F(EditPeriodTest, ANewEndInsideTheBoundsEndsTheConflict) {
    const Period start = add(Period::PeriodStart, 2019, 2, 25);
    add(Period::PeriodEnd, 2019, 3, 1);
    open(start);
    ASSERT_TRUE(driver.tapRow(0, 0));
    pickAndSave(2019, 3, 2);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    pickAndSave(2019, 3, 3);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(detail(0), "Mar 2, 2019");
    EXPECT_EQ(detail(1), "Mar 3, 2019");
    // The store is read after the editor is gone, so the new end has to survive leaving the screen
    // and not merely show in its row.
    nav_->popViewController(false);
    driver.settle();
    EXPECT_EQ(stored(Period::PeriodEnd), std::vector<DayKey>{Key(2019, 3, 3)});
}

// The end a moved start passed is gone from the store as soon as the start is saved, as a
// program ended with the screen still open would find it; a failed removal keeps both as they
// were.
TEST_F(EditPeriodTest, AnEndBeforeTheMovedStartGoesInTheStartsWrite) {
    // Reads the table directly and takes type and day together, so a single comparison shows
    // whether the start's move and the end's removal both happened or neither did.
    auto storedRows = [] {
        std::vector<std::pair<int, DayKey>> rows;
        ResultSet rs = Period::database()->executeQuery("SELECT type, yyyymmdd FROM periods ORDER BY yyyymmdd");
        while (rs.next()) rows.emplace_back(rs.intForColumn("type"), static_cast<DayKey>(rs.longForColumn("yyyymmdd")));
        return rows;
    };
    using Rows = std::vector<std::pair<int, DayKey>>;
    // The start goes from 25 February to 2 March, past the end of 1 March. Only the removal is
    // made to fail in the second case; the unchanged start then proves that the two changes stand
    // or fall together.
    const struct {
        const char* name;
        bool removalFails;
        Rows expected;
        const char* startRow;
    } cases[] = {
        {"the end removed with the start's move", false, Rows{{Period::PeriodStart, Key(2019, 3, 2)}}, "Mar 2, 2019"},
        {"a failed removal moves nothing", true,
         Rows{{Period::PeriodStart, Key(2019, 2, 25)}, {Period::PeriodEnd, Key(2019, 3, 1)}}, "Feb 25, 2019"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before removeAll, since the trigger would refuse that deletion too. IF
        // EXISTS lets the first pass run without one.
        ASSERT_TRUE(Period::database()->executeUpdate("DROP TRIGGER IF EXISTS refuse_removal"));
        ASSERT_TRUE(Period::removeAll());
        const Period start = add(Period::PeriodStart, 2019, 2, 25);
        add(Period::PeriodEnd, 2019, 3, 1);
        if (c.removalFails) {
            // Created after the records are in place. It aborts any DELETE on periods but leaves
            // updates alone, so moving the start would succeed if it were written on its own.
            ASSERT_TRUE(Period::database()->executeUpdate(
                "CREATE TRIGGER refuse_removal BEFORE DELETE ON periods BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        open(start);
        ASSERT_TRUE(driver.tapRow(0, 0));
        pickAndSave(2019, 3, 2);
        EXPECT_EQ(storedRows(), c.expected);
        EXPECT_EQ(detail(0), c.startRow);
        // Both cases expect the old end in the row. After a successful move the store no longer
        // has it, but the screen goes on showing it until a new end is picked.
        EXPECT_EQ(detail(1), "Mar 1, 2019");
        if (c.removalFails) {
            EXPECT_EQ(ui::AlertBox::current(), nullptr) << "a failed write says nothing";
            // No alert was raised, so there is no button to press and no end to ask for.
            continue;
        }
        // The end is asked for again and stored anew.
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        pickAndSave(2019, 3, 3);
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's arguments at the commas inside them.
        EXPECT_EQ(storedRows(), (Rows{{Period::PeriodStart, Key(2019, 3, 2)}, {Period::PeriodEnd, Key(2019, 3, 3)}}));
    }
    // The last case leaves its trigger in place, so it is dropped here as well.
    ASSERT_TRUE(Period::database()->executeUpdate("DROP TRIGGER IF EXISTS refuse_removal"));
}

TEST_F(EditPeriodTest, AStartWithoutARecordedEndShowsItsNewDefaultEnd) {
    // A length of 4 counts the start day itself: 1 February gives an end on 4 February, and after
    // the move 10 February gives 13 February.
    EXPECT_TRUE(DBInfo::setDefaultPeriodLength(4));
    const Period start = add(Period::PeriodStart, 2019, 2, 1);
    auto& screen = open(start);
    EXPECT_EQ(detail(1), "Feb 4, 2019");
    ASSERT_TRUE(driver.tapRow(0, 0));
    pickAndSave(2019, 2, 10);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(detail(0), "Feb 10, 2019");
    EXPECT_EQ(detail(1), "Feb 13, 2019");
    EXPECT_FALSE(screen.endPeriod()->isPersisted()) << "the default end stays unstored";
    EXPECT_TRUE(stored(Period::PeriodEnd).empty());
}

// Each case runs into one rule, and all of them must end alike: one alert with a single OK, the
// old day in the row, in the record and in the store, and the panel closed. This differs from the
// end conflict, where OK reopens a panel.
TEST_F(EditPeriodTest, ARefusedDayIsNeverKept) {
    struct Case {
        const char* name;
        bool pregnancyMode;
        int y, m, d;
        const char* message;
    };
    // 5 January is the other start stored below. From 3 March, 31 days lead to 3 April. The last
    // case picks today, which is neither logged nor ahead, so the mode alone is the reason for
    // refusing it.
    const Case cases[] = {
        {"another start's day", false, 2019, 1, 5, "That date is already logged."},
        {"31 days ahead", false, 2019, 4, 3, "That date cannot be saved because it is too far in the future."},
        {"pregnancy mode, today", true, 2019, 3, 3, "If your pregnancy is over, turn off pregnancy mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Period::removeAll());
        add(Period::PeriodStart, 2019, 1, 5);
        const Period start = add(Period::PeriodStart, 2019, 2, 1);
        // Pregnancy mode with a recorded pregnancy (without one the home screen drops the mode).
        if (c.pregnancyMode) add(Period::Pregnancy, 2018, 6, 1);
        defaults().setBool(PregnancyModeEnabledKey, c.pregnancyMode);
        auto& screen = open(start);
        ASSERT_TRUE(driver.tapRow(0, 0));
        pickAndSave(c.y, c.m, c.d);
        EXPECT_EQ(alertTitle(), "Alert");
        EXPECT_EQ(alertMessage(), c.message);
        // Fatal, because the next lines dereference the alert.
        ASSERT_NE(ui::AlertBox::current(), nullptr);
        EXPECT_EQ(ui::AlertBox::current()->numberOfButtons(), 1);
        EXPECT_EQ(ui::AlertBox::current()->buttonTitle(0), "OK");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_EQ(detail(0), "Feb 1, 2019") << "the row keeps the old day";
        EXPECT_EQ(screen.period().yyyymmdd(), Key(2019, 2, 1));
        EXPECT_EQ(stored(Period::PeriodStart), (std::vector<DayKey>{Key(2019, 1, 5), Key(2019, 2, 1)}));
        EXPECT_EQ(panel(), nullptr);
        // Switched off again so that the mode does not carry over to whatever runs next.
        defaults().setBool(PregnancyModeEnabledKey, false);
    }
}

// Each answer gets a freshly built store. The start of 5 January is there to show that deleting
// takes the opened start and its own end, and leaves the neighbour.
TEST_F(EditPeriodTest, DeleteAsksFirstAndTakesTheStartWithItsEnd) {
    for (const char* answer : {"Cancel", "Delete"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(Period::removeAll());
        add(Period::PeriodStart, 2019, 1, 5);
        const Period start = add(Period::PeriodStart, 2019, 2, 1);
        add(Period::PeriodEnd, 2019, 2, 5);
        open(start);
        EXPECT_EQ(rowText(1, 0), "Delete Period");
        ASSERT_TRUE(driver.tapRow(1, 0));
        EXPECT_EQ(alertTitle(), "Warning");
        EXPECT_EQ(alertMessage(), "Do you want to delete this period start date?");
        ASSERT_TRUE(driver.pressAlertButton(answer));
        // Wrapped in a string because == on two character pointers would compare addresses, not
        // text.
        const bool deleted = std::string(answer) == "Delete";
        const std::vector<DayKey> starts =
            deleted ? std::vector<DayKey>{Key(2019, 1, 5)} : std::vector<DayKey>{Key(2019, 1, 5), Key(2019, 2, 1)};
        const std::vector<DayKey> ends = deleted ? std::vector<DayKey>{} : std::vector<DayKey>{Key(2019, 2, 5)};
        EXPECT_EQ(stored(Period::PeriodStart), starts);
        EXPECT_EQ(stored(Period::PeriodEnd), ends);
        // Delete also closes the editor, leaving the root screen; Cancel stays on it.
        EXPECT_EQ(nav_->viewControllers().size(), deleted ? 1u : 2u);
    }
}

TEST_F(EditPeriodTest, ThePregnancyFormSavesWithoutValidationAndDeletesOnConfirmation) {
    // An unrelated start, checked at the end to show that deleting the pregnancy touches nothing
    // else.
    add(Period::PeriodStart, 2019, 1, 5);
    const Period pregnancy = add(Period::Pregnancy, 2019, 2, 20);
    auto& screen = open(pregnancy);
    EXPECT_EQ(screen.title(), "Edit Pregnancy");
    EXPECT_EQ(screen.numberOfRows(*screen.editPeriodTableView(), 0), 1);
    EXPECT_EQ(rowText(0, 0), "Pregnancy End Date:");
    EXPECT_EQ(rowText(1, 0), "Delete Pregnancy");
    EXPECT_EQ(screen.titleForFooter(*screen.editPeriodTableView(), 0), "Tap to edit your pregnancy end date.");

    // Far ahead is fine for a due date: no validation.
    ASSERT_TRUE(driver.tapRow(0, 0));
    EXPECT_EQ(panel()->titleLabel().text(), "choose your pregnancy end date:");
    // 1 September is 182 days after today, where the start form already refuses 31.
    pickAndSave(2019, 9, 1);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(detail(0), "Sep 1, 2019");
    EXPECT_EQ(stored(Period::Pregnancy), std::vector<DayKey>{Key(2019, 9, 1)});

    ASSERT_TRUE(driver.tapRow(1, 0));
    EXPECT_EQ(alertMessage(), "Would you like to delete the pregnancy note from your log?");
    ASSERT_TRUE(driver.pressAlertButton("Delete"));
    EXPECT_TRUE(stored(Period::Pregnancy).empty());
    EXPECT_EQ(stored(Period::PeriodStart), std::vector<DayKey>{Key(2019, 1, 5)});
}

// From 1 December to 9 February is 30 + 31 + 9 = 70 days, over the maximum of 60 set here, so the
// older start's cycle counts as too long.
TEST_F(EditPeriodTest, AnIgnoredCycleSaysSoWithALinkToTheCycleSettings) {
    EXPECT_TRUE(DBInfo::setDefaultMaxCycleLength(60));
    const Period older = add(Period::PeriodStart, 2018, 12, 1);
    const Period newer = add(Period::PeriodStart, 2019, 2, 9); // 70 days later
    struct Case {
        const char* name;
        const Period* record;
        bool alwaysDefault;
        bool footer;
    };
    // The newest start has no following start to measure against, so it gets no notice. With the
    // default cycle in force the same 70 days go without one too.
    const Case cases[] = {
        {"older start, 70 days", &older, false, true},
        {"always the default cycle", &older, true, false},
        {"newest start", &newer, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in every pass, false included, so that the second case's setting does not reach
        // the third.
        EXPECT_TRUE(DBInfo::setBool(c.alwaysDefault, AlwaysDefaultCycleKey));
        auto& screen = open(*c.record);
        auto footer = screen.editPeriodTableView()->tableFooterView();
        EXPECT_EQ(footer != nullptr, c.footer);
        if (!footer) continue;
        auto label = screen.footerLabel();
        EXPECT_EQ(label->text(),
                  "This cycle is being ignored from Menolia’s calculations because it is either too long or too short. "
                  "To use this cycle in your calculations, edit your Cycle Settings.");
        const auto links = label->links();
        // Fatal, since links[0] is read next.
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].text, "Cycle Settings");
        EXPECT_EQ(links[0].url, "defaultCycle://");
        EXPECT_EQ(label->linkAttributes().underline, true);
        ASSERT_TRUE(label->linkAttributes().color);
        // Colour parts run from 0 to 1, so 122 / 255 is about 0.478; this is the same blue the
        // picture tests look for.
        EXPECT_NEAR(label->linkAttributes().color->blue, 1.0, 1e-9);
        EXPECT_NEAR(label->linkAttributes().color->green, 122 / 255.0, 1e-9);
        ASSERT_TRUE(driver.tap("Cycle Settings"));
        EXPECT_NE(dynamic_cast<DefaultCycleViewController*>(nav_->topViewController()), nullptr);
    }
}

TEST_F(EditPeriodTest, CompanionModeOnlyShows) {
    const Period start = add(Period::PeriodStart, 2018, 12, 1);
    add(Period::PeriodStart, 2019, 2, 9);
    // Repeats the 70-day cycle over a maximum of 60, for which the standard mode shows the notice.
    // A missing footer here therefore comes from the mode, not from the data.
    EXPECT_TRUE(DBInfo::setDefaultMaxCycleLength(60));
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    auto& screen = open(start);
    auto& table = *screen.editPeriodTableView();
    // The delete section is gone, leaving just the dates.
    EXPECT_EQ(screen.numberOfSections(table), 1);
    EXPECT_EQ(screen.titleForFooter(table, 0), std::nullopt);
    EXPECT_EQ(screen.title(), "");
    EXPECT_EQ(table.tableFooterView(), nullptr) << "no link into the settings";
    for (int row : {0, 1}) {
        // The tap itself has to succeed; what is checked is that it opens no panel and leaves no
        // row selected.
        ASSERT_TRUE(driver.tapRow(0, row));
        EXPECT_EQ(panel(), nullptr);
        EXPECT_FALSE(table.indexPathForSelectedRow());
    }
}

// ---- Pictures ---------------------------------------------------------------------------------------

bool nearLoosely(const ui::Color& a, const ui::Color& b, double tolerance = 0.06) {
    // The parts run from 0 to 1, so 0.06 allows about 15 steps of 255 per channel, enough for
    // slight blending at the edges of letters. Alpha is not compared.
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

// Adds pixel checks. The pictures prove that colours and lines really reach the screen, which the
// label and cell properties read by the other tests cannot show.
class EditPeriodPictureTest : public EditPeriodTest {
protected:
    std::shared_ptr<const gfx::Image> picture(const std::string& name) {
        driver.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        // An empty variable counts as unset, and both fall back to the fixture's own folder.
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(gfx::snapshotScreen(folder / (name + ".png")));
        // The file is for people; the checks use this separate rendering. At scale 1 a view's
        // rectangle can serve directly as pixel coordinates.
        return gfx::renderScreen(1);
    }
    // How many pixels of the colour lie in a rectangle of the screen.
    static int count(const gfx::Image& image, const ui::Rect& r, const ui::Color& colour) {
        int n = 0;
        // Edges are cut to whole pixels and the far edge is left out: y 10.5 with height 20 covers
        // rows 10 to 29.
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                if (nearLoosely(image.pixelAt(x, y), colour)) ++n;
        return n;
    }
};

TEST_F(EditPeriodPictureTest, TheStartFormShowsItsDaysInBlueAndTheNoticeWithItsUnderlinedLink) {
    EXPECT_TRUE(DBInfo::setDefaultMaxCycleLength(60));
    const Period older = add(Period::PeriodStart, 2018, 12, 1);
    add(Period::PeriodEnd, 2018, 12, 5);
    add(Period::PeriodStart, 2019, 2, 9);
    auto& screen = open(older);
    auto image = picture("edit-period-start");
    const ui::Color blue = ui::Color::rgb(0, 122, 255);
    auto& table = *screen.editPeriodTableView();
    for (int row : {0, 1}) {
        auto cell = table.cellForRow({0, row});
        ASSERT_NE(cell, nullptr);
        // Converting to nullptr gives the rectangle in the coordinates of the whole screen, the
        // ones the rendered image uses.
        const ui::Rect r = cell->convert(cell->bounds(), nullptr);
        // Only the right half is counted, where the day stands, so a blue title on the left could
        // not satisfy the check.
        EXPECT_GT(count(*image, {r.x + r.width / 2, r.y, r.width / 2, r.height}, blue), 20) << "day of row " << row;
    }
    auto label = screen.footerLabel();
    const auto links = label->links();
    ASSERT_EQ(links.size(), 1u);
    const ui::Rect link = label->convert(links[0].rect, nullptr);
    EXPECT_GT(count(*image, link, blue), 30) << "the link is blue";
    // The underline: a row of bluish pixels (a thin line is blended) across most of the link.
    int longest = 0;
    // Goes three pixels below the link's rectangle, as the underline may lie under it.
    for (int y = static_cast<int>(link.y); y < static_cast<int>(link.y + link.height + 3); ++y) {
        int n = 0;
        for (int x = static_cast<int>(link.x); x < static_cast<int>(link.x + link.width); ++x) {
            const ui::Color c = image->pixelAt(x, y);
            // Looser than nearLoosely on purpose. A line half blended with white is about (0.5,
            // 0.74, 1): far from the pure blue, yet its blue exceeds its red by 0.5. Grey text has
            // equal channels and gives 0.
            if (c.blue - c.red > 0.2) ++n;
        }
        longest = std::max(longest, n);
    }
    // Letters leave gaps between them, so a single row that is bluish over more than 80 percent of
    // the width points to a line.
    EXPECT_GT(longest, link.width * 0.8);
    const ui::Rect notice = label->convert(label->bounds(), nullptr);
    EXPECT_GT(count(*image, notice, ui::Color::white(0.42)), 100) << "the notice in grey";
    auto deleteCell = table.cellForRow({1, 0});
    ASSERT_NE(deleteCell, nullptr);
    EXPECT_GT(count(*image, deleteCell->convert(deleteCell->bounds(), nullptr), ui::Color::redColor()), 30);
}

TEST_F(EditPeriodPictureTest, ThePregnancyFormShowsOneDayRowAndTheRedDelete) {
    const Period pregnancy = add(Period::Pregnancy, 2019, 6, 20);
    auto& screen = open(pregnancy);
    auto image = picture("edit-pregnancy");
    auto& table = *screen.editPeriodTableView();
    auto day = table.cellForRow({0, 0});
    auto del = table.cellForRow({1, 0});
    ASSERT_NE(day, nullptr);
    ASSERT_NE(del, nullptr);
    EXPECT_GT(count(*image, day->convert(day->bounds(), nullptr), ui::Color::rgb(0, 122, 255)), 20);
    EXPECT_GT(count(*image, del->convert(del->bounds(), nullptr), ui::Color::redColor()), 30);
    // The cycle notice belongs to starts; a pregnancy has none.
    EXPECT_EQ(table.tableFooterView(), nullptr);
}

} // namespace
