#include "health/MNWatchAppConnection.h"

#include <mutex>

namespace {

std::mutex standInMutex;
std::shared_ptr<MNWatchAppConnection> standIn;

} // namespace

MNWatchAppConnection& MNWatchAppConnection::sharedConnection() {
    {
        std::lock_guard lock(standInMutex);
        if (standIn) return *standIn;
    }
    struct Shared : MNWatchAppConnection {};
    static Shared shared;
    return shared;
}

void MNWatchAppConnection::setSharedConnectionForTesting(std::shared_ptr<MNWatchAppConnection> connection) {
    std::lock_guard lock(standInMutex);
    standIn = std::move(connection);
}

void MNWatchAppConnection::sendCountdownUpdate() {
    // No watch session exists before the session stand-in arrives, so no watch is paired and
    // there is nobody to send to.
}

void MNWatchAppConnection::activate() {
    // This device has no watch sessions: there is nothing to activate.
}
