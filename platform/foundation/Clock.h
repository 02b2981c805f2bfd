#pragma once
#include "platform/foundation/Date.h"

namespace foundation {

// The one source of "now". The real host reads the system clocks; tests switch to a virtual
// clock whose wall time and boot time are set apart (a user may change the wall clock, the
// boot clock only moves forward).
class Clock {
public:
    static Date now();            // wall clock
    static double bootTime();     // seconds since boot (CLOCK_BOOTTIME), what timers run on

    static void useVirtual(Date wall, double boot = 1000.0);
    static void useReal();
    // The real clocks, with the wall clock set to `wall` now and running on from there (a
    // desktop window started at a given time). useReal() sets it back to the system's.
    static void useRealFrom(Date wall);
    static bool isVirtual();
    static void setWall(Date wall);   // virtual only
    static void setBoot(double boot); // virtual only
    // Moves wall and boot time together. Does not run the loop: see RunLoop::advance.
    static void advance(double seconds);
};

} // namespace foundation
