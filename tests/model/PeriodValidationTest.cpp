/*
 * Checks which error codes and messages a Period collects before it is saved, and that a record
 * with errors is not stored. A table of cases pairs events already stored with a new one and lists
 * the expected codes in order. The other tests cover a stored record checked against its own row,
 * and a write that fails after the checks have passed.
 */
#include "model/ModelErrors.h"
#include "tests/model/PeriodTestFixture.h"

namespace periodtest {
namespace {

class PeriodValidationTest : public PeriodTest {};

std::vector<long> codesOf(const Period& p) {
    std::vector<long> codes;
    // Keeps the order in which the errors were added, which the cases rely on.
    for (const auto& error : p.errors()) {
        EXPECT_EQ(error.domain, "MNErrorDomain");
        codes.push_back(error.code);
    }
    return codes;
}

// Today is 2 April 2018, 09:00.
TEST_F(PeriodValidationTest, CodesAndTheMessageTheScreenShows) {
    // Types are written as numbers in the cases: 0 is a start, 1 an end, 3 a pregnancy and 4 an
    // ovulation.
    struct Existing {
        int type;
        DayKey key;
    };
    struct Case {
        const char* name;
        std::vector<Existing> existing;
        int type;
        DayKey key;
        bool pregnancyMode;
        std::vector<long> codes;
        const char* lastMessage; // of the last error; null when valid
    };
    const char* tooFar = "That date cannot be saved because it is too far in the future.";
    const char* logged = "That date is already logged.";
    const char* pregnant = "If your pregnancy is over, turn off pregnancy mode.";
    // The limit for a start is 30 days: 2 April + 30 is 2 May and passes, 3 May gets code 2. Code
    // 1 is a day already logged for the same type, code 4 a start today or later in pregnancy
    // mode. With several errors the order is 2, 1, 4, so the message checked is that of the last
    // one.
    const Case cases[] = {
        {"start 31 days ahead", {}, Period::PeriodStart, 20180503, false, {2}, tooFar},
        {"start 30 days ahead", {}, Period::PeriodStart, 20180502, false, {}, nullptr},
        {"start on a day with a start", {{0, 20180320}}, Period::PeriodStart, 20180320, false, {1}, logged},
        {"start 40 days ahead on a day with a start", {{0, 20180512}}, Period::PeriodStart, 20180512, false, {2, 1}, logged},
        {"start today in pregnancy mode", {}, Period::PeriodStart, 20180402, true, {4}, pregnant},
        {"start yesterday in pregnancy mode", {}, Period::PeriodStart, 20180401, true, {}, nullptr},
        {"all three", {{0, 20180601}}, Period::PeriodStart, 20180601, true, {2, 1, 4}, pregnant},
        {"start on a day with an end", {{1, 20180320}}, Period::PeriodStart, 20180320, false, {}, nullptr},
        {"second end on a day", {{1, 20180320}}, Period::PeriodEnd, 20180320, false, {1}, logged},
        {"end far ahead", {}, Period::PeriodEnd, 20190101, true, {}, nullptr},
        {"pregnancy on a pregnancy's day", {{3, 20181001}}, Period::Pregnancy, 20181001, true, {}, nullptr},
        {"ovulation far ahead on an ovulation's day", {{4, 20190101}}, Period::Ovulation, 20190101, false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the case is set up, since it also clears the pregnancy mode setting.
        resetData();
        // These go in unchecked, so a case can begin with a start that validation would refuse,
        // such as 1 June.
        for (const Existing& e : c.existing) add(e.type, e.key);
        defaults().setBool(PregnancyModeEnabledKey, c.pregnancyMode);
        Period p;
        p.setType(c.type);
        p.setYyyymmdd(c.key);
        EXPECT_EQ(p.isValid(), c.codes.empty());
        EXPECT_EQ(codesOf(p), c.codes);
        if (c.lastMessage) {
            // Stops here if there is no error, because back() on an empty list is undefined.
            ASSERT_FALSE(p.errors().empty());
            EXPECT_EQ(p.errors().back().localizedDescription(), c.lastMessage);
        }
        // saveWithValidation stores exactly the valid ones.
        EXPECT_EQ(p.saveWithValidation(), c.codes.empty());
        EXPECT_EQ(p.isPersisted(), c.codes.empty());
    }
}

TEST_F(PeriodValidationTest, AStoredEventDoesNotCollideWithItself) {
    start(2018, 3, 20);
    // Loaded with its primary key, so the one row on that day is the record itself and does not
    // count as a duplicate.
    Period stored = *Period::lastPeriod();
    EXPECT_TRUE(stored.isValid());
    stored.setDate(Day(2018, 3, 21));
    EXPECT_TRUE(stored.saveWithValidation());
    EXPECT_EQ(stored.changeStatus(), 2u);
}

TEST_F(PeriodValidationTest, FailedWriteAddsCodeThreeWithoutMessage) {
    ASSERT_TRUE(db().executeUpdate("DROP TABLE periods"));
    Period p;
    p.setYyyymmdd(20180320);
    EXPECT_FALSE(p.saveWithValidation());
    // The list holds this code alone: the checks found nothing, and the failed write then added
    // its own error, which carries no text to show.
    ASSERT_EQ(codesOf(p), std::vector<long>{MNErrorSaveFailed});
    EXPECT_FALSE(p.errors().back().userInfo.json().contains("description"));
    EXPECT_FALSE(p.isPersisted());
}

} // namespace
} // namespace periodtest
