#include <gtest/gtest.h>

#include "fertility/MNTtcService.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

class MNTtcServiceFlagsTest : public testsupport::AppTest {
protected:
    MNTtcService& service = MNTtcService::sharedService();
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
};

TEST_F(MNTtcServiceFlagsTest, FlagsReadTheKeysOfTheCurrentMode) {
    EXPECT_EQ(&service, &MNTtcService::sharedService());
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength());
    EXPECT_FALSE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());

    service.setTTCPredictPeriodsUsingLutealLengthEnabled(true);
    EXPECT_TRUE(defaults.storedValues()[TTCPredictUsingLutealKey].get<bool>());
    EXPECT_TRUE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength()); // TTC mode is off
    defaults.setBool(TTCModeKey, true);
    EXPECT_TRUE(service.enabledTTCMode());
    EXPECT_TRUE(service.enabledTTCPredictPeriodsUsingLutealLength());

    // A companion shows the partner's flags, and writes the partner's setting.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_FALSE(service.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());
    defaults.setBool(CompanionTTCModeKey, true);
    service.setTTCPredictPeriodsUsingLutealLengthEnabled(true);
    EXPECT_TRUE(defaults.boolForKey(CompanionTTCPredictUsingLutealKey));
    EXPECT_TRUE(service.enabledTTCPredictPeriodsUsingLutealLength());
    service.setTTCPredictPeriodsUsingLutealLengthEnabled(false);
    EXPECT_FALSE(service.enabledTTCPredictPeriodsUsingLutealLength());
    EXPECT_TRUE(defaults.boolForKey(TTCPredictUsingLutealKey)); // the user's own stays
}

TEST_F(MNTtcServiceFlagsTest, ChangingTheLutealSettingMarksSharedData) {
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    service.setTTCPredictPeriodsUsingLutealLengthEnabled(true);
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), 1);
}

} // namespace
