#include "platform/foundation/Reachability.h"

#include <atomic>
#include <mutex>

namespace foundation {
namespace {
std::atomic<Reachability::Status> status{Reachability::Status::ViaWiFi};

std::mutex flagsMutex;
bool flagsSet = false;
std::optional<std::uint32_t> setFlagsValue;
} // namespace

Reachability::Status Reachability::internetStatus() { return status; }
void Reachability::setInternetStatus(Status s) { status = s; }

std::optional<std::uint32_t> ReachabilityFlags::read() {
    {
        std::lock_guard lock(flagsMutex);
        if (flagsSet) return setFlagsValue;
    }
    return Reachability::internetStatus() == Reachability::Status::NotReachable ? 0u : Reachable;
}

void ReachabilityFlags::setFlags(std::optional<std::uint32_t> flags) {
    std::lock_guard lock(flagsMutex);
    flagsSet = true;
    setFlagsValue = flags;
}

void ReachabilityFlags::reset() {
    std::lock_guard lock(flagsMutex);
    flagsSet = false;
    setFlagsValue.reset();
}

} // namespace foundation
