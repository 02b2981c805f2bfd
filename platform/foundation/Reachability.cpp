/*
 * Holds the network status and the route flags as process-wide values. Setting a different status
 * while the notifier runs queues a task on the main loop that posts the change. A read of the
 * flags answers with those set by hand, or else derives them from the status.
 */
#include "platform/foundation/Reachability.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {
std::atomic<Reachability::Status> status{Reachability::Status::ViaWiFi};
std::atomic<bool> notifying{false};

foundation::Mutex flagsMutex;
bool flagsSet GUARDED_BY(flagsMutex) = false;
std::optional<std::uint32_t> setFlagsValue GUARDED_BY(flagsMutex);
} // namespace

Reachability::Status Reachability::internetStatus() { return status; }
void Reachability::setInternetStatus(Status s) {
    // The exchange hands back the value it replaced, so of two racing calls with the same new
    // status only one posts.
    const Status previous = status.exchange(s);
    if (previous == s || !notifying) return;
    dispatchMain([s] {
        // A notifier stopped in between reports nothing more.
        if (!notifying) return;
        NotificationCenter::defaultCenter().post(ReachabilityChangedNotification,
                                                 {{"status", static_cast<int>(s)}});
    });
}

void Reachability::startNotifier() { notifying = true; }
void Reachability::stopNotifier() { notifying = false; }
bool Reachability::notifierRunning() { return notifying; }

std::optional<std::uint32_t> ReachabilityFlags::read() {
    {
        foundation::MutexLock lock(flagsMutex);
        // flagsSet tells a failed read that was asked for (none, returned as it is) from flags not
        // set.
        if (flagsSet) return setFlagsValue;
    }
    // ViaWWAN gives Reachable alone, 2, without IsWWAN.
    return Reachability::internetStatus() == Reachability::Status::NotReachable ? 0u : Reachable;
}

void ReachabilityFlags::setFlags(std::optional<std::uint32_t> flags) {
    foundation::MutexLock lock(flagsMutex);
    flagsSet = true;
    setFlagsValue = flags;
}

void ReachabilityFlags::reset() {
    foundation::MutexLock lock(flagsMutex);
    flagsSet = false;
    setFlagsValue.reset();
}

} // namespace foundation
