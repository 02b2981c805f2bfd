/*
 * Hands the updater in and out under one mutex, giving each caller shared ownership of what it
 * reads.
 */
#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"

std::shared_ptr<MNTtcUpdater> MNTtcService::activeUpdater() const {
    foundation::MutexLock lock(updaterMutex_);
    return activeUpdater_;
}

void MNTtcService::setActiveUpdater(std::shared_ptr<MNTtcUpdater> updater) {
    foundation::MutexLock lock(updaterMutex_);
    activeUpdater_ = std::move(updater);
}
