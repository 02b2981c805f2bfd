#pragma once
#include <functional>
#include <ostream>

#include <nlohmann/json_fwd.hpp>

#include "app/Host.h"

namespace host {

// What `launch` runs: the application's start (its delegate, window and first screen) with the
// launch options the command gave (a URL, a push message's payload or a quick action, under the
// keys of ui::Application). The program registers it before running; the runner knows nothing
// of what it starts.
using ApplicationStart = std::function<void(const nlohmann::json& launchOptions)>;
void setApplicationStart(ApplicationStart start);

// Runs the headless runner's commands (from --script, -e or, line by line, standard input) and
// returns the program's exit status: 0, or 1 after a failed command, 2 for a script that
// cannot be read.
int runHeadless(const Options& options, std::ostream& out, std::ostream& err);

} // namespace host
