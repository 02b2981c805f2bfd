// The partner's copy replaced by a pull: the whole pull checked before anything is written,
// the events replaced in one unit of work, the settings taken only after it committed.

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/DBInfo.h"
#include "partner/ContactsPullImport.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using nlohmann::json;
using periodtest::Key;
using Result = ContactsPullImport::Result;

// 2018-04-01 12:00 and 2018-03-04 12:00 UTC, as the manager writes them ("%lf").
const std::string kApril = "1522584000.000000";
// Noon UTC is 07:00 in New York on this date, so the local day stays 4 March and the key is
// 20180304.
const std::string kMarch = "1520164800.000000";
// 2018-11-20 12:00 UTC, a due date.
const std::string kDue = "1542715200.000000";

// The tests share one pattern: seed the user's state, import a pull built as JSON, then compare
// what the tables and the defaults hold with what was there before.
class ContactsPullImportTest : public periodtest::PeriodTest {
protected:
    void SetUp() override {
        PeriodTest::SetUp();
        resetData();
    }

    // A pull of the third format: two starts, one pregnancy, pregnancy mode on, the 15-day
    // ovulation entry, a 5-day period and a 30-day cycle.
    static json fullPull() {
        // The settings count from zero, so 4 stands for a 5-day period and 29 for a 30-day cycle.
        // Dates travel as texts inside arrays, even when there is only one.
        return json{{"PeriodStartValuesKey", {kMarch, kApril}},
                    {"PregnancyValuesKey", {kDue}},
                    {"PregnancyEnabledKey", true},
                    {"DefaultOvulationKey", 2},
                    {"PeriodLengthKey", 4},
                    {"DefaultCycleKey", 29}};
    }

    // The user's state before a pull: one start, one pregnancy, one end, her own settings.
    void seedLocal() {
        // Each value differs from its counterpart in fullPull() (3 against 4 for the period, 27
        // against 29 for the cycle, 1 against 2 for ovulation, off against on), so a setting
        // wrongly taken or wrongly kept shows up in a comparison.
        start(2017, 1, 10);
        pregnancy(2017, 9, 1);
        end(2017, 1, 14);
        EXPECT_TRUE(DBInfo::setInteger(3, PeriodDaysKey));
        EXPECT_TRUE(DBInfo::setInteger(27, DefaultCycleKey));
        EXPECT_TRUE(DBInfo::setInteger(1, DefaultOvulationKey));
        EXPECT_TRUE(DBInfo::setBool(0, PregnancyModeEnabledKey));
    }

    // Holds everything a pull could touch, plus the period ends, which it must leave alone. The
    // defaulted comparison covers each field, so one EXPECT_EQ proves that nothing moved.
    struct Snapshot {
        std::vector<DayKey> starts, pregnancies, ends;
        long periodDays, cycle, ovulation;
        bool pregnancyMode;
        bool operator==(const Snapshot&) const = default;
    };
    // Clears the cache of Period first, so that the lists are built anew and not taken from before
    // the import. The initializers follow the field order of Snapshot; the three neighbouring long
    // values would swap silently if either order changed.
    static Snapshot snapshot() {
        Period::clearCache();
        auto& d = defaults();
        return {keysOf(Period::allPeriodStartDates()), keysOf(Period::allPregnancyEndDates()),
                keysOf(Period::allPeriodEndDates()), d.integerForKey(PeriodDaysKey), d.integerForKey(DefaultCycleKey),
                d.integerForKey(DefaultOvulationKey), d.boolForKey(PregnancyModeEnabledKey)};
    }
    // Counts in the table itself, past the lists of Period, so that a day stored twice is seen. A
    // query without a row gives -1, which no expected count can match.
    static long rows(int type) {
        auto rs = db().executeQuery("SELECT COUNT(*) AS n FROM periods WHERE type=?", {type});
        return rs.next() ? rs.longForColumn("n") : -1;
    }
};

TEST_F(ContactsPullImportTest, APullReplacesTheEventsAndTakesTheSettingsAndTwoPullsLeaveOneRowEach) {
    seedLocal();
    // The second round starts from the rows the first one left. If a pull added its events without
    // removing the old ones, the table would then hold four starts, not two.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ContactsPullImport::import(fullPull()), Result::Replaced) << round;
        const Snapshot s = snapshot();
        EXPECT_EQ(s.starts, (std::vector<DayKey>{Key(2018, 3, 4), Key(2018, 4, 1)})) << round;
        EXPECT_EQ(s.pregnancies, std::vector<DayKey>{Key(2018, 11, 20)}) << round;
        // A pull replaces starts and pregnancies only.
        EXPECT_EQ(s.ends, std::vector<DayKey>{Key(2017, 1, 14)}) << round;
        EXPECT_EQ(rows(Period::PeriodStart), 2) << round;
        EXPECT_EQ(rows(Period::Pregnancy), 1) << round;
        EXPECT_EQ(s.periodDays, 4);
        EXPECT_EQ(s.cycle, 29);
        EXPECT_EQ(s.ovulation, 2);
        EXPECT_TRUE(s.pregnancyMode);
        // The durable copy goes with the working one.
        ASSERT_TRUE(DBInfo::infoForKey(DefaultCycleKey));
        EXPECT_EQ(DBInfo::infoForKey(DefaultCycleKey)->value(), "29");
    }
}

TEST_F(ContactsPullImportTest, TheManagersTextsReadAsNumbersInTheCLocaleWhateverTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // German writes the decimal sign as a comma, so a reader that follows the process locale would
    // stop at the point in "1522584000.000000".
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    // The blank after a comma of the entry stays on the part; a text flag counts as a number.
    const json pull{{"PeriodStartValuesKey", {" " + kApril}}, {"PregnancyValuesKey", nullptr},
                    {"PeriodLengthKey", " 4"}, {"DefaultCycleKey", "27"}, {"DefaultOvulationKey", " 3"},
                    {"PregnancyEnabledKey", "1"}};
    const Result result = ContactsPullImport::import(pull);
    // Put back before the first assertion: a failing ASSERT leaves the test at once, and later
    // tests would run with the German locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_EQ(result, Result::Replaced);
    const Snapshot s = snapshot();
    EXPECT_EQ(s.starts, std::vector<DayKey>{Key(2018, 4, 1)});
    EXPECT_EQ(s.periodDays, 4);
    EXPECT_EQ(s.cycle, 27);
    EXPECT_EQ(s.ovulation, 3);
    EXPECT_TRUE(s.pregnancyMode);
}

TEST_F(ContactsPullImportTest, PregnancyModeIsOnForTrueOrANonZeroNumber) {
    // Expected values alternate between on and off, so an import that left the flag alone would
    // fail on the value of the case before. The text "0" is off because it is read as a number,
    // not as a non-empty string.
    const struct {
        json flag;
        bool on;
    } cases[] = {{true, true}, {false, false}, {1, true}, {0, false}, {2, true}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        json pull = fullPull();
        pull["PregnancyEnabledKey"] = c.flag;
        ASSERT_EQ(ContactsPullImport::import(pull), Result::Replaced) << c.flag.dump();
        EXPECT_EQ(defaults().boolForKey(PregnancyModeEnabledKey), c.on) << c.flag.dump();
    }
}

TEST_F(ContactsPullImportTest, APullWithoutListsClearsTheEventsAndKeepsTheSettings) {
    seedLocal();
    // The manager reports these same six values for a third-format entry of only four parts. A
    // null list counts as an empty one, whereas a null inside a list is refused.
    const json pull{{"PeriodStartValuesKey", nullptr}, {"PregnancyValuesKey", nullptr}, {"PeriodLengthKey", 0},
                    {"DefaultCycleKey", 0}, {"DefaultOvulationKey", 0}, {"PregnancyEnabledKey", false}};
    ASSERT_EQ(ContactsPullImport::import(pull), Result::EventsOnly);
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.starts.empty());
    EXPECT_TRUE(s.pregnancies.empty());
    // These are still the seeded values: with no events in the pull, its zeros must not overwrite
    // them.
    EXPECT_EQ(s.periodDays, 3);
    EXPECT_EQ(s.cycle, 27);
    EXPECT_EQ(s.ovulation, 1);
}

TEST_F(ContactsPullImportTest, AKeyThePullLacksLeavesItsSetting) {
    // The first format carries neither the ovulation entry nor the pregnancy flag.
    seedLocal();
    // Moved off the seeded 1, so that the check below finds a value set only here.
    EXPECT_TRUE(DBInfo::setInteger(5, DefaultOvulationKey));
    const json pull{{"PeriodStartValuesKey", {kApril}}, {"PeriodLengthKey", "4"}, {"DefaultCycleKey", "27"}};
    ASSERT_EQ(ContactsPullImport::import(pull), Result::Replaced);
    const Snapshot s = snapshot();
    EXPECT_EQ(s.ovulation, 5);
    EXPECT_FALSE(s.pregnancyMode);
    // A missing list differs from a missing setting: the seeded pregnancy is removed although the
    // pull never names pregnancies.
    EXPECT_TRUE(s.pregnancies.empty());
}

TEST_F(ContactsPullImportTest, APullFailingAnyCheckChangesNothing) {
    seedLocal();
    const Snapshot before = snapshot();
    json tooMany = json::array();
    // Starts lie 30 days apart and the last falls in 2033, so every date is valid and only the
    // count of 201 can cause the refusal.
    for (int i = 0; i < 201; ++i) tooMany.push_back(std::to_string(1500000000 + i * 86400 * 30) + ".000000");
    json twoHundred = json::array();
    // Plain numbers this time, which are accepted like texts. The 30-day spacing gives each start
    // its own day, hence 200 separate rows later.
    for (int i = 0; i < 200; ++i) twoHundred.push_back(1000000000 + i * 86400 * 30);
    const struct {
        const char* what;
        const char* key;
        json value;
    } cases[] = {
        {"ovulation entry past the table", "DefaultOvulationKey", 45},
        {"negative ovulation entry", "DefaultOvulationKey", -1},
        {"period length past 15 days", "PeriodLengthKey", 15},
        {"cycle past 90 days", "DefaultCycleKey", "90"},
        {"fractional cycle", "DefaultCycleKey", 27.5},
        {"setting that is no number", "PeriodLengthKey", "four"},
        {"start far past 2100", "PeriodStartValuesKey", json::array({"1e300"})},
        {"start that is no number", "PeriodStartValuesKey", json::array({kApril, "twelve"})},
        {"start with trailing text", "PeriodStartValuesKey", json::array({"1522584000.0x"})},
        {"start before 1900", "PeriodStartValuesKey", json::array({"-2209075200"})},
        // A date is kept as its local day (New York here), which must lie in 1900 to 2099.
        {"start on the last local day of 1899", "PeriodStartValuesKey", json::array({"-2208970801"})},
        {"start past the largest double", "PeriodStartValuesKey", json::array({"1e400"})},
        {"start that is not finite", "PeriodStartValuesKey", json::array({"nan"})},
        {"empty start", "PeriodStartValuesKey", json::array({""})},
        {"null start", "PeriodStartValuesKey", json::array({nullptr})},
        {"list that is no list", "PeriodStartValuesKey", kApril},
        {"201 starts", "PeriodStartValuesKey", tooMany},
        {"pregnancy on the first local day of 2100", "PregnancyValuesKey", json::array({"4102462800"})},
        {"pregnancy that is not finite", "PregnancyValuesKey", json::array({"inf"})},
    };
    for (const auto& c : cases) {
        // Each case spoils one key of an otherwise valid pull, so the refusal can come only from
        // that value. Since a refusal changes nothing, all cases can share the one seeded state.
        json pull = fullPull();
        pull[c.key] = c.value;
        std::string reason;
        EXPECT_EQ(ContactsPullImport::import(pull, &reason), Result::Refused) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
    // The bounds themselves pass.
    json edge = fullPull();
    // The highest values tried that pass: 14 means 15 days and 89 means 90 days, while 15 and 90
    // are refused above.
    edge["PeriodStartValuesKey"] = twoHundred;
    edge["DefaultOvulationKey"] = 29;
    edge["PeriodLengthKey"] = 14;
    edge["DefaultCycleKey"] = 89;
    EXPECT_EQ(ContactsPullImport::import(edge), Result::Replaced);
    EXPECT_EQ(rows(Period::PeriodStart), 200);
    // The first and the last local day records keep.
    edge["PeriodStartValuesKey"] = json::array({"-2208970800", "-86400", "0", "4102462799"});
    EXPECT_EQ(ContactsPullImport::import(edge), Result::Replaced);
    EXPECT_EQ(snapshot().starts,
              (std::vector<DayKey>{Key(1900, 1, 1), Key(1969, 12, 30), Key(1969, 12, 31), Key(2099, 12, 31)}));
}

TEST_F(ContactsPullImportTest, AFailedWriteRollsBackTheEventsAndKeepsTheSettings) {
    seedLocal();
    const Snapshot before = snapshot();
    // The second pulled start cannot be written.
    ASSERT_TRUE(db().executeUpdate("CREATE TRIGGER refuse_april BEFORE INSERT ON periods WHEN NEW.yyyymmdd = 20180401 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The pull passes the checks and fails only in the database. ABORT in SQLite undoes just the
    // failing statement and leaves the transaction open, so the old events return only if the
    // import rolls back itself.
    EXPECT_EQ(ContactsPullImport::import(fullPull()), Result::WriteFailed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(rows(Period::PeriodStart), 1);
    EXPECT_EQ(rows(Period::Pregnancy), 1);
    // The lists held by the class agree with the table.
    EXPECT_EQ(keysOf(Period::allPeriodStartDates()), std::vector<DayKey>{Key(2017, 1, 10)});
}

} // namespace
