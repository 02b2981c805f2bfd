// The period log and its summary block as a person sees and uses them: the rows read from the
// screen, taps and swipes through the driver, the store read back afterwards.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "charts/EditPeriodViewController.h"
#include "charts/EnglishLogViewController.h"
#include "charts/MNLogSummaryButton.h"
#include "fertility/MNPregnancyInfoTableViewController.h"
#include "health/MNWatchAppConnection.h"
#include "model/DBInfo.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Snapshot.h"
#include "views/MNDatePickerView.h"
#include "tests/charts/ChartsFixture.h"

namespace {

using chartstest::Day;
using chartstest::Key;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Tests of the log screen, worked through the driver. log_ is null until openLog() has run, and
// both row readers use it, so a test opens the log before it reads rows.
class PeriodLogTest : public chartstest::ChartsTest {
protected:
    // Builds a new screen at each call, so a test that loops over cases starts every round from
    // what the store holds then, not from rows an earlier screen has read.
    EnglishLogViewController& openLog() {
        log_ = std::make_shared<EnglishLogViewController>();
        return showInNavigation(log_);
    }
    // The left and right texts of every past row.
    Rows pastRows() {
        // Asks the screen's data source for each cell instead of looking at the cells drawn, so
        // rows scrolled out of sight are read too. The left label carries tag 1 and the right one
        // tag 2; in the summary block further down the two tags are the other way round.
        Rows rows;
        auto& table = *log_->pastLogTable();
        for (int r = 0; r < log_->numberOfRows(table, 0); ++r) {
            auto cell = log_->cellForRow(table, {0, r});
            auto left = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(1));
            auto right = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(2));
            rows.emplace_back(left->text(), right->text());
        }
        return rows;
    }
    // Works while the future list is hidden as well: the clock change test below reads it without
    // ever tapping "view future".
    std::vector<std::string> futureRows() {
        std::vector<std::string> rows;
        auto& table = *log_->futureLogTable();
        for (int r = 0; r < log_->numberOfRows(table, 0); ++r) rows.push_back(log_->cellForRow(table, {0, r})->textLabel()->text());
        return rows;
    }

    std::shared_ptr<EnglishLogViewController> log_;
};

TEST_F(PeriodLogTest, ThePastListShowsEachEventWithItsCycle) {
    struct Case {
        const char* name;
        // Runs after the store and the two settings have been put back, so a case states just what
        // differs from an empty app.
        std::function<void()> records;
        Rows rows;
        // The text of the large label. "0 Days" also stands for "nothing to predict": the loop
        // then expects an empty future list.
        const char* days;
    };
    // Rows come newest first under the add row. A start's cycle runs to the next start, so 1 Mar
    // to 29 Mar gives 28 days, while the newest start has no successor and shows the expected
    // length. With the minimum raised to 30 those 28 days are marked as ignored and the default 28
    // is the average; with the default cycle always in use the mark is dropped. In the pregnancy
    // case 1 Jan to 30 Jan gives 29 days, and 30 Jan shows no cycle because a pregnancy follows
    // it.
    const Case cases[] = {
        {"no records", [] {}, {{"Add a Period", ""}}, "0 Days"},
        {"one start: the default cycle", [] { start(2015, 3, 1); },
         {{"Add a Period", ""}, {"Mar 1, 2015", "(expected) 28 Day Cycle"}}, "28 Days"},
        {"two starts", [] {
             start(2015, 3, 1);
             start(2015, 3, 29);
         },
         {{"Add a Period", ""}, {"Mar 29, 2015", "(expected) 28 Day Cycle"}, {"Mar 1, 2015", " 28 Day Cycle"}}, "28 Days"},
        {"a cycle outside the valid range", [] {
             EXPECT_TRUE(DBInfo::setDefaultMinCycleLength(30));
             start(2015, 3, 1);
             start(2015, 3, 29);
         },
         {{"Add a Period", ""}, {"Mar 29, 2015", "(expected) 28 Day Cycle"}, {"Mar 1, 2015", "(ignored) 28 Day Cycle"}},
         "28 Days"},
        {"outside the range, always the default cycle", [] {
             EXPECT_TRUE(DBInfo::setDefaultMinCycleLength(30));
             EXPECT_TRUE(DBInfo::setBool(1, AlwaysDefaultCycleKey));
             start(2015, 3, 1);
             start(2015, 3, 29);
         },
         {{"Add a Period", ""}, {"Mar 29, 2015", "(expected) 28 Day Cycle"}, {"Mar 1, 2015", " 28 Day Cycle"}}, "28 Days"},
        {"a start followed by a pregnancy", [] {
             start(2015, 1, 1);
             start(2015, 1, 30);
             add(Period::Pregnancy, 2015, 3, 20);
         },
         // No start after the pregnancy: no average, nothing to predict.
         {{"Add a Period", ""}, {"*Pregnant*", ""}, {"Jan 30, 2015", ""}, {"Jan 1, 2015", " 29 Day Cycle"}}, "0 Days"},
    };
    launchAt(2015, 4, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases raise the minimum cycle length and one switches the default cycle on.
        // Without these three resets such a setting would reach the cases after it.
        ASSERT_TRUE(Period::removeAll());
        defaults().removeObjectForKey(DefaultMinCycleKey);
        EXPECT_TRUE(DBInfo::setBool(0, AlwaysDefaultCycleKey));
        c.records();
        // Opened after the records are made, because the list is read when the screen opens or is
        // refreshed, not when a record is added.
        openLog();
        EXPECT_EQ(pastRows(), c.rows);
        EXPECT_EQ(log_->daysLabel()->text(), c.days);
        EXPECT_EQ(log_->averageLabel()->text(), "in your average cycle");
        // The std::string makes this a comparison of the texts; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(log_->futureLogList().empty(), c.days == std::string("0 Days"));
    }
}

TEST_F(PeriodLogTest, TheFutureListHasTwelvePeriodsAndEachSwitchIsLogged) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    openLog();
    // Clears what launching and opening the log may have sent, so the counts below start from
    // zero.
    analytics::AnalyticsClient::first().reset();
    analytics::AnalyticsClient::second().reset();
    // Two rounds show that the event is sent at each switch to the future list and not just at the
    // first.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(driver.tap("view future"));
        EXPECT_FALSE(log_->shouldLoadPastLogs());
        EXPECT_TRUE(log_->pastLogTable()->isHidden());
        ASSERT_TRUE(driver.tap("view past"));
        EXPECT_TRUE(log_->shouldLoadPastLogs());
        // A vector of as many copies as rounds so far: one after the first round, two after the
        // second. Since it is compared after "view past", it also shows that the way back sends
        // nothing.
        EXPECT_EQ(analytics::AnalyticsClient::first().events(), std::vector<std::string>(round, "view_log_future"));
        EXPECT_EQ(analytics::AnalyticsClient::second().events(), std::vector<std::string>(round, "view_log_future"));
    }
    const auto rows = futureRows();
    ASSERT_EQ(rows.size(), 12u);
    // The newest start, 29 Mar, plus 28 days is 26 Apr, and five days counted with the first end
    // on 30 Apr. The twelfth period starts 12 * 28 = 336 days after 29 Mar, on 28 Feb 2016, and
    // its five days run over the leap day to 3 Mar.
    EXPECT_EQ(rows[0], "Apr 26, 2015 - Apr 30, 2015");
    EXPECT_EQ(rows[11], "Feb 28, 2016 - Mar 3, 2016");
}

TEST_F(PeriodLogTest, PredictedDaysStayOnTheirDayAcrossAClockChange) {
    // Set before the launch and the records, so that their days are days in Berlin. Summer time
    // began there on 28 Mar 2021, between the newest start on 1 Mar and the predicted one on 29
    // Mar. Midnight of 29 Mar at +02:00 is 23:00 of 28 Mar at +01:00, which is where a day could
    // be lost.
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    launchAt(2021, 3, 10);
    start(2021, 2, 1);
    start(2021, 3, 1);
    openLog();
    const auto rows = futureRows();
    // Stops the test here if nothing was predicted, since rows[0] of an empty list may not be
    // read.
    ASSERT_FALSE(rows.empty());
    // Printed at the newest start's fixed offset (+01:00) the summer days would read a day early.
    EXPECT_EQ(rows[0], "Mar 29, 2021 - Apr 2, 2021");
}

TEST_F(PeriodLogTest, DeletingAStartTakesItsEndAlong) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 22);
    add(Period::PeriodEnd, 2015, 3, 25);
    openLog();
    // Row 0 is the add row, so row 1 is the newest start, 22 Mar, whose end is 25 Mar. The swipe
    // only brings up the button; the tap on it deletes.
    ASSERT_TRUE(driver.swipeToDelete(0, 1));
    ASSERT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(stored(Period::PeriodStart), std::vector<DayKey>{Key(2015, 3, 1)});
    EXPECT_TRUE(stored(Period::PeriodEnd).empty());
    // The remaining start has no end of its own, so its length has to be the default and not one
    // measured to the deleted 25 Mar.
    EXPECT_EQ(Period::getPeriodDaysForDate(Day(2015, 3, 1)), DBInfo::defaultPeriodLength());
    EXPECT_EQ(pastRows(), (Rows{{"Add a Period", ""}, {"Mar 1, 2015", "(expected) 28 Day Cycle"}}));
    // One event is held although two rows are shown: the add row is not part of the data.
    EXPECT_EQ(log_->tableData().size(), 1u);
    EXPECT_FALSE(log_->futureLogList().empty());
    EXPECT_FALSE(log_->canEditRow(*log_->pastLogTable(), {0, 0})) << "the add row stays";
}

TEST_F(PeriodLogTest, DeletingAPregnancyRemovesItsNoteAndEndsTheCurrentPregnancy) {
    struct Case {
        const char* name;
        // Whether the pregnancy to be deleted, 1 Oct 2014, is the latest one. If not, a second one
        // is recorded on 1 Feb 2015.
        bool newest;
    };
    for (const Case c : {Case{"the current pregnancy", true}, Case{"an older pregnancy", false}}) {
        SCOPED_TRACE(c.name);
        launchAt(2015, 4, 10);
        // Both rounds use the same days, so the records of the first must be gone before the
        // second adds its own.
        ASSERT_TRUE(Period::removeAll());
        start(2014, 1, 1);
        add(Period::Pregnancy, 2014, 10, 1);
        if (!c.newest) add(Period::Pregnancy, 2015, 2, 1);
        // The note gets a remark beside the pregnancy entry, so the test can tell an entry taken
        // out of the note from a note deleted as a whole.
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(2014, 10, 1));
        n.setRemark("born");
        n.setPregnancyInfoNote(MNPregnancyInfoNote());
        ASSERT_TRUE(n.save());
        EXPECT_TRUE(DBInfo::setBool(1, PregnancyModeEnabledKey));
        openLog();
        // Newest first under the add row: the 2014 pregnancy is in row 1 when it is the latest,
        // and in row 2 when the one of 2015 stands above it.
        const int row = c.newest ? 1 : 2;
        EXPECT_EQ(pastRows()[static_cast<std::size_t>(row)].first, "*Pregnant*");
        ASSERT_TRUE(driver.swipeToDelete(0, row));
        ASSERT_TRUE(driver.tap("Delete"));
        // With two pregnancies both rows read "*Pregnant*", so the day left in the store is what
        // proves that the right one was deleted.
        EXPECT_EQ(stored(Period::Pregnancy), c.newest ? std::vector<DayKey>{} : std::vector<DayKey>{Key(2015, 2, 1)});
        auto kept = MNNote2::noteOnYYYYMMDD(Key(2014, 10, 1));
        ASSERT_TRUE(kept);
        EXPECT_FALSE(kept->pregnancyInfoNote()) << "the pregnancy entry goes";
        EXPECT_EQ(kept->remark(), "born") << "the rest of the note stays";
        // The mode was switched on above. Deleting the latest pregnancy has to switch it off,
        // while deleting an older one must leave it on.
        EXPECT_EQ(defaults().boolForKey(PregnancyModeEnabledKey), !c.newest);
    }
}

TEST_F(PeriodLogTest, RowsOpenTheirScreensAndTheAddRowRecordsAStart) {
    launchAt(2015, 4, 10);
    start(2015, 1, 1);
    add(Period::Pregnancy, 2015, 2, 1);
    start(2015, 3, 1);
    openLog();

    // The rows are now: 0 add, 1 the start of 1 Mar, 2 the pregnancy of 1 Feb, 3 the start of 1
    // Jan. A start opens the edit screen and a pregnancy its own info screen; the cast gives null
    // if another kind of screen is on top.
    ASSERT_TRUE(driver.tapRow(0, 1));
    auto* edit = dynamic_cast<EditPeriodViewController*>(nav_->topViewController());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->period().yyyymmdd(), Key(2015, 3, 1));
    // The log has to be on top again before the next row can be tapped.
    ASSERT_TRUE(driver.back());

    ASSERT_TRUE(driver.tapRow(0, 2));
    auto* info = dynamic_cast<MNPregnancyInfoTableViewController*>(nav_->topViewController());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->pregnancy().yyyymmdd(), Key(2015, 2, 1));
    EXPECT_EQ(info->tableView()->style(), ui::TableViewStyle::Grouped);
    EXPECT_TRUE(driver.shows("Pregnancy Info"));
    ASSERT_TRUE(driver.back());

    // Opening the screens above may have sent events; from here on just those of the add row
    // count.
    analytics::AnalyticsClient::first().reset();
    analytics::AnalyticsClient::second().reset();
    ASSERT_TRUE(driver.tapRow(0, 0));
    auto panel = driver.first<MNDatePickerView>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleLabel().text(), "choose your period start date:");
    // The list is locked while the date panel is open, so no other row can be opened behind it.
    // Saving has to unlock it again, as checked below.
    EXPECT_FALSE(log_->pastLogTable()->isUserInteractionEnabled());
    // The two clients get different lists: the first has both events, in this order, and the
    // second only the one that names the log.
    EXPECT_EQ(analytics::AnalyticsClient::first().events(),
              (std::vector<std::string>{"add_period_start_fromlog", "add_period_start"}));
    EXPECT_EQ(analytics::AnalyticsClient::second().events(), std::vector<std::string>{"add_period_start_fromlog"});
    ASSERT_TRUE(driver.pickDate(2015, 3, 29));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(log_->pastLogTable()->isUserInteractionEnabled());
    // Read from the same screen without opening it anew, so saving must have refreshed the list.
    // The new start is now the newest and takes row 1.
    EXPECT_EQ(pastRows()[1], (std::pair<std::string, std::string>{"Mar 29, 2015", "(expected) 28 Day Cycle"}));

    // A refused day: the handler's alert, the list as it was.
    const Rows before = pastRows();
    // Picks 29 Mar a second time, the day saved just above.
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.pickDate(2015, 3, 29));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), "That date is already logged.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(pastRows(), before);
    // The starts are 1 Jan, 1 Mar and 29 Mar; the pregnancy is stored under its own kind and does
    // not count here.
    EXPECT_EQ(stored(Period::PeriodStart).size(), 3u);
}

TEST_F(PeriodLogTest, CompanionModeShowsTheNewestFirstAndChangesNothing) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    // Set before the log opens. In this mode there is no add row, so each event moves up by one
    // and row 0 is already the newest start.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    openLog();
    EXPECT_EQ(pastRows(), (Rows{{"Mar 29, 2015", "(expected) 28 Day Cycle"}, {"Mar 1, 2015", " 28 Day Cycle"}}));
    for (int row : {0, 1}) EXPECT_FALSE(log_->canEditRow(*log_->pastLogTable(), {0, row}));
    EXPECT_FALSE(driver.swipeToDelete(0, 0));
    // Refusing changes does not close the rows: a tap still opens the screen of that period.
    ASSERT_TRUE(driver.tapRow(0, 0));
    auto* edit = dynamic_cast<EditPeriodViewController*>(nav_->topViewController());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->period().yyyymmdd(), Key(2015, 3, 29));
}

TEST_F(PeriodLogTest, APeriodMadeOnTheWatchShowsAtOnce) {
    launchAt(2015, 4, 10);
    openLog();
    // Recorded behind the open screen. The list still has just its add row, because it shows what
    // it read at its last refresh.
    start(2015, 3, 1);
    EXPECT_EQ(pastRows().size(), 1u) << "nothing read between refreshes";
    // The notification makes the log read the store again before post() returns, as the next line
    // finds the new row without waiting.
    foundation::NotificationCenter::defaultCenter().post(MNWatchAppInitiatedPeriodUpdateNotification);
    EXPECT_EQ(pastRows().size(), 2u);
}

TEST_F(PeriodLogTest, HomeClosesTheLogOnlyWhenItIsNotPushed) {
    launchAt(2015, 4, 10);
    openLog();
    EXPECT_TRUE(log_->navigationItem().leftBarButtonItem());
    auto pushed = std::make_shared<EnglishLogViewController>();
    // Set before the push. The first log, which leaves this flag alone, has a left button; the
    // pushed one must come without.
    pushed->setIsPushed(true);
    nav_->pushViewController(pushed, false);
    driver.settle();
    EXPECT_FALSE(pushed->navigationItem().leftBarButtonItem());
}

// ---- The summary block ----------------------------------------------------------------------------

class RecordingSummaryDelegate : public MNLogSummaryButtonDelegate {
public:
    // The calls in order as short texts, a period with its day, such as "period 20150329". A test
    // can then compare a whole run of taps at once, order included.
    std::vector<std::string> calls;
    void logSummaryButtonDidSelectAddPeriod(MNLogSummaryButton&) override { calls.push_back("add"); }
    void logSummaryButtonDidSelectPeriod(MNLogSummaryButton&, const Period& p) override {
        calls.push_back("period " + std::to_string(p.yyyymmdd()));
    }
    void logSummaryButtonDidSelectViewFullPeriodLog(MNLogSummaryButton&) override { calls.push_back("full log"); }
};

// Tests of the summary block on its own, without a log screen. The constructor launches the app,
// so every test body starts on 10 Apr 2015 and needs only its records.
class LogSummaryButtonTest : public chartstest::ChartsTest {
protected:
    LogSummaryButtonTest() { launchAt(2015, 4, 10); }
    // Joins the two texts of each row with a bar, so an empty right side still shows: "Add a
    // Period|". Here tag 2 is the left label and tag 1 the right one, unlike in the log.
    std::vector<std::string> rows(MNLogSummaryButton& button) {
        std::vector<std::string> out;
        auto& table = button.logTableView();
        for (int r = 0; r < button.numberOfRows(table, 0); ++r) {
            auto cell = button.cellForRow(table, {0, r});
            auto left = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(2));
            auto right = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(1));
            out.push_back(left->text() + "|" + right->text());
        }
        return out;
    }
};

TEST_F(LogSummaryButtonTest, TheBlockListsTheThreeNewestEventsAndSizesItself) {
    struct Case {
        const char* name;
        // How many of the days listed below are recorded, counted from the oldest.
        int starts;
        std::vector<std::string> rows;
        double tableHeight;
    };
    // Each row is 32 high: two fixed rows give 64, and three events between them 5 * 32 = 160. Of
    // five starts the two oldest, 30 Nov and 4 Jan, are not listed. The cycle between those two is
    // 35 days and the other three are 28, so the 28 expected in the text is not the plain mean of
    // all four, which would be 29.75.
    const Case cases[] = {
        {"no records", 0, {"Add a Period|", "View Full Period Log|"}, 64},
        {"five records", 5,
         {"Add a Period|", "Mar 29, 2015|(expected) 28 Day Cycle", "Mar 1, 2015| 28 Day Cycle", "Feb 1, 2015| 28 Day Cycle",
          "View Full Period Log|"},
         160},
    };
    // Month and day, oldest first. The year follows from the month: above 10 it is 2014, otherwise
    // 2015.
    const int days[5][2] = {{11, 30}, {1, 4}, {2, 1}, {3, 1}, {3, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Period::removeAll());
        for (int i = 0; i < c.starts; ++i) start(days[i][0] > 10 ? 2014 : 2015, days[i][0], days[i][1]);
        MNLogSummaryButton button({0, 0, 355, 300});
        EXPECT_EQ(rows(button), c.rows);
        // Counts events alone; the add row and the row for the full log are left out.
        EXPECT_EQ(button.dataLength(), std::min(c.starts, 3));
        EXPECT_EQ(button.logTableView().frame().height, c.tableHeight);
        // The block ends 24 below its table, and the table starts 15 below the text, so the height
        // follows from the number of rows.
        EXPECT_EQ(button.preferredHeight(), button.logTableView().frame().maxY() + 24);
        EXPECT_EQ(button.logTableView().frame().y, button.textLabel().frame().maxY() + 15);
        const auto text = button.textLabel().attributedText();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), c.starts ? "28 Days in your average cycle" : "0 Days in your average cycle");
    }
}

TEST_F(LogSummaryButtonTest, OfALongHistoryTheBlockHoldsOnlyTheEventsItShows) {
    // A hundred 28-day cycles up to 29 Mar 2015, then a pregnancy: the block is filled on every
    // appearance of the charts, and a long history must not be copied into it each time.
    {
        // One transaction around the hundred inserts; they are stored together by the commit,
        // which must succeed before the block is made.
        Database::Transaction unit(*Period::database());
        for (int i = 0; i < 100; ++i)
            testsupport::addPeriodEvent(Period::PeriodStart, DateByAddingDaysKeepingLocalTime(Day(2015, 3, 29), -28 * i));
        ASSERT_TRUE(unit.commit());
    }
    add(Period::Pregnancy, 2015, 4, 5);
    // Drops the periods held in memory, so that the block is filled from the store as it is now.
    Period::clearCache();
    // The block is given a bare pointer, so the delegate must outlive it. Declared first, it is
    // destroyed after the block.
    auto delegate = std::make_shared<RecordingSummaryDelegate>();
    MNLogSummaryButton button({0, 0, 355, 300});
    button.setDelegate(delegate.get());
    // Checked once as built and once after update(): filling the block again must replace its
    // events, not add to them.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "updated" : "made");
        if (again) button.update();
        EXPECT_LE(button.tableData().size(), 3u) << "events held for three rows";
        // The pregnancy takes one of the three places and leaves the 29 Mar start without a cycle.
        // The 1 Mar start is closed by the next start and keeps its 28 days.
        EXPECT_EQ(rows(button), (std::vector<std::string>{"Add a Period|", "*Pregnant*|", "Mar 29, 2015|",
                                                          "Mar 1, 2015| 28 Day Cycle", "View Full Period Log|"}));
    }
    for (int r = 0; r < button.numberOfRows(button.logTableView(), 0); ++r) button.didSelectRow(button.logTableView(), {0, r});
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"add", "period 20150405", "period 20150329", "period 20150301", "full log"}));
}

TEST_F(LogSummaryButtonTest, TheTableIsInsetByTheScreenWidth) {
    for (auto [width, margin] : {std::pair{320.0, 30.0}, std::pair{375.0, 45.0}}) {
        SCOPED_TRACE(width);
        // Set before the block is built, as the margin depends on the width of the screen and not
        // of the block. At 320 the block is 300 wide and the table 300 - 2 * 30 = 240; at 375 they
        // are 355 and 265.
        ui::Screen::setSize({width, 667});
        MNLogSummaryButton button({0, 0, width - 20, 300});
        EXPECT_EQ(button.logTableView().frame().x, margin);
        EXPECT_EQ(button.logTableView().frame().width, width - 20 - 2 * margin);
    }
}

TEST_F(LogSummaryButtonTest, EachRowTellsTheDelegate) {
    start(2015, 3, 1);
    add(Period::Pregnancy, 2015, 3, 20);
    for (bool companion : {false, true}) {
        SCOPED_TRACE(companion ? "companion" : "own data");
        // The companion block has no add row, so the same events sit one row higher and the "add"
        // call drops out of the expected list.
        MNApplicationConfiguration::setMode(companion ? MNApplicationModeCompanion : MNApplicationModeStandard);
        auto delegate = std::make_shared<RecordingSummaryDelegate>();
        MNLogSummaryButton button({0, 0, 355, 300});
        button.setDelegate(delegate.get());
        const auto shown = rows(button);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[companion ? 0 : 1], "*Pregnant*|") << "the newest is the pregnancy, without a cycle";
        for (int r = 0; r < button.numberOfRows(button.logTableView(), 0); ++r)
            button.didSelectRow(button.logTableView(), {0, r});
        const std::vector<std::string> expected =
            companion ? std::vector<std::string>{"period 20150320", "period 20150301", "full log"}
                      : std::vector<std::string>{"add", "period 20150320", "period 20150301", "full log"};
        EXPECT_EQ(delegate->calls, expected);
        // With the delegate taken away a tap has nobody to tell; the line after it passes if it
        // simply returns.
        button.setDelegate(nullptr);
        button.didSelectRow(button.logTableView(), {0, 0}); // no delegate: nothing
    }
}

} // namespace

// ---- Pictures ---------------------------------------------------------------------------------------

namespace {

bool nearColor(const ui::Color& a, const ui::Color& b, double tolerance = 0.08) {
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

class PeriodLogPictureTest : public chartstest::ChartsTest {
protected:
    PeriodLogPictureTest() { launchAt(2015, 4, 10); }
    // Saves the screen as a PNG for a person to look at and returns a rendering at scale 1 for the
    // checks, where one point is one pixel and view positions can be used as pixel positions. A
    // failed save is reported, but the checks still run.
    std::shared_ptr<const gfx::Image> picture(const std::string& name) {
        driver.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        // An empty variable counts as unset; the picture then goes to the test's own folder.
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(driver.snapshot(folder / (name + ".png")));
        return gfx::renderScreen(1);
    }
    // Pixels in a rectangle of the screen that are darker than light grey (drawn text or marks).
    static int inked(const gfx::Image& image, const ui::Rect& r, double below = 2.2) {
        // The limit applies to red, green and blue added up, 3.0 for white. A grey of 0.7 sums to
        // 2.1 and counts at the default 2.2, while one of 0.8 does not. The rectangle is not
        // clipped here, so it must lie within the image.
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.maxX()); ++x) {
                const ui::Color c = image.pixelAt(x, y);
                if (c.red + c.green + c.blue < below) ++n;
            }
        return n;
    }
    static ui::Rect onScreen(const ui::View& v) { return v.convert(v.bounds(), nullptr); }
};

TEST_F(PeriodLogPictureTest, TheLogShowsTheAverageLargeAndEachRowWithDateCycleAndArrow) {
    start(2015, 3, 1);
    start(2015, 3, 29);
    auto log = std::make_shared<EnglishLogViewController>();
    showInNavigation(log);
    auto image = picture("period-log");
    const ui::Rect days = onScreen(*log->daysLabel());
    EXPECT_GE(days.height, 40) << "the average in large type";
    EXPECT_GT(inked(*image, days), 400);
    auto& table = *log->pastLogTable();
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        // Taken from the table and not from the controller, because the check needs the cell that
        // was laid out, with its place on the screen.
        auto cell = table.cellForRow({0, row});
        ASSERT_NE(cell, nullptr);
        const ui::Rect r = onScreen(*cell);
        // Three strips of the row: 140 from the left edge for the date, then 190 to 40 from the
        // right edge for the cycle, then the last 30 for the arrow. The gap keeps the arrow from
        // counting as cycle text, and the arrow is so light that it needs the higher limit 2.6.
        EXPECT_GT(inked(*image, {r.x, r.y, 140, r.height}), 100) << "the date on the left";
        EXPECT_GT(inked(*image, {r.maxX() - 190, r.y, 150, r.height}), 100) << "the cycle on the right";
        EXPECT_GT(inked(*image, {r.maxX() - 30, r.y, 30, r.height}, 2.6), 5) << "the light grey disclosure arrow";
    }
    ASSERT_TRUE(driver.tap("view future"));
    // A second picture, since the first was rendered before the switch and still shows the past
    // list.
    auto future = picture("period-log-future");
    auto first = log->futureLogTable()->cellForRow({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_GT(inked(*future, onScreen(*first)), 200);
}

TEST_F(PeriodLogPictureTest, TheSummaryBlockShowsTheAverageAndItsSmallTable) {
    for (auto [m, d] : {std::pair{1, 4}, std::pair{2, 1}, std::pair{3, 1}, std::pair{3, 29}}) start(2015, m, d);
    auto screen = std::make_shared<ui::ViewController>();
    showInNavigation(screen);
    auto button = std::make_shared<MNLogSummaryButton>(ui::Rect{10, 20, 355, 300});
    // The height is known once the block is built and its rows are counted, so it is made with a
    // provisional 300 and then set to its preferred height.
    button->setFrame({10, 20, 355, button->preferredHeight()});
    screen->view()->setBackgroundColor(ui::Color::groupTableBackground());
    screen->view()->addSubview(button);
    auto image = picture("log-summary");
    const ui::Rect text = onScreen(button->textLabel());
    EXPECT_GT(text.height, 33) << "the number in large type";
    EXPECT_GT(inked(*image, text), 300);
    const ui::Rect table = onScreen(button->logTableView());
    // Three event rows of 32, plus 64 for the add row and the row for the full log.
    EXPECT_EQ(table.height, 3 * 32 + 64);
    EXPECT_GT(inked(*image, table), 500);
    // The block stands out from the grey screen: white inside its rounded border.
    EXPECT_TRUE(nearColor(image->pixelAt(static_cast<int>(table.x) - 10, static_cast<int>(table.y) + 10), ui::Color::whiteColor()));
    // The block starts at x = 10, so x = 5 lies outside it and must show the grey of the screen.
    EXPECT_TRUE(nearColor(image->pixelAt(5, static_cast<int>(table.y) + 10), ui::Color::groupTableBackground()));
}

} // namespace
