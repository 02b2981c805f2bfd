#include "partner/MNDataShareService.h"

#include "model/SettingKeys.h"
#include "partner/MNApplicationConfiguration.h"
#include "platform/foundation/UserDefaults.h"

MNDataShareService& MNDataShareService::sharedService() {
    static MNDataShareService service;
    return service;
}

void MNDataShareService::dataHasChanged() {
    if (!MNApplicationConfiguration::isDataSharingToPartner()) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(uploadDataRequestCountKey, defaults.integerForKey(uploadDataRequestCountKey) + 1);
    defaults.synchronize();
}
