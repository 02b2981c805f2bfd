#pragma once
// The headless runner's `watch` command, which plays the paired watch:
//   watch pair | unpair             a watch with the application installed is paired, or leaves
//   watch reachable yes|no          its application runs in front, or no longer
//   watch send 'JSON'               the watch sends a message and prints the reply, or "no reply"
//   watch context                   prints the last application context the phone left
// The host installs it beside its own commands.

#include <ostream>

#include "platform/ui/Script.h"

namespace watch {

ui::ScriptRunner::Handler runnerCommand(std::ostream& out);
const char* runnerCommandUsage();

} // namespace watch
