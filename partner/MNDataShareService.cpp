#include "partner/MNDataShareService.h"

#include <mutex>

#include "model/SettingKeys.h"
#include "partner/MNApplicationConfiguration.h"
#include "platform/foundation/UserDefaults.h"

// ---- Stand-in for tests ----
namespace {
std::mutex standInMutex;
std::shared_ptr<MNDataShareService> standIn;
} // namespace

void MNDataShareService::setSharedServiceForTesting(std::shared_ptr<MNDataShareService> service) {
    std::lock_guard lock(standInMutex);
    standIn = std::move(service);
}

MNDataShareService& MNDataShareService::sharedService() {
    {
        std::lock_guard lock(standInMutex);
        if (standIn) return *standIn;
    }
    struct Shared : MNDataShareService {};
    static Shared service;
    return service;
}

void MNDataShareService::dataHasChanged() {
    if (!MNApplicationConfiguration::isDataSharingToPartner()) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(uploadDataRequestCountKey, defaults.integerForKey(uploadDataRequestCountKey) + 1);
    defaults.synchronize();
}

bool MNDataShareService::hasEverRestoredSharedData() const {
    return foundation::UserDefaults::standard().optionalStringForKey(lastSharedDataRestoredNameKey).has_value();
}
