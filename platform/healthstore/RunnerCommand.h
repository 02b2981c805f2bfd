#pragma once
// The headless runner's `healthstore` command, which steers the health-store stand-in:
//   healthstore available yes|no          whether the device keeps health data
//   healthstore authorize grant|deny|fail how the next authorisation requests are answered
//   healthstore add 'JSON' | FILE         one sample or a list (another app's unless "source" says)
//   healthstore list [TYPE]               the stored samples, one JSON object a line
//   healthstore hold yes|no               answers wait until released (or answer at once again)
//   healthstore release                   the oldest held answer goes out
// The host installs it beside its own commands.

#include <ostream>

#include "platform/ui/Script.h"

namespace healthstore {

ui::ScriptRunner::Handler runnerCommand(std::ostream& out);
const char* runnerCommandUsage();

} // namespace healthstore
