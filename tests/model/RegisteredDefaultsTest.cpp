/*
 * Checks the settings that apply before the user has chosen anything, and how they give way to
 * stored ones. The fixture registers them before each of its tests, which then read through the
 * standard UserDefaults. Registered values answer only where nothing is stored and stay out of the
 * defaults file. The last test covers the table that turns the stored ovulation index into a
 * number of days.
 */
#include "model/RegisteredDefaults.h"

#include <set>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using foundation::UserDefaults;

class RegisteredDefaults : public testsupport::AppTest {
protected:
    void SetUp() override { RegisterDefaultSettings(); }
    UserDefaults& defaults() { return UserDefaults::standard(); }
};

TEST_F(RegisteredDefaults, FreshInstallationReadsPeriodCycleAndOvulationLengths) {
    // Lengths are stored as an index from zero, so 3 means 4 days and 27 means 28.
    EXPECT_EQ(4, defaults().integerForKey(PeriodDaysKey) + 1);
    EXPECT_EQ(28, defaults().integerForKey(DefaultCycleKey) + 1);
    const long ovulationIndex = defaults().integerForKey(DefaultOvulationKey);
    // Checked before the index is used, since operator[] of a vector does no range check.
    ASSERT_GE(ovulationIndex, 0);
    ASSERT_LT(ovulationIndex, static_cast<long>(OvulationMap().size()));
    // The ovulation setting is a position in the table, not the days less one: index 1 holds "14".
    EXPECT_EQ("14", OvulationMap()[ovulationIndex]);
}

TEST_F(RegisteredDefaults, EveryKeyHasItsValueAndType) {
    const std::pair<const char*, nlohmann::json> expected[] = {
        {PeriodDaysKey, 3},         {DefaultCycleKey, 27},     {DefaultOvulationKey, 1},
        {DefaultMinCycleKey, 10},   {DefaultMaxCycleKey, 60},  {FertilityModeKey, false},
        {IntimacyModeKey, false},   {backupScheduleKey, 2},    {SleepGoalKey, 28800},
        {CalorieIntakeGoalKey, 2000.0}, {StepsGoalKey, 5000},  {WaterIntakeGoalKey, 64},
        {Skin_type_key, "Nature Girl"},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        const nlohmann::json registered = defaults().objectForKey(key);
        EXPECT_EQ(value, registered);
        // JSON numbers compare equal across types, 2000 and 2000.0 for one, so the type needs a
        // check of its own.
        EXPECT_EQ(value.type(), registered.type());
        EXPECT_FALSE(defaults().hasStoredValue(key));
    }
    EXPECT_TRUE(defaults().objectForKey(CalorieIntakeGoalKey).is_number_float());
    EXPECT_DOUBLE_EQ(2000.0, defaults().doubleForKey(CalorieIntakeGoalKey));
    EXPECT_FALSE(defaults().boolForKey(FertilityModeKey));
    EXPECT_EQ("Nature Girl", defaults().stringForKey(Skin_type_key));
}

TEST_F(RegisteredDefaults, AreNeverWrittenToTheDefaultsFile) {
    defaults().setInteger(StepsGoalKey, 8000);
    ASSERT_TRUE(defaults().synchronize());
    const auto contents = foundation::readFile(defaults().file());
    ASSERT_TRUE(contents);
    const nlohmann::json stored = nlohmann::json::parse(*contents);
    // Only the value set here is in the file, none of the registered ones.
    EXPECT_EQ((nlohmann::json{{StepsGoalKey, 8000}}), stored);

    // A stored value wins; removing it brings the registered one back.
    EXPECT_EQ(8000, defaults().integerForKey(StepsGoalKey));
    defaults().removeObjectForKey(StepsGoalKey);
    EXPECT_EQ(5000, defaults().integerForKey(StepsGoalKey));
    ASSERT_TRUE(defaults().synchronize());
    // Removing the last stored value leaves an empty object; the 5000 just read is not written in
    // its place.
    EXPECT_EQ(nlohmann::json::object(), nlohmann::json::parse(*foundation::readFile(defaults().file())));
}

TEST_F(RegisteredDefaults, StoredValuesFromAnEarlierRunWinOverRegisteredOnes) {
    // Index 5, so 6 days, written past UserDefaults as if left by an earlier run.
    ASSERT_TRUE(foundation::writeFileAtomically(defaults().file(), R"({"PeriodDaysKey": 5})"));
    defaults().setFile(defaults().file()); // reload, as a new launch would
    // Registering after the reload must not replace the stored 5, while the cycle length, absent
    // from the file, still gets its 27.
    RegisterDefaultSettings();
    EXPECT_EQ(6, defaults().integerForKey(PeriodDaysKey) + 1);
    EXPECT_EQ(28, defaults().integerForKey(DefaultCycleKey) + 1);
}

TEST(OvulationMap, HoldsEachDayCountOnceInItsOrder) {
    const std::vector<std::string>& table = OvulationMap();
    ASSERT_EQ(30u, table.size());
    // Stored settings are positions in this order, so moving an entry would change what a saved
    // index means.
    const std::vector<std::string> expected = {"13", "14", "15", "16", "17", "18", "19", "1",  "2",  "3",
                                               "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "20",
                                               "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"};
    EXPECT_EQ(expected, table);
    std::set<int> days;
    for (const std::string& entry : table) days.insert(std::stoi(entry));
    // Thirty different numbers with 1 as the least and 30 as the greatest leave no day count out.
    EXPECT_EQ(30u, days.size());
    EXPECT_EQ(1, *days.begin());
    EXPECT_EQ(30, *days.rbegin());
    EXPECT_EQ(&table, &OvulationMap()); // one table for the process
}
