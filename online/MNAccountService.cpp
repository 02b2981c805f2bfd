#include "online/MNAccountService.h"

#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"

MNAccountService& MNAccountService::sharedService() {
    static MNAccountService service;
    return service;
}

MNAccountService::MNAccountService() {
    auto& defaults = foundation::UserDefaults::standard();
    if (!defaults.hasStoredValue(lastAccountStatusKey)) defaults.setInteger(lastAccountStatusKey, MNAccountStatusNotStarted);
}

std::uint64_t MNAccountService::lastAccountStatus() const {
    std::lock_guard lock(mutex_);
    const auto& defaults = foundation::UserDefaults::standard();
    // The defaults may have been emptied since creation (tests, a reset); absent reads 7.
    if (!defaults.objectForKey(lastAccountStatusKey).is_number()) return MNAccountStatusNotStarted;
    const long status = defaults.integerForKey(lastAccountStatusKey);
    return status < 0 ? MNAccountStatusNotStarted : static_cast<std::uint64_t>(status);
}

void MNAccountService::setLastAccountStatus(std::uint64_t status) {
    std::lock_guard lock(mutex_);
    foundation::UserDefaults::standard().setInteger(lastAccountStatusKey, static_cast<long>(status));
}

std::uint64_t MNAccountService::accountStatus() const {
    std::lock_guard lock(mutex_);
    return accountStatus_;
}

std::optional<MNUserInfo> MNAccountService::currentUserInfo() const {
    std::lock_guard lock(mutex_);
    return currentUserInfo_;
}
