/*
 * Pins which tip of the day the TTC service gives for a date, by comparing the whole text. A test
 * first fills the store with starts, notes or an ovulation row, then sets a virtual clock and asks
 * the shared service. The service works from what is stored and from the clock, so records must be
 * saved before the tip is asked for. No tip is an empty optional, which the later tests expect
 * when a switch is off or no day can be worked out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fertility/MNTtcService.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/TtcDataFixture.h"

namespace ttctest {
namespace {

const std::string T1 = "You are very fertile. Have sex today.";
const std::string T2 = "Congratulations on your pregnancy! Turn on Pregnancy Mode from your app Settings.";
const std::string T3 = "You will ovulate tomorrow. Have sex today.";
const std::string T4 = "You ovulated today. Have sex today.";
const std::string T5 = "You ovulated yesterday. Have sex today.";
const std::string T8 = "Take your BBT or OPK today. Have sex just in case since your ovulation is uncertain based on "
                       "your TTC notes.";
const std::string T11 = "You are in your fertile window. Take your BBT or OPK today to see when you will ovulate. Just "
                        "in case, have sex every day or every other day during your fertile window.";
// With the start on 29 January as day 1, 6 February is day 9, and testing begins on day 10, 7
// February. Several tests use this as the plain tip for 6 February, the one left when nothing else
// takes precedence.
const std::string Day9 = "You are on Cycle Day 9. In 1 day, take your BBT or OPK.";

// The shared TTC data, TTC mode on with the tips, and the clock at 09:00 of the day asked.
class TtcTipTest : public TtcStoreTest {
protected:
    void SetUp() override {
        TtcStoreTest::SetUp();
        MNTtcService::sharedService().registerDefaults();
    }
    // Leaves the virtual clock on the day asked, so later date-dependent calls in the same test
    // see that day too.
    static std::optional<std::string> tipOn(int month, int day) {
        foundation::Clock::useVirtual(testsupport::LocalDate(2024, month, day, 9, 0, 0));
        return MNTtcService::sharedService().messageOfTheDay();
    }
    // Loads the day's note if there is one and overwrites both signs, so passing 0 clears what an
    // earlier call set. The day is set again because a fresh note has none. A failed save ends
    // only this helper, not the calling test.
    static void setNote(DayKey key, int cm, int pregnancyTest) {
        MNNote2 note = MNNote2::noteOnYYYYMMDD(key).value_or(MNNote2());
        note.setYyyymmdd(key);
        note.setCm(cm);
        note.setPregnancyTest(pregnancyTest);
        ASSERT_TRUE(note.save()) << key;
    }
    struct Case {
        int month, day;
        std::optional<std::string> tip;
    };
    // A mismatch doesn't stop the loop; the date printed tells which row failed.
    static void expectTips(std::initializer_list<Case> cases) {
        for (const auto& c : cases)
            EXPECT_EQ(tipOn(c.month, c.day), c.tip) << c.month << "/" << c.day;
    }
};

TEST_F(TtcTipTest, TipsFollowThePredictedWindowAndThePeriod) {
    testsupport::WriteTtcFixtureRecords();
    expectTips({
        {2, 5, "You are on Cycle Day 8. In 2 days, take your BBT or OPK."},
        {2, 6, Day9},
        {2, 7, T11}, {2, 10, T11}, {2, 13, T11},
        {2, 14, T8}, {2, 16, T8}, {2, 18, T8},
        {2, 19, "In 7 days, if you have not started your period, take a pregnancy test."},
        {2, 25, "In 1 day, if you have not started your period, take a pregnancy test."},
        {2, 27, "You are 15 days past ovulation. Take a pregnancy test."},
        // The start's own day is cycle day 1.
        {1, 29, "You are on Cycle Day 1. In 9 days, take your BBT or OPK."},
    });
}

// The stored day replaces the prediction: 10 February, inside the window in the test above, now
// names tomorrow as the ovulation. Counting runs from 11 February, so the 13th is 2 days past and
// the pregnancy test falls due 15 days past, on the 26th.
TEST_F(TtcTipTest, AKnownOvulationDayDecides) {
    testsupport::WriteTtcFixtureRecords();
    storedRow(Key(2024, 1, 29), Key(2024, 2, 11));
    expectTips({
        {2, 10, T3}, {2, 11, T4}, {2, 12, T5},
        {2, 13, "You are 2 days past ovulation. In 13 days, if you have not started your period, take a pregnancy "
                "test."},
        {2, 25, "You are 14 days past ovulation. In 1 day, if you have not started your period, take a pregnancy "
                "test."},
        {2, 26, "You are 15 days past ovulation. Take a pregnancy test."},
    });
}

TEST_F(TtcTipTest, TodaysSignsComeFirst) {
    testsupport::WriteTtcFixtureRecords();
    // Egg-white mucus today wins even over a positive test.
    setNote(Key(2024, 2, 6), 5, 0);
    setNote(Key(2024, 1, 30), 0, 2);
    EXPECT_EQ(tipOn(2, 6), T1);
    // Clearing the mucus leaves the positive test of 30 January, day 2 of this cycle, to decide.
    setNote(Key(2024, 2, 6), 0, 0);
    EXPECT_EQ(tipOn(2, 6), T2);
    // A positive test on the start's own day belongs to the cycle before.
    setNote(Key(2024, 1, 30), 0, 0);
    setNote(Key(2024, 1, 29), 0, 2);
    EXPECT_EQ(tipOn(2, 6), Day9);
}

TEST_F(TtcTipTest, NoTipWhenSwitchedOffOrWithoutAWindowOrAStart) {
    EXPECT_EQ(tipOn(2, 6), std::nullopt) << "no start";
    testsupport::WriteTtcFixtureRecords();
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(TTCHomePageTipsKey, false);
    EXPECT_EQ(tipOn(2, 6), std::nullopt) << "tips off";
    // Each switch is turned back on before the next goes off, so each missing tip has a single
    // cause. The last check shows the same date does give a tip with both on.
    defaults.setBool(TTCHomePageTipsKey, true);
    defaults.setBool(TTCModeKey, false);
    EXPECT_EQ(tipOn(2, 6), std::nullopt) << "TTC mode off";
    defaults.setBool(TTCModeKey, true);
    EXPECT_EQ(tipOn(2, 6), Day9);
}

TEST_F(TtcTipTest, NoTipWhenTheWindowCannotBePlaced) {
    // Ten-day cycles put the predicted fertile date long before the current start.
    for (int day : {1, 11, 21}) start(Key(2024, 1, day));
    // Set here so that the missing tip can't be put down to the mode being off.
    foundation::UserDefaults::standard().setBool(TTCModeKey, true);
    foundation::Clock::useVirtual(testsupport::LocalDate(2024, 1, 25, 9, 0, 0));
    ASSERT_FALSE(Period::nextFertileCDRange().found());
    EXPECT_EQ(MNTtcService::sharedService().messageOfTheDay(), std::nullopt);
}

TEST_F(TtcTipTest, NoTipBeforeAKnownOvulationOnceThePeriodIsDue) {
    testsupport::WriteTtcFixtureRecords();
    // An ovulation set far into the cycle: on 27 Feb the period is a day late, cycle day 30.
    storedRow(Key(2024, 1, 29), Key(2024, 3, 5));
    // Asked first because it moves the clock to 27 February, which the two checks below rely on.
    // Day 37 is 5 March counted from 29 January: 3 days of January, 29 of February and 5 of March.
    const auto tip = tipOn(2, 27);
    ASSERT_EQ(MNOvulation::ovulationCDForCurrentCycle(), 37);
    ASSERT_LT(Period::daysLeftUntilNextPeriod(), 1);
    EXPECT_EQ(tip, std::nullopt);
}

} // namespace
} // namespace ttctest
