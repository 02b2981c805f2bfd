/*
 * Answers requests for the time from one shared state, either the system clocks or stored numbers
 * that move only when told to. Each Clock method holds the mutex for its whole read or change, so
 * a switch of mode is never seen half done. Call useVirtual() before setWall(), setBoot() or
 * advance(): it overwrites whatever they stored earlier.
 */
#include "platform/foundation/Clock.h"

#include <ctime>
#include <mutex>

#include "platform/foundation/Mutex.h"

namespace foundation {
namespace {

struct ClockState {
    Mutex mutex;
    bool virtualClock GUARDED_BY(mutex) = false;
    double wall GUARDED_BY(mutex) = 0;
    double boot GUARDED_BY(mutex) = 0;
    double wallOffset GUARDED_BY(mutex) = 0; // real clock only
};

ClockState& state() {
    // Built on first use, so static initialisers elsewhere can ask for the time too.
    static ClockState s;
    return s;
}

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

Date Date::now() { return Clock::now(); }

double Date::timeIntervalSinceNow() const { return timeIntervalSince(Clock::now()); }

Date Clock::now() {
    auto& s = state();
    MutexLock lock(s.mutex);
    return s.virtualClock ? Date(s.wall) : Date(readClock(CLOCK_REALTIME) + s.wallOffset);
}

double Clock::bootTime() {
    auto& s = state();
    MutexLock lock(s.mutex);
    // The wall offset is left out: useRealFrom() must not shift what timers run on.
    return s.virtualClock ? s.boot : readClock(CLOCK_BOOTTIME);
}

void Clock::useVirtual(Date wall, double boot) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.virtualClock = true;
    s.wall = wall.timeIntervalSince1970();
    s.boot = boot;
}

void Clock::useReal() {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.virtualClock = false;
    s.wallOffset = 0;
}

void Clock::useRealFrom(Date wall) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.virtualClock = false;
    // Keeping the difference lets the clock run on: with the system at 1000 and `wall` at 1600 the
    // offset is 600, and five seconds later now() gives 1605.
    s.wallOffset = wall.timeIntervalSince1970() - readClock(CLOCK_REALTIME);
}

bool Clock::isVirtual() {
    auto& s = state();
    MutexLock lock(s.mutex);
    return s.virtualClock;
}

void Clock::setWall(Date wall) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.wall = wall.timeIntervalSince1970();
}

void Clock::setBoot(double boot) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.boot = boot;
}

void Clock::advance(double seconds) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.wall += seconds;
    s.boot += seconds;
}

} // namespace foundation
