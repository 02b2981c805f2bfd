// Pregnancy mode as a person uses it: switching it on, moving the due date, and ending the
// pregnancy on the end-of-pregnancy screen; the store read back afterwards.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/MNDataHelper.h"
#include "fertility/MNTtcService.h"
#include "model/CyclePredictions.h"
#include "fertility/PregnancyOffReasonViewController.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewCell.h"
#include "tests/fertility/PregnancyFixture.h"

namespace {

using pregnancytest::Day;
using pregnancytest::Key;

// The footer changes with the mode, so these two texts tell which state the screen is showing,
// apart from the switch and the stored row.
constexpr const char* kOnFooter =
    "If you've delivered, miscarried, or turned on pregnancy mode by mistake, turn the off the pregnancy mode switch.";
constexpr const char* kOffFooter =
    "Turning on pregnancy mode will pause your period countdown and begin a countdown to your delivery date instead.";
// Refusals are recognised by comparing the alert with these texts exactly, so rewording an alert
// in the application means changing them here too.
constexpr const char* kTooFar = "That date cannot be saved because it is too far in the future.";
constexpr const char* kLogged = "That date is already logged.";

// A calendar day for the case tables, filled by braces in the order year, month, day. Stored days
// are compared as numbers instead: 2024-03-30 becomes 20240330.
struct YMD {
    int y, m, d;
};

// Drives the pregnancy screen through the driver and then checks the stores, not just the screen:
// the pregnancy records, the setting's row and the delivery record of a day. Tests that loop over
// cases call freshAt first in each pass, because records left by one case would change what counts
// as the newest pregnancy in the next.
class PregnancyModeTest : public pregnancytest::PregnancyTest {
protected:
    // Running pregnancy due on that day, the mode on, the screen open.
    void runningPregnancy(int y, int m, int d) {
        // The record and the mode are stored before the screen opens, so that it starts in the
        // running state without the switch being touched. Called after an older pregnancy was
        // added, this makes the newer of the two.
        pregnancy(y, m, d);
        setMode(true);
        openModeScreen();
    }
    // Switches off and chooses a reason row.
    void chooseReason(const std::string& reason) {
        // Switching off only opens the reason screen; the tap on a reason is what acts. A failed
        // ASSERT leaves this helper but not the calling test, which carries on with its next line.
        ASSERT_TRUE(driver.toggle("Pregnancy Mode"));
        ASSERT_NE(dynamic_cast<PregnancyOffReasonViewController*>(top()), nullptr);
        ASSERT_TRUE(driver.tap(reason));
    }
    // Builds the cell anew from the screen's data on each call, so it reflects the current state.
    // Call it only with the mode on: with the mode off there is one section, and the date row sits
    // in the second.
    std::string deliveryDetail() {
        auto cell = mode_->cellForRow(mode_->tableView(), {1, 0});
        return cell->detailTextLabel()->text();
    }
};

// The due date is the newest period start plus 280 days, or today plus 280 without a start. For
// example 2024-02-10 is day 41 of the year, and day 321 of that leap year is 2024-11-16. The
// newest start stands in the middle of its case's list, so taking the first or last one added
// would fail.
TEST_F(PregnancyModeTest, SwitchingOnRecordsTheDueDateFromTheNewestStart) {
    struct Case {
        const char* name;
        YMD today;
        std::vector<YMD> starts;
        bool ttcOn;
        DayKey due;
        const char* shown;
    };
    const Case cases[] = {
        {"no start: today + 280", {2024, 1, 10}, {}, false, 20241016, "Oct 16, 2024"},
        {"the newest of several starts", {2024, 1, 10}, {{2022, 6, 1}, {2023, 3, 1}, {2022, 12, 5}}, false, 20231206,
         "Dec 06, 2023"},
        {"across both clock changes", {2024, 3, 1}, {{2024, 2, 10}}, false, 20241116, "Nov 16, 2024"},
        {"TTC mode on goes off first", {2024, 1, 10}, {}, true, 20241016, "Oct 16, 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(c.today.y, c.today.m, c.today.d);
        for (const YMD& s : c.starts) start(s.y, s.m, s.d);
        defaults().setBool(TTCModeKey, c.ttcOn);
        // Both clients are emptied after the setup, so the exact comparison below sees only what
        // the switch sends.
        analytics::AnalyticsClient::first().reset();
        analytics::AnalyticsClient::second().reset();
        // Collects how many pregnancy records exist at each TTC notification. A single 0 proves
        // both that one notification came and that it came before the record was saved; an empty
        // list means that TTC mode was not touched.
        std::vector<std::size_t> recordsAtTtcChange;
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            MNTTCStatusChangedNotification,
            [&](const foundation::Notification&) { recordsAtTtcChange.push_back(pregnancies().size()); });

        openModeScreen();
        EXPECT_TRUE(driver.shows(kOffFooter));
        EXPECT_EQ(mode_->numberOfSections(mode_->tableView()), 1) << "no date row while off";
        ASSERT_TRUE(driver.toggle("Pregnancy Mode"));

        EXPECT_EQ(pregnancies(), std::vector<DayKey>{c.due});
        EXPECT_EQ(modeRow(), "1");
        for (auto* client : {&analytics::AnalyticsClient::first(), &analytics::AnalyticsClient::second()})
            EXPECT_EQ(client->events(), std::vector<std::string>{"add_pregnantmode"});
        EXPECT_FALSE(defaults().boolForKey(TTCModeKey));
        EXPECT_EQ(recordsAtTtcChange, c.ttcOn ? std::vector<std::size_t>{0} : std::vector<std::size_t>{})
            << "TTC goes off before the record is saved, and only when it was on";
        EXPECT_TRUE(mode_->pregnancySwitch().isOn());
        EXPECT_EQ(deliveryDetail(), c.shown);
        EXPECT_TRUE(driver.shows(kOnFooter));
    }
}

// An earlier pregnancy must survive both steps: switching on adds a second record, and the date
// row then moves the later one while 20230510 stays as it was.
TEST_F(PregnancyModeTest, ASecondPregnancyAddsARecordAndTheScreenMovesTheNewer) {
    launchAt(2024, 3, 1);
    pregnancy(2023, 5, 10);
    start(2024, 2, 10);
    openModeScreen();
    ASSERT_TRUE(driver.toggle("Pregnancy Mode"));
    EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20241116}));

    ASSERT_TRUE(driver.tapRow(1, 0));
    ASSERT_TRUE(driver.pickDate(2024, 11, 20));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20241120}));
    EXPECT_EQ(deliveryDetail(), "Nov 20, 2024");
}

TEST_F(PregnancyModeTest, MovingTheDueDate) {
    struct Case {
        const char* name;
        bool record;
        YMD picked;
        std::vector<DayKey> after;
        const char* alert;
    };
    // A past due date passes, unlike a day already held by the other pregnancy. 2023-12-01 is
    // before today but still after 2023-05-10, so the moved record remains the newest. The refused
    // case must leave 20241104 in place.
    const Case cases[] = {
        {"a past day is accepted", true, {2023, 12, 1}, {20230510, 20231201}, ""},
        {"a later day", true, {2024, 12, 24}, {20230510, 20241224}, ""},
        {"an ended pregnancy's day is refused", true, {2023, 5, 10}, {20230510, 20241104}, kLogged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        // Gives the older pregnancy a delivery record, so the test can show that moving the newer
        // one neither takes it along nor overwrites it.
        deliveryRecord(2023, 5, 10, "Ann");
        runningPregnancy(2024, 11, 4);
        ASSERT_TRUE(driver.tapRow(1, 0));
        ASSERT_TRUE(driver.pickDate(c.picked.y, c.picked.m, c.picked.d));
        ASSERT_TRUE(driver.tap("Save"));
        EXPECT_EQ(pregnancies(), c.after);
        EXPECT_EQ(alertMessage(), c.alert);
        if (*c.alert) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        ASSERT_TRUE(deliveryOn(20230510));
        EXPECT_EQ(deliveryOn(20230510)->babyName(), "Ann") << "the older pregnancy's baby stays";
        EXPECT_EQ(modeRow(), "1");
    }
}

TEST_F(PregnancyModeTest, WithTheModeOnAndNoRecordTheDateRowIsEmptyAndASavedDateChangesNothing) {
    launchAt(2024, 3, 1);
    setMode(true);
    openModeScreen();
    EXPECT_EQ(deliveryDetail(), "");
    ASSERT_TRUE(driver.tapRow(1, 0));
    ASSERT_TRUE(driver.pickDate(2024, 10, 1));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(pregnancies().empty());
    // Counts rows of every kind in the table, since a record wrongly saved as something other than
    // a pregnancy would escape the check above.
    EXPECT_EQ(rowCount("periods"), 0);
}

TEST_F(PregnancyModeTest, SwitchingOffOpensTheReasonScreenAndBackShowsTheModeStillOn) {
    launchAt(2024, 3, 1);
    runningPregnancy(2024, 11, 4);
    ASSERT_TRUE(driver.toggle("Pregnancy Mode"));
    auto* reasons = dynamic_cast<PregnancyOffReasonViewController*>(top());
    ASSERT_NE(reasons, nullptr);
    for (const char* row : {"Choose reason", "Delivered", "Miscarried", "Turned on Pregnancy Mode By Mistake"})
        EXPECT_TRUE(driver.shows(row)) << row;
    // Opening the reason screen writes nothing yet. That is why going back can show the mode as on
    // again, with the same due date.
    EXPECT_EQ(pregnancies(), std::vector<DayKey>{20241104});
    EXPECT_EQ(modeRow(), "1");

    ASSERT_TRUE(driver.back());
    EXPECT_EQ(top(), mode_.get());
    EXPECT_TRUE(mode_->pregnancySwitch().isOn());
    EXPECT_EQ(deliveryDetail(), "Nov 04, 2024");
    EXPECT_TRUE(driver.shows(kOnFooter));
}

TEST_F(PregnancyModeTest, InCompanionModeNothingReacts) {
    launchAt(2024, 3, 1);
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    pregnancy(2024, 11, 4);
    setMode(true);
    openModeScreen();
    // The results of these two calls are left unchecked on purpose: what matters is that no screen
    // opens and the stores stay the same, whether or not the driver could act.
    driver.toggle("Pregnancy Mode");
    driver.tapRow(1, 0);
    EXPECT_EQ(top(), mode_.get());
    EXPECT_EQ(pregnancies(), std::vector<DayKey>{20241104});
    EXPECT_EQ(modeRow(), "1");
    EXPECT_EQ(mode_->view()->subviews().size(), 1u) << "no date panel";
}

// ---- Ending ---------------------------------------------------------------------------------------

TEST_F(PregnancyModeTest, AMiscarriageMovesTheRecordToItsDayOrIsRefused) {
    struct Case {
        const char* name;
        YMD day;
        const char* alert;
    };
    // The accepted and refused days ahead lie on both sides of the limit: from 2024-03-01, March
    // 30 is 29 days away and April 1 is 31. The due date itself is accepted although a pregnancy
    // record holds it, because that record is the one being moved.
    const Case cases[] = {
        {"on the due date", {2024, 3, 10}, ""},
        {"29 days ahead", {2024, 3, 30}, ""},
        {"a past day holding symptoms", {2024, 2, 20}, ""},
        {"31 days ahead", {2024, 4, 1}, kTooFar},
        {"an older pregnancy's day", {2023, 5, 10}, kLogged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        deliveryRecord(2023, 5, 10, "Ann");
        MNNote2 symptoms = MNNote2::createNoteOrUseExistingOnDate(Day(2024, 2, 20));
        symptoms.setRemark("cramps");
        symptoms.setSymptomsWithIDValueDictionary({{"1", 2}});
        ASSERT_TRUE(symptoms.save());
        // Taken from the saved note for comparison at the end. In the case of 2024-02-20 the
        // miscarriage is written to this same day's note, and must leave the remark and symptoms
        // intact.
        const nlohmann::json symptomsBefore = symptoms.symptomsIDValueDictionary();
        runningPregnancy(2024, 3, 10);

        chooseReason("Miscarried");
        ASSERT_TRUE(driver.pickDate(c.day.y, c.day.m, c.day.d));
        ASSERT_TRUE(driver.tap("Save"));
        const DayKey key = Key(c.day.y, c.day.m, c.day.d);
        EXPECT_EQ(alertMessage(), c.alert);
        if (*c.alert) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20240310})) << "nothing written";
            EXPECT_EQ(modeRow(), "1");
            EXPECT_EQ(deliveryOn(20230510)->babyName(), "Ann");
            EXPECT_FALSE(deliveryOn(20240310));
            continue;
        }
        EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, key}));
        ASSERT_TRUE(deliveryOn(key));
        EXPECT_EQ(deliveryOn(key)->deliveryStatus(), 1u);
        // Reads the raw column as well, so the stored JSON layout is checked independently of the
        // model class that wrote it and reads it back.
        EXPECT_EQ(nlohmann::json::parse(otherData(key))["pregnancy_info"]["delivery_status"], 1);
        EXPECT_EQ(modeRow(), "0");
        EXPECT_EQ(top(), mode_.get()) << "back at the root";
        EXPECT_FALSE(mode_->pregnancySwitch().isOn());
        auto kept = MNNote2::noteOnYYYYMMDD(20240220);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->remark(), "cramps");
        EXPECT_EQ(kept->symptomsIDValueDictionary(), symptomsBefore);
    }
}

TEST_F(PregnancyModeTest, CancellingTheMiscarriagePanelRemovesTheCheckmark) {
    launchAt(2024, 3, 1);
    runningPregnancy(2024, 11, 4);
    chooseReason("Miscarried");
    auto* reasons = dynamic_cast<PregnancyOffReasonViewController*>(top());
    ASSERT_NE(reasons, nullptr);
    auto checkmark = [&] {
        // Asks for the cell again each time, as a cell kept from before the cancel would not show
        // the change.
        return reasons->cellForRow(reasons->reasonOffTableView(), {0, 1})->accessoryType() ==
               ui::TableViewCellAccessory::Checkmark;
    };
    EXPECT_TRUE(checkmark());
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(checkmark());
    EXPECT_EQ(pregnancies(), std::vector<DayKey>{20241104});
    EXPECT_EQ(modeRow(), "1");
}

TEST_F(PregnancyModeTest, TheMistakeRemovesTheNewestRecordAndOnlyItsOwnDeliveryRecord) {
    struct Case {
        const char* name;
        DayKey running; // the running pregnancy's day
        std::vector<DayKey> after;
        bool annStays;
    };
    const Case cases[] = {
        {"its own day", 20241104, {20230510}, true},
        // The period editor moves records unchecked: two can share a day and its delivery record.
        {"sharing the older pregnancy's day", 20230510, {20230510}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        deliveryRecord(2023, 5, 10, "Ann");
        if (c.running != 20230510) deliveryRecord(2024, 11, 4, "edited earlier");
        // Splits the day number back into its parts: 20241104 / 10000 is 2024, 20241104 / 100 %
        // 100 is 11, and 20241104 % 100 is 4.
        runningPregnancy(static_cast<int>(c.running / 10000), static_cast<int>(c.running / 100 % 100),
                         static_cast<int>(c.running % 100));
        // When both records share a day, the list of days looks the same whichever one is removed.
        // Only the primary key tells them apart.
        const auto newest = Period::allPregnancyEndDates().back().primaryKey();

        chooseReason("Turned on Pregnancy Mode By Mistake");
        EXPECT_EQ(pregnancies(), c.after);
        EXPECT_NE(Period::allPregnancyEndDates().back().primaryKey(), newest) << "the newer record went";
        EXPECT_EQ(modeRow(), "0");
        EXPECT_EQ(top(), mode_.get());
        ASSERT_TRUE(deliveryOn(20230510));
        EXPECT_EQ(deliveryOn(20230510)->babyName(), "Ann");
        EXPECT_FALSE(deliveryOn(20241104)) << "the removed pregnancy's delivery record goes with it";
    }
}

TEST_F(PregnancyModeTest, SharingADayEndsByTheRulesOfAnOtherDay) {
    // Both records on one day: the own-day exception no longer applies, since a miscarriage
    // there would replace the older pregnancy's delivery record.
    launchAt(2024, 3, 1);
    pregnancy(2024, 2, 20);
    deliveryRecord(2024, 2, 20, "Ann");
    // The day lies in the past, so the limit on future days cannot be the cause of the refusal;
    // only the shared day can.
    runningPregnancy(2024, 2, 20);
    chooseReason("Miscarried");
    ASSERT_TRUE(driver.pickDate(2024, 2, 20));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kLogged);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(deliveryOn(20240220)->babyName(), "Ann");
    // A miscarriage would have stored status 1 here, so 0 shows that the older record was not
    // rewritten.
    EXPECT_EQ(deliveryOn(20240220)->deliveryStatus(), 0u);
    EXPECT_EQ(modeRow(), "1");
}

TEST_F(PregnancyModeTest, WithTheModeOnButNoRecordEachReasonOnlySwitchesTheModeOff) {
    for (const char* reason : {"Delivered", "Miscarried", "Turned on Pregnancy Mode By Mistake"}) {
        SCOPED_TRACE(reason);
        freshAt(2024, 3, 1);
        start(2024, 2, 1);
        // This note sits on the day picked for the miscarriage below, so a delivery record wrongly
        // added to an existing note would be noticed, even though the row count would not change.
        note(2024, 3, 1, "today");
        // The record goes behind the screen's back, as in the period editor; the home screen
        // may clear the user default meanwhile, the database row stays.
        Period gone = pregnancy(2024, 11, 4);
        setMode(true);
        openModeScreen();
        ASSERT_TRUE(gone.remove());
        runLoop();
        // Set to true again so that the check for false at the end can only pass if choosing the
        // reason cleared it.
        defaults().setBool(PregnancyModeEnabledKey, true);
        ASSERT_EQ(modeRow(), "1");
        // Counted after the removal, so these are the rows that each reason has to leave alone.
        const auto periods = rowCount("periods"), notes = rowCount("ptnotes2");
        chooseReason(reason);
        // Only this reason asks for a date first; without a record the other two finish on the tap
        // itself.
        if (std::string(reason) == "Miscarried") {
            ASSERT_TRUE(driver.pickDate(2024, 3, 1));
            ASSERT_TRUE(driver.tap("Save"));
        }
        EXPECT_EQ(modeRow(), "0");
        EXPECT_EQ(rowCount("periods"), periods);
        EXPECT_EQ(rowCount("ptnotes2"), notes);
        EXPECT_FALSE(deliveryOn(20240301));
        EXPECT_FALSE(defaults().boolForKey(PregnancyModeEnabledKey));
        EXPECT_EQ(top(), mode_.get());
        EXPECT_EQ(alertMessage(), "");
    }
}

// ---- What reads the mode ----------------------------------------------------------------------------

TEST_F(PregnancyModeTest, TheCalendarDropsPredictionsAndTheHomeCountsDownToTheBaby) {
    launchAt(2024, 3, 1);
    start(2024, 1, 1);
    add(Period::PeriodEnd, 2024, 1, 5);
    start(2024, 1, 29);
    add(Period::PeriodEnd, 2024, 2, 2);
    // Day -> marks of the kinds that predictions make, and of recorded period days.
    auto marks = [](int month, std::int64_t flags) {
        // The middle of the month at noon merely selects the month. A day is listed if it carries
        // at least one of the given flags, so several kinds can be asked for at once.
        const LegendsDictionary dict = MNDataHelper::legendsDictionaryForDate(testsupport::LocalDate(2024, month, 15, 12));
        std::vector<int> days;
        for (int d = 1; d <= 31; ++d) {
            auto it = dict.find(MNDataHelper::legendKey(month, d, 2024));
            if (it != dict.end() && (it->second & flags)) days.push_back(d);
        }
        return days;
    };
    const std::int64_t ovulation = CalendarLegendOvulationEstimated | CalendarLegendOvulationRecorded | CalendarLegendOvulationTTC;
    const std::int64_t expected = CalendarLegendProjected | CalendarLegendPossiblePeriodDay;
    const std::vector<int> none;
    // Starts on January 1 and 29 give a 28-day cycle, so the next periods begin on February 26 and
    // March 25. Ovulation falls 14 days before, on March 11, which is why that day is missing from
    // the fertile ones.
    EXPECT_EQ(marks(3, CalendarLegendFertile), (std::vector<int>{6, 7, 8, 9, 10, 12}));
    EXPECT_EQ(marks(3, ovulation), std::vector<int>{11});
    EXPECT_EQ(marks(3, expected).front(), 25);
    EXPECT_EQ(marks(2, CalendarLegendFertile), (std::vector<int>{7, 8, 9, 10, 11, 13}));
    EXPECT_EQ(marks(2, expected).front(), 26);

    openModeScreen();
    ASSERT_TRUE(driver.toggle("Pregnancy Mode"));
    EXPECT_EQ(pregnancies(), std::vector<DayKey>{20241104});
    // February and March held predictions before the switch; November is the month of the due
    // date.
    for (int month : {2, 3, 11}) {
        SCOPED_TRACE(month);
        EXPECT_EQ(marks(month, CalendarLegendFertile | ovulation | expected), none);
    }
    EXPECT_EQ(marks(2, CalendarLegendPeriodDay), (std::vector<int>{1, 2})) << "the recorded period stays";
    EXPECT_EQ(marks(11, ~std::int64_t{0}), none) << "the due date bears no mark";

    const auto due = Period::pregnancyDueInfo();
    ASSERT_TRUE(due);
    // From March 1, day 61 of the year, to November 4, day 309, is 248 days. Of the 280 days 32
    // have passed, which makes 4 weeks and 4 days.
    EXPECT_EQ(due->daysLeftToBaby, 248);
    EXPECT_EQ(due->week, 4);
    EXPECT_EQ(due->day, 4);
}

} // namespace
