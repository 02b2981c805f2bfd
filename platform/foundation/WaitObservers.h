#pragma once
// The runner's waits, told to what keeps time of its own (a page's timers run in the engine's
// process on the real clock) so that it is given the time waited, as a person's wait gives it.

#include <functional>

namespace foundation {

// Main thread only. Observers live as long as the process.
void addWaitObserver(std::function<void(double seconds)> observer);
// A wait of `seconds` begins (ui::Driver::wait).
void tellWaitObservers(double seconds);

} // namespace foundation
