#include "fertility/MNTtcService.h"

#include "model/SettingKeys.h"
#include "partner/MNApplicationConfiguration.h"
#include "partner/MNDataShareService.h"
#include "platform/foundation/UserDefaults.h"

namespace {

const char* lutealKey() {
    return MNApplicationConfiguration::isCompanionMode() ? CompanionTTCPredictUsingLutealKey : TTCPredictUsingLutealKey;
}

} // namespace

MNTtcService& MNTtcService::sharedService() {
    static MNTtcService service;
    return service;
}

bool MNTtcService::enabledTTCMode() const {
    const char* key = MNApplicationConfiguration::isCompanionMode() ? CompanionTTCModeKey : TTCModeKey;
    return foundation::UserDefaults::standard().boolForKey(key);
}

bool MNTtcService::ttcPredictPeriodsUsingLutealLengthEnabledSettingValue() const {
    return foundation::UserDefaults::standard().boolForKey(lutealKey());
}

bool MNTtcService::enabledTTCPredictPeriodsUsingLutealLength() const {
    return enabledTTCMode() && ttcPredictPeriodsUsingLutealLengthEnabledSettingValue();
}

void MNTtcService::setTTCPredictPeriodsUsingLutealLengthEnabled(bool enabled) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(lutealKey(), enabled);
    defaults.synchronize();
    MNDataShareService::sharedService().dataHasChanged();
}
