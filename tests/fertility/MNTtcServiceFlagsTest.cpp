/*
 * Checks how the TTC service chooses its settings by application mode: the user's own keys in the
 * normal mode and the companion keys in companion mode. The effective luteal flag needs both the
 * TTC mode and the luteal setting, while the setting value can be read by itself. The fixture
 * prepares a fresh store first, since the user's own setting is written there, and holds the
 * shared service and defaults by reference.
 */
#include <gtest/gtest.h>

#include "fertility/MNTtcService.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

class MNTtcServiceFlagsTest : public testsupport::AppTest {
protected:
    // The user's own setting is a settings row: it needs the store.
    MNTtcServiceFlagsTest() {
        // The reset comes first so that useAccount() opens a store without rows from an earlier
        // test, and the migration has to follow before a setting can be written.
        MNDataStore::resetForTesting();
        EXPECT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        EXPECT_TRUE(MNDataStore::defaultStore().migrateDB());
    }
    ~MNTtcServiceFlagsTest() override { MNDataStore::resetForTesting(); }

    MNTtcService& service = MNTtcService::sharedService();
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
};

TEST_F(MNTtcServiceFlagsTest, FlagsReadTheKeysOfTheCurrentMode) {
    EXPECT_EQ(&service, &MNTtcService::sharedService());
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength());
    EXPECT_FALSE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());

    EXPECT_TRUE(service.setTTCPredictPeriodsUsingLutealLengthEnabled(true));
    EXPECT_TRUE(defaults.storedValues()[TTCPredictUsingLutealKey].get<bool>());
    EXPECT_TRUE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength()); // TTC mode is off
    defaults.setBool(TTCModeKey, true);
    EXPECT_TRUE(service.enabledTTCMode());
    EXPECT_TRUE(service.enabledTTCPredictPeriodsUsingLutealLength());

    // A companion shows the partner's flags, and writes the partner's setting.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    // Both read false although the user's own two keys are true by now, which shows that the
    // companion keys are the ones being read.
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_FALSE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());
    defaults.setBool(CompanionTTCModeKey, true);
    EXPECT_TRUE(service.setTTCPredictPeriodsUsingLutealLengthEnabled(true));
    EXPECT_TRUE(defaults.boolForKey(CompanionTTCPredictUsingLutealKey));
    EXPECT_TRUE(service.enabledTTCPredictPeriodsUsingLutealLength());
    EXPECT_TRUE(service.setTTCPredictPeriodsUsingLutealLengthEnabled(false));
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength());
    EXPECT_TRUE(defaults.boolForKey(TTCPredictUsingLutealKey)); // the user's own stays
}

TEST_F(MNTtcServiceFlagsTest, ChangingTheLutealSettingMarksSharedData) {
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    EXPECT_TRUE(service.setTTCPredictPeriodsUsingLutealLengthEnabled(true));
    // One change while sharing counts as exactly one upload request, so a setter that counted
    // twice would fail here.
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), 1);
}

} // namespace
