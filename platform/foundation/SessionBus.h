#pragma once

namespace foundation {

// Without a session bus (no address given, none in the runtime folder) and with nothing that
// could start one (no dbus-launch), each library that looks for the bus (the toolkit, the page
// engine, its page processes) would try to start one by running dbus-launch and wait for it,
// on its caller's thread, every time it looks. This names the bus as one that fails at once,
// for this process and those it starts. Call before any thread reads the environment.
void settleMissingSessionBus();

} // namespace foundation
