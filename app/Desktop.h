#pragma once
#include <functional>
#include <ostream>

#include "app/Host.h"

namespace host {

enum class HandOver { Start, Done, DoneWithout, NoDisplay };
// Opens the display (saying so on `err` where it cannot: NoDisplay) and registers the window's
// application, one to a data folder, on the session bus. Where a window on the same data
// folder runs already it is brought to the front and opens this start's backup file: Done, this
// start has nothing more to do; DoneWithout when options that hold only at a start could not be
// applied there (said on `err`).
HandOver handOverToRunningWindow(const Options& options, std::ostream& err);

// Opens the desktop window: the phone's screen at the screen's scale, drawn as the snapshots
// draw it, with the mouse as a finger and the keyboard as the virtual one. `start` starts the
// application once the window exists; the platform's run loop runs on the real clock inside
// the toolkit's loop. Keys (and the menu on the right button): Ctrl+B background and back,
// Ctrl+O open a backup file, Ctrl+P a push message, Ctrl+D print what the screen shows (so does
// SIGUSR2; the script engine keeps SIGUSR1 for its collector), Ctrl+Q or closing the window
// ends the application as the phone would terminate it. `afterFrame` runs on the loop after a
// frame is drawn, frame after frame until it answers that its work is done: work that would
// hold up the launch but should be done before the user needs it.
// Answers the program's exit status (2 without a display).
// The keyring is asked first, with the window up (the application reads its secrets as it
// launches): a keyring that asks the person for a password, or does not answer, leaves the
// window saying so, and Ctrl+Q, closing it and SIGTERM still end the program. A backup file in
// the options opens once the application has started, as Ctrl+O opens one.
int runDesktop(const Options& options, const std::function<void()>& start, std::function<bool()> afterFrame,
               std::ostream& out, std::ostream& err);

// Where the program cannot start (its data folder cannot be written, say): a window that says
// why, open until closed; the status to end with (2).
int showStartProblem(const std::string& problem);

} // namespace host
