/*
 * Checks how settings move between two copies, the rows of db_info in the store and the working
 * copy in the user defaults. Opening a store copies rows to the defaults, the DBInfo setters write
 * both, and saveAll writes the defaults back to the rows. Some settings are stored in another form
 * than callers use, such as an index or a length less one, so the tests compare the raw row as
 * well as the getter. Delegates are told of row changes and are logged where the number of writes
 * matters.
 */
#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

using foundation::UserDefaults;

class SettingsTest : public StoreTest {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }
    std::string row(const std::string& key) {
        return scalar(*store().currentDB(), "SELECT value FROM db_info WHERE key=?", {key});
    }
    // A template copy whose db_info carries the given rows besides "version".
    void fileWithRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        // This handle is released on return, so the rows are in the file before a test lets the
        // store open it.
        DatabaseHandle db = versionOneFile();
        for (const auto& [key, value] : rows) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO db_info (key, value) values (?, ?)", {key, value}));
        }
    }
};

// The getters work without rows, from the registered defaults. Only the two units are written at
// the first opening, even when the value is 0.
TEST_F(SettingsTest, FreshInstallationReadsTheDefaultsAndStoresTheLaunchUnits) {
    defaults().setBool(TempUnitKey, true);
    defaults().setInteger(WeightUnitKey, 0);
    openStore();
    EXPECT_EQ(DBInfo::defaultPeriodLength(), 4);
    EXPECT_EQ(DBInfo::defaultCycleLength(), 28);
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 14);
    EXPECT_EQ(DBInfo::defaultMinCycleLength(), 10);
    EXPECT_EQ(row(TempUnitKey), "1");
    EXPECT_EQ(row(WeightUnitKey), "0");
    EXPECT_EQ(row(DefaultOvulationKey), "<none>"); // an index in range is not rewritten
    // The table also holds the version row, so a count of 2 shows that allData leaves that one
    // out.
    EXPECT_EQ(DBInfo::allData().size(), 2u);
}

// The ovulation setting is an index into a table of day counts, valid from 0 to 29. Anything
// outside falls back to index 1, which means 14 days.
TEST_F(SettingsTest, OvulationIndexOutsideTheTableIsRepairedAtOpening) {
    struct Case {
        const char* stored;
        long afterOpening;
        const char* rowAfterUpdate;
    };
    const Case cases[] = {{"30", 1, "1"}, {"-1", 1, "1"}, {"0", 0, "0"}, {"29", 29, "29"}};
    for (const Case& c : cases) {
        MNDataStore::resetForTesting();
        fileWithRows({{DefaultOvulationKey, c.stored}});
        ASSERT_TRUE(store().useAccount(0, false));
        // Already right after useAccount, before any migration, the getter must give a usable
        // number. Index 1 gives 14 days, 0 gives 13 and 29 gives 30.
        EXPECT_EQ(DBInfo::defaultOvulationDays(), c.afterOpening == 1 ? 14 : c.afterOpening == 0 ? 13 : 30)
            << c.stored;
        ASSERT_TRUE(store().migrateDB());
        store().updateData();
        EXPECT_EQ(defaults().integerForKey(DefaultOvulationKey), c.afterOpening) << c.stored;
        // The row is read only after updateData, because the repaired index has to reach the
        // database as well as the working copy.
        EXPECT_EQ(row(DefaultOvulationKey), c.rowAfterUpdate) << c.stored;
    }
}

// Goes through the stored forms one by one; a change to any of them would make existing files read
// differently.
TEST_F(SettingsTest, SettersWriteBothCopiesInTheirStoredForms) {
    openStore();
    // The setter looks up the index of the day count: 12 days are at index 18. For 40, which the
    // table does not have, it stores index 1.
    EXPECT_TRUE(DBInfo::setDefaultOvulationDays(12));
    EXPECT_EQ(row(DefaultOvulationKey), "18");
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 12);
    EXPECT_TRUE(DBInfo::setDefaultOvulationDays(40));
    EXPECT_EQ(row(DefaultOvulationKey), "1");

    EXPECT_TRUE(DBInfo::setDefaultCycleLength(30));
    EXPECT_EQ(row(DefaultCycleKey), "29");
    auto cycleRow = DBInfo::infoForKey(DefaultCycleKey);
    ASSERT_TRUE(cycleRow);
    // The exported form carries the days a person would expect, not the stored number: 29 becomes
    // 30, and ovulation index 1 becomes 14.
    EXPECT_EQ(cycleRow->dataToTTCJS()["value"], "30");
    EXPECT_EQ(DBInfo::infoForKey(DefaultOvulationKey)->dataToTTCJS()["value"], "14");

    EXPECT_TRUE(DBInfo::setCalorieIntakeGoal(2000));
    // Numbers kept as floats are written with six decimals, so 2000 does not appear as a plain
    // integer.
    EXPECT_EQ(row(CalorieIntakeGoalKey), "2000.000000");
    EXPECT_TRUE(DBInfo::setGoalWeight(132.25f));
    EXPECT_EQ(row(WeightGoalKey), "132.250000");
    EXPECT_FLOAT_EQ(DBInfo::goalWeight(), 132.25f);

    // The working copy keeps only true, while the row keeps the number it was given, here 2.
    EXPECT_TRUE(DBInfo::setBool(2, HasNoneDefaultMaxCycleKey));
    EXPECT_TRUE(defaults().boolForKey(HasNoneDefaultMaxCycleKey));
    EXPECT_EQ(row(HasNoneDefaultMaxCycleKey), "2");

    // One row per key, however often it is written.
    EXPECT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM db_info WHERE key=?", {DefaultOvulationKey}), "1");
    // The working copy was saved to the defaults file as well.
    auto saved = foundation::readFile(defaults().file());
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find(CalorieIntakeGoalKey), std::string::npos);
}

// Sleep is stored in seconds and water in ounces, 8 to a cup. Whole division drops the rest: 27000
// / 3600 is 7.5 and gives 7, and 60 / 8 also gives 7. Setting goes the other way without loss, 9
// hours being 32400 seconds.
TEST_F(SettingsTest, GoalConversionsCutTowardZero) {
    openStore();
    const std::pair<long, long> sleep[] = {{28800, 8}, {27000, 7}, {3599, 0}};
    for (auto [seconds, hours] : sleep) {
        defaults().setInteger(SleepGoalKey, seconds);
        EXPECT_EQ(DBInfo::sleepGoalHours(), hours) << seconds;
    }
    const std::pair<long, long> water[] = {{64, 8}, {60, 7}};
    for (auto [ounces, cups] : water) {
        defaults().setInteger(WaterIntakeGoalKey, ounces);
        EXPECT_EQ(DBInfo::waterIntakeGoalInCups(), cups) << ounces;
    }
    EXPECT_TRUE(DBInfo::setSleepGoalHours(9));
    EXPECT_EQ(row(SleepGoalKey), "32400");
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(10));
    EXPECT_EQ(row(WaterIntakeGoalKey), "80");
}

// Both ends, 10 and 60, are valid. The flag set below lifts only the upper limit, so 200 passes
// and 9 still fails.
TEST_F(SettingsTest, CycleLengthRangeIsInclusive) {
    openStore();
    const std::pair<int, bool> cases[] = {{9, false}, {10, true}, {60, true}, {61, false}};
    for (auto [length, valid] : cases) EXPECT_EQ(DBInfo::isCycleLengthWithinValidRange(length), valid) << length;
    EXPECT_TRUE(DBInfo::setHasNoneDefaultMaxCycleLength(true));
    EXPECT_TRUE(DBInfo::isCycleLengthWithinValidRange(200));
    EXPECT_FALSE(DBInfo::isCycleLengthWithinValidRange(9));
}

// Rows match known settings whatever the case of their key, YES counts as true, and an unknown key
// is not taken over. A stored social-tab row also marks that setting as changed, unless an import
// is under way.
TEST_F(SettingsTest, ExportMatchesKeysWithoutRegardToCaseAndHonoursTheImportSwitch) {
    fileWithRows({{"periodDAYSkey", "5"},
                  {HideSocialTabKey, "1"},
                  {PregnancyModeEnabledKey, "YES"},
                  {HeightKey, "65.5"},
                  {"SomethingElse", "9"}});
    defaults().setInteger(StepsGoalKey, 12345); // no row: back to the registered default
    ASSERT_TRUE(store().useAccount(0, false));
    EXPECT_EQ(defaults().integerForKey(PeriodDaysKey), 5);
    EXPECT_TRUE(defaults().boolForKey(HideSocialTabKey));
    EXPECT_TRUE(defaults().boolForKey(didHideSocialValueChangedKey));
    EXPECT_TRUE(defaults().boolForKey(PregnancyModeEnabledKey));
    EXPECT_FLOAT_EQ(defaults().floatForKey(HeightKey), 65.5f);
    EXPECT_EQ(DBInfo::stepsGoal(), 5000);
    EXPECT_FALSE(defaults().hasStoredValue("SomethingElse"));

    // The file keeps its rows and only the working state is cleared, so the second opening differs
    // from the first just by the import switch.
    MNDataStore::resetForTesting();
    defaults().reset();
    RegisterDefaultSettings();
    defaults().setBool(IsImportingFromLiteKey, true);
    ASSERT_TRUE(store().useAccount(0, false));
    EXPECT_FALSE(defaults().boolForKey(HideSocialTabKey));
    EXPECT_FALSE(defaults().boolForKey(didHideSocialValueChangedKey));
}

// With every row deleted, saveAll has to build them again from the working copy. The raw values go
// over unchanged, so 31 stays 31 and is not lowered by one as in the setter.
TEST_F(SettingsTest, SaveAllWritesTheWorkingCopyAndTheVersionRow) {
    openStore();
    EXPECT_TRUE(store().currentDB()->executeUpdate("DELETE FROM db_info"));
    defaults().setInteger(DefaultCycleKey, 31);
    defaults().setBool(TempUnitKey, true);
    defaults().setFloat(CalorieIntakeGoalKey, 1800);
    defaults().setBool(IsImportingFromLiteKey, true);
    EXPECT_TRUE(DBInfo::saveAll());
    EXPECT_EQ(row("version"), "0");
    EXPECT_EQ(row(DefaultCycleKey), "31");
    EXPECT_EQ(row(TempUnitKey), "1");
    EXPECT_EQ(row(CalorieIntakeGoalKey), "1800.000000");
    EXPECT_EQ(row(StepsGoalKey), "5000"); // registered defaults count as present
    // Neither a value nor a registered default exists for the height, so no row is made for it.
    EXPECT_EQ(row(HeightKey), "<none>");
    EXPECT_FALSE(defaults().boolForKey(IsImportingFromLiteKey));
}

// Every backup saves all settings first: the rows that already hold their value are left alone.
TEST_F(SettingsTest, SaveAllWritesOnlyTheSettingsThatChanged) {
    std::vector<std::string> log;
    openStore();
    // This first save brings all rows in line with the working copy before the delegate is set, so
    // anything the next save logs would be a needless write.
    EXPECT_TRUE(DBInfo::saveAll());
    DBInfo::setDelegate(std::make_shared<RecordingDelegate>(&log, "dbinfo"));
    EXPECT_TRUE(DBInfo::saveAll());
    EXPECT_EQ(log, std::vector<std::string>{});

    defaults().setInteger(DefaultCycleKey, 33);
    defaults().setFloat(CalorieIntakeGoalKey, 1750.5f);
    EXPECT_TRUE(DBInfo::saveAll());
    // Two changed settings give exactly two pairs of calls, one pair per row written.
    EXPECT_EQ(log, (std::vector<std::string>{"dbinfo:willSave", "dbinfo:didSave", "dbinfo:willSave", "dbinfo:didSave"}));
    EXPECT_EQ(row(DefaultCycleKey), "33");
    EXPECT_EQ(row(CalorieIntakeGoalKey), "1750.500000");
}

// The version row has to survive, or the next opening could not tell which schema the file has.
// The delegate hears of the removal once, not once per row.
TEST_F(SettingsTest, RemoveAllKeepsOnlyTheVersionRowAndForgetsTheUnits) {
    std::vector<std::string> log;
    openStore();
    DBInfo::setDelegate(std::make_shared<RecordingDelegate>(&log, "dbinfo"));
    EXPECT_TRUE(DBInfo::setWeightUnit(1));
    EXPECT_TRUE(DBInfo::setBool(1, TempUnitKey));
    // Drops the entries of the two setters above, so that the log holds only the removal.
    log.clear();
    ASSERT_TRUE(DBInfo::removeAll());
    EXPECT_EQ(column(*store().currentDB(), "SELECT key FROM db_info"), (std::vector<std::string>{"version"}));
    EXPECT_EQ(log, (std::vector<std::string>{"dbinfo:willRemoveAll", "dbinfo:didRemoveAll"}));
    EXPECT_TRUE(defaults().objectForKey(WeightUnitKey).is_null());
    EXPECT_EQ(DBInfo::weightUnit(), 0u);
    EXPECT_EQ(DBInfo::getVersion(), 11);
}

// The will call comes before the attempt and the did call only after it has succeeded, so a will
// call alone means that nothing was changed.
TEST_F(SettingsTest, RowSaveAndRemoveReportToTheDelegateOnlyOnSuccess) {
    std::vector<std::string> log;
    openStore();
    DBInfo::setDelegate(std::make_shared<RecordingDelegate>(&log, "dbinfo"));
    EXPECT_TRUE(DBInfo::setStepsGoal(7000));
    DBInfo stored = *DBInfo::infoForKey(StepsGoalKey);
    EXPECT_NE(stored.primaryKey(), -1);
    ASSERT_TRUE(stored.remove());
    // A removed record goes back to -1, the mark of a record without a row, and its setting leaves
    // the user defaults as well.
    EXPECT_EQ(stored.primaryKey(), -1);
    EXPECT_FALSE(defaults().hasStoredValue(StepsGoalKey));
    EXPECT_EQ(log, (std::vector<std::string>{"dbinfo:willSave", "dbinfo:didSave", "dbinfo:willRemove",
                                             "dbinfo:didRemove"}));

    log.clear();
    // The trigger refuses inserts only, so the failure comes from the database itself after
    // willSave has already been sent.
    EXPECT_TRUE(store().currentDB()->executeUpdate(
                    "CREATE TRIGGER refuse BEFORE INSERT ON db_info BEGIN SELECT RAISE(ABORT, 'full'); END"));
    DBInfo fresh("HeightKey", "70");
    EXPECT_FALSE(fresh.save());
    EXPECT_EQ(fresh.primaryKey(), -1); // no row id from a failed insert
    EXPECT_EQ(log, (std::vector<std::string>{"dbinfo:willSave"}));
}

} // namespace
} // namespace storetest
