/*
 * Keeps the application mode in the standard user defaults and announces each change of it on the
 * default notification centre.
 */
#include "model/MNApplicationConfiguration.h"

#include <typeindex>

#include "model/Environment.h"
#include "model/SettingKeys.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

long MNApplicationConfiguration::mode() {
    return foundation::UserDefaults::standard().integerForKey(MNApplicationModeKey);
}

void MNApplicationConfiguration::setMode(long newMode) {
    // Read before the store below, because mode() reads the defaults afresh and would give the new
    // value afterwards.
    const long previous = mode();
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(MNApplicationModeKey, newMode);
    defaults.synchronize();
    // Storing 2 over 2 writes again but posts nothing. The post follows the store, so an observer
    // calling mode() gets the new value.
    if (previous != newMode) {
        foundation::NotificationCenter::defaultCenter().post(MNApplicationModeChangedNotification, nullptr,
                                                             std::type_index(typeid(MNApplicationConfiguration)));
    }
}

bool MNApplicationConfiguration::isCompanionMode() { return mode() == MNApplicationModeCompanion; }

bool MNApplicationConfiguration::isDataSharingToPartner() {
    return mode() == MNApplicationModeSharing && IsEnglishLocale();
}
