/*
 * Keeps the count of outside work in one atomic shared by the whole process.
 */
#include "platform/foundation/OutsideWork.h"

#include <atomic>

namespace foundation {

namespace {
std::atomic<int> inFlight{0};
}

void OutsideWork::begin() { ++inFlight; }

void OutsideWork::end() {
    int now = inFlight.load();
    // A failed exchange reloads now, so racing ends stop at 0.
    while (now > 0 && !inFlight.compare_exchange_weak(now, now - 1)) {
    }
}

int OutsideWork::count() { return inFlight.load(); }

void OutsideWork::reset() { inFlight = 0; }

} // namespace foundation
