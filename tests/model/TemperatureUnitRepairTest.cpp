// The repair of temperatures saved in the wrong unit: which days it changes, and what it
// leaves in a real store.

#include <cmath>

#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "model/TemperatureUnitRepair.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/StoreFixture.h"

using storetest::StoreTest;

namespace {

// Numbers the days from 1, so the value at index 0 gets primary key 1 and day 20190201. The keys
// expected in the fixes below are therefore positions in the stored list, counted from 1.
std::vector<MNNote2::DayTemperature> dayTemperatures(const std::vector<double>& values) {
    std::vector<MNNote2::DayTemperature> temps;
    for (std::size_t i = 0; i < values.size(); ++i)
        temps.push_back({static_cast<std::int64_t>(i + 1), static_cast<DayKey>(20190201 + i), values[i]});
    return temps;
}

} // namespace

// A day counts as wrong below 30 or from 90 to 105, and nothing is changed until three days count.
// In "mixed units" 98.6, 2.78 and 20.0 make three: 98.6 F is 37.0 C, 2.78 x 1.8 + 32 is 37.0, but
// 20.0 would become 68 and is left alone. So a day can count towards the three without getting a
// fix.
TEST(TemperatureUnitRepair, ChangesOnlyOnceThreeDaysLookWrong) {
    struct Fix {
        std::int64_t key;
        float value;
    };
    const struct {
        const char* name;
        std::vector<double> stored;
        std::vector<Fix> fixes;
        // Stays false while fewer than three days count, even if Fahrenheit values are among them,
        // and also when the repaired days were all too low.
        bool fahrenheit;
    } cases[] = {
        {"empty store", {}, {}, false},
        {"Celsius values", {36.5, 36.7, 37.1, 36.9}, {}, false},
        {"two Fahrenheit values are not enough", {98.6, 97.9, 36.5}, {}, false},
        {"three Fahrenheit values", {98.6, 97.9, 99.1}, {{1, 37.0f}, {2, 36.61f}, {3, 37.28f}}, true},
        // A value below any body temperature counts, and comes back from Fahrenheit only where
        // that lands in the Celsius range.
        {"mixed units", {98.6, 36.5, 2.78, 20.0}, {{1, 37.0f}, {3, 37.0f}}, true},
        {"low values only", {2.78, 3.0, 20.0}, {{1, 37.0f}, {2, 37.4f}}, false},
        // At the edges: 90 and 105 count; 105 converts past the Celsius range and stays.
        {"range edges", {29.99, 90.0, 105.0}, {{2, 32.22f}}, true},
        {"just inside the edges", {30.0, 89.99, 105.01}, {}, false},
        {"already converted", {37.0, 36.61, 36.5, 37.28, 37.0, 20.0}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemperatureUnitRepair repair = temperatureUnitRepair(dayTemperatures(c.stored));
        // Must be fatal, since the loop indexes both lists by the expected length.
        ASSERT_EQ(repair.fixes.size(), c.fixes.size());
        for (std::size_t i = 0; i < c.fixes.size(); ++i) {
            EXPECT_EQ(repair.fixes[i].primaryKey, c.fixes[i].key);
            // The expected values are written to two decimals, 97.9 F being 36.611 C, so an exact
            // comparison would not do.
            EXPECT_NEAR(repair.fixes[i].value, c.fixes[i].value, 0.01);
        }
        EXPECT_EQ(repair.fahrenheitSeen, c.fahrenheit);
    }
}

TEST_F(StoreTest, TemperatureRepairSavesTheFixesAndTheUnitOnceAndThenFindsNothing) {
    openStore();
    // The unit must not be 1 yet, or finding 1 after the repair would prove nothing.
    ASSERT_NE(foundation::UserDefaults::standard().integerForKey(TempUnitKey), 1);
    const struct {
        int day;
        float value;
    } stored[] = {{1, 98.6f}, {2, 36.5f}, {3, 99.1f}, {4, 2.78f}, {5, 20.0f}};
    for (const auto& s : stored) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2019, 2, s.day));
        // One reading per note is enough, because the values are read back through
        // allFirstTemperatures.
        std::vector<Temperature> t(1);
        t[0].setValue(s.value);
        n.setTemperatures(t);
        ASSERT_TRUE(n.save());
    }
    auto values = [] {
        std::vector<double> out;
        for (const auto& t : MNNote2::allFirstTemperatures()) out.push_back(t.value);
        return out;
    };
    repairTemperatureUnits();
    const std::vector<double> once = values();
    // Four of the five days count as wrong, and 20.0 alone has no valid conversion, so it keeps
    // its value.
    const double want[] = {37.0, 36.5, 37.28, 37.0, 20.0};
    ASSERT_EQ(once.size(), 5u);
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_NEAR(once[i], want[i], 0.01) << i;
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey(TempUnitKey), 1);
    // The unit is held twice, in the user defaults and in a database row, and the repair has to
    // update both.
    EXPECT_EQ(DBInfo::infoForKey(TempUnitKey)->value(), "1");

    // A second opening finds one day out of range, not three: nothing moves.
    repairTemperatureUnits();
    // Compared exactly, without a tolerance, since the second call must not rewrite even a rounded
    // value.
    EXPECT_EQ(values(), once);
}

TEST_F(StoreTest, TemperatureRepairOnAStoreWithoutTemperaturesChangesNoSetting) {
    openStore();
    // Gives a missing row a text of its own, so that a row created by the repair would show up as
    // a change.
    const auto unitRow = [] {
        const std::optional<DBInfo> row = DBInfo::infoForKey(TempUnitKey);
        return row ? row->value() : std::string("<none>");
    };
    const std::string before = unitRow();
    ASSERT_NE(before, "1");
    repairTemperatureUnits();
    EXPECT_TRUE(MNNote2::allFirstTemperatures().empty());
    EXPECT_EQ(unitRow(), before);
}

TEST_F(StoreTest, TemperatureRepairThatCannotSaveChangesNothingAndIsTriedAgain) {
    // A repair cut short would leave too few wrong days for the next one to find the rest: each
    // refused write leaves every day and the unit as they were, and the next call repairs all.
    const struct {
        const char* name;
        // The unit's row needs two triggers because saving it may insert a new row or update an
        // existing one. RAISE(ABORT) undoes only the refused statement, so writes made before it
        // go back only if the repair takes them back itself.
        std::vector<std::string> refuse;
    } cases[] = {
        {"the third day's note",
         {"CREATE TRIGGER refuse_note BEFORE UPDATE ON ptnotes2 WHEN OLD.yyyymmdd=20190203 "
          "BEGIN SELECT RAISE(ABORT, 'full'); END"}},
        {"the unit's row",
         {"CREATE TRIGGER refuse_new BEFORE INSERT ON db_info BEGIN SELECT RAISE(ABORT, 'full'); END",
          "CREATE TRIGGER refuse_changed BEFORE UPDATE ON db_info BEGIN SELECT RAISE(ABORT, 'full'); END"}},
    };
    auto values = [] {
        std::vector<double> out;
        for (const auto& t : MNNote2::allFirstTemperatures()) out.push_back(t.value);
        return out;
    };
    auto unitRow = [] {
        const std::optional<DBInfo> row = DBInfo::infoForKey(TempUnitKey);
        return row ? row->value() : std::string("<none>");
    };
    auto& defaults = foundation::UserDefaults::standard();
    openStore();
    Database& db = *store().currentDB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MNNote2::removeAll());
        // Clears the unit that the previous case's successful repair stored.
        defaults.removeObjectForKey(TempUnitKey);
        // Three wrong days are exactly the threshold: if even one fix were kept after a failure,
        // two would remain and the next call would do nothing.
        for (int day : {1, 2, 3}) {
            MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2019, 2, day));
            std::vector<Temperature> t(1);
            t[0].setValue(98.6f);
            n.setTemperatures(t);
            ASSERT_TRUE(n.save());
        }
        const std::vector<double> stored = values();
        const std::string rowBefore = unitRow();
        ASSERT_NE(rowBefore, "1");
        // Installed after the notes are saved and the state is read, so that the triggers refuse
        // only the repair's writes.
        for (const std::string& trigger : c.refuse) ASSERT_TRUE(db.executeUpdate(trigger));

        EXPECT_FALSE(repairTemperatureUnits());
        EXPECT_EQ(values(), stored);
        EXPECT_NE(defaults.integerForKey(TempUnitKey), 1);
        EXPECT_EQ(unitRow(), rowBefore);

        // Drops all three names whichever case is running. A trigger left behind would also refuse
        // the retry and the setup of the next case.
        for (const char* name : {"refuse_note", "refuse_new", "refuse_changed"})
            ASSERT_TRUE(db.executeUpdate(std::string("DROP TRIGGER IF EXISTS ") + name));
        EXPECT_TRUE(repairTemperatureUnits());
        for (double v : values()) EXPECT_NEAR(v, 37.0, 0.01);
        EXPECT_EQ(defaults.integerForKey(TempUnitKey), 1);
        EXPECT_EQ(unitRow(), "1");
        // Removing the notes does not reset the unit's row, so it is put back to 0 for the next
        // case's check that it is not 1.
        ASSERT_TRUE(DBInfo::setInteger(0, TempUnitKey));
    }
}
