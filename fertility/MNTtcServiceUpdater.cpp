#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"

std::shared_ptr<MNTtcUpdater> MNTtcService::activeUpdater() const {
    std::lock_guard lock(updaterMutex_);
    return activeUpdater_;
}

void MNTtcService::setActiveUpdater(std::shared_ptr<MNTtcUpdater> updater) {
    std::lock_guard lock(updaterMutex_);
    activeUpdater_ = std::move(updater);
}
