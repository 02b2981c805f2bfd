/*
 * Checks how the application mode answers whether the app is a companion or shares with a partner,
 * and how the mode gates the count of data changes. Mode 2 shares, subject to the locale, and mode
 * 1 is the companion. Mode and count both live in the user defaults, so the tests rely on starting
 * with mode 0 and a count of 0.
 */
#include <gtest/gtest.h>

#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

namespace {

class MNApplicationConfigurationTest : public testsupport::AppTest {};

TEST_F(MNApplicationConfigurationTest, ModeQuestionsAndTheChangeNotification) {
    EXPECT_EQ(MNApplicationConfiguration::mode(), 0);
    EXPECT_FALSE(MNApplicationConfiguration::isCompanionMode());
    EXPECT_FALSE(MNApplicationConfiguration::isDataSharingToPartner());

    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNApplicationModeChangedNotification, [&](const foundation::Notification&) { ++posted; });
    MNApplicationConfiguration::setMode(2);
    // Setting the mode already held posts nothing, so two calls give one notification.
    MNApplicationConfiguration::setMode(2);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(MNApplicationConfiguration::isDataSharingToPartner());
    EXPECT_FALSE(MNApplicationConfiguration::isCompanionMode());
    // Saved at once.
    EXPECT_EQ(foundation::UserDefaults::standard().storedValues()["MNApplicationMode"], 2);

    // The locale masks the answer without changing the stored mode: German gives false while
    // mode() is still 2, and English makes it true again without a new setMode().
    foundation::Locale::setCurrentIdentifier("de_DE");
    EXPECT_FALSE(MNApplicationConfiguration::isDataSharingToPartner());
    EXPECT_EQ(MNApplicationConfiguration::mode(), 2);
    foundation::Locale::setCurrentIdentifier("en_GB");
    EXPECT_TRUE(MNApplicationConfiguration::isDataSharingToPartner());

    MNApplicationConfiguration::setMode(1);
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(MNApplicationConfiguration::isCompanionMode());
    EXPECT_FALSE(MNApplicationConfiguration::isDataSharingToPartner());
}

TEST_F(MNApplicationConfigurationTest, ChangesAreCountedOnlyWhileSharing) {
    auto& defaults = foundation::UserDefaults::standard();
    // The mode is still 0 here, so this change is not counted.
    MNDataShareService::sharedService().dataHasChanged();
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), 0);
    MNApplicationConfiguration::setMode(2);
    MNDataShareService::sharedService().dataHasChanged();
    MNDataShareService::sharedService().dataHasChanged();
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), 2);
    // Leaving the sharing mode keeps the count: the two changes made in mode 2 stay, and the call
    // in mode 1 adds nothing.
    MNApplicationConfiguration::setMode(1);
    MNDataShareService::sharedService().dataHasChanged();
    EXPECT_EQ(defaults.integerForKey(uploadDataRequestCountKey), 2);
}

} // namespace
