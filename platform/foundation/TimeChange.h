#pragma once
#include <functional>

namespace foundation {

// "Now" moved otherwise than by time passing by: the local day turned, the wall clock was set
// (by hand or by the network) against the boot clock, or the time zone changed. Posted on the
// default centre from the main loop; whatever shows today's figures looks again.
inline constexpr const char* SignificantTimeChangeNotification = "SignificantTimeChangeNotification";

// Watches the clocks for such a change. The main loop looks at each of its turns, and a real
// host's loop turns at least by nextLook() (the next local midnight, and once a minute for a
// clock set or a wake from sleep, which the host's own sleep does not measure).
class TimeChanges {
public:
    // Main thread: what the platform's own services do first at each change (a service that
    // waits for a wall-clock time); kept for the life of the process.
    static void addHandler(std::function<void()> handler);
    // Main thread: looks at the clocks now. On a change the handlers run and the notification
    // is posted in a task of the main loop; answers whether there was one. The first look only
    // takes note.
    static bool look();
    // Any thread: the boot time by which the loop looks again; infinity on the virtual clock,
    // which moves only when a test or the runner moves it and turns the loop.
    static double nextLook();
};

} // namespace foundation
