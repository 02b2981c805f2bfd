#pragma once

namespace host {

// Starts the built-in demonstration: a navigation controller over a grouped table with a
// switch row, a row that opens an alert and a row that opens a second screen. It stands in
// for the application's start until the launch stage exists.
void LaunchDemonstration();

} // namespace host
