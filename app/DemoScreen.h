#pragma once
#include <nlohmann/json_fwd.hpp>

namespace host {

// Starts the built-in demonstration, on which the runner's own commands are tried: a
// navigation controller over a grouped table with a switch row, a row that opens an alert, rows
// that open a screen of fields (a segmented control, a long-press label), a screen of pickers
// and the older day-note tab over today's note, and fruit rows deleted by a swipe.
void LaunchDemonstration(const nlohmann::json& launchOptions);

} // namespace host
