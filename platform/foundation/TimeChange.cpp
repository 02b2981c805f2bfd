#include "platform/foundation/TimeChange.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

// The wall clock moved this much against the boot clock: it was set, not slewed.
constexpr double kClockSet = 1.0;
// A host's sleep is measured on a clock that stops while the machine sleeps: it looks this often.
constexpr double kLookEvery = 60.0;

struct Watch {
    Mutex mutex;
    bool seen GUARDED_BY(mutex) = false;
    double offset GUARDED_BY(mutex) = 0; // wall minus boot
    double dayStart GUARDED_BY(mutex) = 0;
    double dayEnd GUARDED_BY(mutex) = 0;
    std::string zone GUARDED_BY(mutex);
    std::vector<std::function<void()>> handlers GUARDED_BY(mutex);
    std::atomic<double> next{std::numeric_limits<double>::infinity()};
};

Watch& watch() {
    static auto* w = new Watch; // looked at until the process ends
    return *w;
}

// The local day holding `wall`: its first moment and the first moment of the next.
std::pair<double, double> localDay(double wall) {
    const auto t = static_cast<std::time_t>(std::floor(wall));
    std::tm day{};
    localtime_r(&t, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    std::tm next = day;
    next.tm_mday += 1;
    return {static_cast<double>(std::mktime(&day)), static_cast<double>(std::mktime(&next))};
}

} // namespace

void TimeChanges::addHandler(std::function<void()> handler) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto& w = watch();
    MutexLock lock(w.mutex);
    w.handlers.push_back(std::move(handler));
}

bool TimeChanges::look() {
    MENOLIA_ASSERT_MAIN_THREAD();
    const double wall = Clock::now().timeIntervalSince1970();
    const double boot = Clock::bootTime();
    const bool real = !Clock::isVirtual();
    const char* tz = std::getenv("TZ");
    const std::string zone = tz ? tz : "";
    auto& w = watch();
    bool changed = false;
    {
        MutexLock lock(w.mutex);
        changed = w.seen && (std::abs(wall - boot - w.offset) > kClockSet || wall < w.dayStart || wall >= w.dayEnd ||
                             zone != w.zone);
        if (!w.seen || changed) std::tie(w.dayStart, w.dayEnd) = localDay(wall);
        w.seen = true;
        w.offset = wall - boot;
        w.zone = zone;
        w.next = real ? boot + std::clamp(w.dayEnd - wall, 0.0, kLookEvery) : std::numeric_limits<double>::infinity();
    }
    if (changed) {
        RunLoop::main().post([] {
            std::vector<std::function<void()>> handlers;
            {
                MutexLock lock(watch().mutex);
                handlers = watch().handlers;
            }
            for (auto& handler : handlers) handler();
            NotificationCenter::defaultCenter().post(SignificantTimeChangeNotification);
        });
    }
    return changed;
}

double TimeChanges::nextLook() { return watch().next; }

} // namespace foundation
