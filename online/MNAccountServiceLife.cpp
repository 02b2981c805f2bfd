#include "online/MNAccountService.h"

#include "model/Environment.h"
#include "platform/notifications/Center.h"

void MNAccountService::start() {
    std::lock_guard lock(mutex_);
    started_ = true;
}

void MNAccountService::stop() {
    std::lock_guard lock(mutex_);
    started_ = false;
    accountStatus_ = MNAccountStatusNotStarted;
}

bool MNAccountService::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void MNAccountService::setDeviceToken(std::vector<std::uint8_t> token) {
    std::lock_guard lock(mutex_);
    deviceToken_ = std::move(token);
}

std::vector<std::uint8_t> MNAccountService::deviceToken() const {
    std::lock_guard lock(mutex_);
    return deviceToken_;
}

void MNAccountService::registerRemoteDevice() {
    if (!IsEnglishLocale()) return;
    auto& center = notifications::Center::shared();
    if (center.currentSettings().types == notifications::kTypeNone) {
        center.registerSettings({notifications::kTypeAlert | notifications::kTypeBadge | notifications::kTypeSound});
    }
}
