/*
 * Keeps a list of callbacks and calls them in the order they were added. Both entry points assert
 * the main thread, which is why the list has no lock.
 */
#include "platform/foundation/WaitObservers.h"

#include <utility>
#include <vector>

#include "platform/foundation/MainThread.h"

namespace foundation {
namespace {

std::vector<std::function<void(double)>>& waitObservers() {
    // Never deleted, so it outlives static destructors.
    static auto* observers = new std::vector<std::function<void(double)>>();
    return *observers;
}

} // namespace

void addWaitObserver(std::function<void(double seconds)> observer) {
    MENOLIA_ASSERT_MAIN_THREAD();
    waitObservers().push_back(std::move(observer));
}

void tellWaitObservers(double seconds) {
    MENOLIA_ASSERT_MAIN_THREAD();
    for (auto& observer : waitObservers()) observer(seconds);
}

} // namespace foundation
