/*
 * Checks the JSON that DBInfo builds for TTC from two sources: rows saved through DBInfo and
 * switches held in UserDefaults. One test fills both and reads a single document back; the other
 * gives the same key a value in each place to see which one is used. Values are written before the
 * document is taken, because the returned json is kept as a copy.
 */
#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

using foundation::UserDefaults;

class DBInfoTTCTest : public StoreTest {
protected:
    void SetUp() override {
        openStore();
        runLoop();
    }
};

TEST_F(DBInfoTTCTest, SettingsDocumentGivesLengthsAndOvulationAsDaysAndAddsTheTTCSwitches) {
    EXPECT_TRUE(DBInfo::setDefaultCycleLength(30));
    EXPECT_TRUE(DBInfo::setDefaultPeriodLength(5));
    EXPECT_TRUE(DBInfo::setDefaultOvulationDays(12));
    EXPECT_TRUE(DBInfo::setStepsGoal(8000));
    // The value comes first and the key second here, the reverse of the UserDefaults setters
    // below.
    EXPECT_TRUE(DBInfo::setFloat(2000, CalorieIntakeGoalKey));
    auto& defaults = UserDefaults::standard();
    defaults.setBool("OPKTTCMethodKey", true);
    defaults.setBool("FMTTCMethodKey", false);
    defaults.setBool(TTCPredictUsingLutealKey, true);
    defaults.setInteger("TTCCDTimelineKey", 2);

    nlohmann::json settings = DBInfo::allDataForTTCJS();
    // Settings saved through DBInfo come back as strings, while the switches further down keep
    // their JSON types.
    EXPECT_EQ(settings[DefaultCycleKey], "30");
    EXPECT_EQ(settings[PeriodDaysKey], "5");
    EXPECT_EQ(settings[DefaultOvulationKey], "12");
    EXPECT_EQ(settings[StepsGoalKey], "8000");
    EXPECT_EQ(settings[CalorieIntakeGoalKey], "2000.000000");
    EXPECT_FALSE(settings.contains("version"));
    EXPECT_EQ(settings["OPKTTCMethodKey"], true);
    EXPECT_EQ(settings["FMTTCMethodKey"], false) << "a switch that is off is still sent";
    EXPECT_FALSE(settings.contains("OVWTTCMethodKey")) << "a switch never written is left out";
    EXPECT_EQ(settings[TTCPredictUsingLutealKey], true);
    EXPECT_EQ(settings["TTCCDTimelineKey"], 2);
    EXPECT_EQ(settings[TTCModeKey], 0) << "always there, 0 when absent";
}

TEST_F(DBInfoTTCTest, TTCEntriesComeFromUserDefaultsAndWinOverStoredRows) {
    auto& defaults = UserDefaults::standard();
    // A stored row under a TTC key (from an older backup) gives way to the working copy.
    DBInfo row(TTCModeKey, "1");
    ASSERT_TRUE(row.save());
    defaults.setBool(TTCModeKey, false);
    // Written as a bool but sent as a number: nlohmann::json does not hold false equal to 0.
    EXPECT_EQ(DBInfo::allDataForTTCJS()[TTCModeKey], 0);
    defaults.setBool(TTCModeKey, true);
    EXPECT_EQ(DBInfo::allTTCDataForTTCJS()[TTCModeKey], 1);

    // Registered defaults count, as they do for every reader of the switches.
    defaults.registerDefaults({{"BBTTTCMethodKey", true}});
    nlohmann::json ttc = DBInfo::allTTCDataForTTCJS();
    EXPECT_EQ(ttc["BBTTTCMethodKey"], true);
    EXPECT_FALSE(ttc.contains(TTCPredictUsingLutealKey));
    EXPECT_FALSE(ttc.contains(DefaultCycleKey)) << "only TTC entries";
    for (const auto& [key, value] : ttc.items()) {
        // TTCModeKey is exempt, being no method key; what remains must be known to TTCMethods.
        if (key == TTCModeKey) continue;
        EXPECT_TRUE(TTCMethods::defaultMethods().methodWithKey(key)) << key;
    }
}

} // namespace
} // namespace storetest
