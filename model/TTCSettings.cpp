/*
 * Reads and writes the TTC mode switches, choosing between normal and companion keys at each call,
 * so a change of mode takes effect at once.
 */
#include "model/TTCSettings.h"

#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

const char* lutealKey() {
    return MNApplicationConfiguration::isCompanionMode() ? CompanionTTCPredictUsingLutealKey : TTCPredictUsingLutealKey;
}

} // namespace

bool TTCSettings::enabledTTCMode() {
    const char* key = MNApplicationConfiguration::isCompanionMode() ? CompanionTTCModeKey : TTCModeKey;
    return defaults().boolForKey(key);
}

bool TTCSettings::predictPeriodsUsingLutealLengthSettingValue() { return defaults().boolForKey(lutealKey()); }

// The stored choice can stay on while TTC mode is off; it only takes effect when both are on.
bool TTCSettings::enabledPredictPeriodsUsingLutealLength() {
    return enabledTTCMode() && predictPeriodsUsingLutealLengthSettingValue();
}

// Outside companion mode DBInfo stores the value and decides the result; in companion mode only
// user defaults are written.
bool TTCSettings::setPredictPeriodsUsingLutealLengthEnabled(bool enabled) {
    if (!MNApplicationConfiguration::isCompanionMode())
        return DBInfo::setBool(enabled ? 1 : 0, TTCPredictUsingLutealKey).has_value();
    defaults().setBool(CompanionTTCPredictUsingLutealKey, enabled);
    defaults().synchronize();
    return true;
}
