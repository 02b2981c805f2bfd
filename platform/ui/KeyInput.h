#pragma once
// The keys of a desktop keyboard that move and choose, sent where a person means them.

#include "platform/foundation/MainThread.h"
#include "platform/ui/Keyboard.h"

namespace ui {

// Whether the application's screen is out of the person's sight (in the background): nothing
// typed then reaches it, neither keys nor text.
bool screenHidden();

// Sends a key: to the alert on top (Return presses its default button, Escape its cancel
// button; other keys go on to a field of it being edited), else the text being edited, which
// keeps them all (its caret and selection; Return is the return key, Escape puts the keyboard
// away), else the control last touched or one it lies in, else the frontmost picker on screen.
// Answers whether something took it. Main thread only.
bool sendKey(const KeyStroke& key) REQUIRES(foundation::mainThread);

// Tab (Shift+Tab: `backwards`): the next (previous) field of the screen in reading order, or of
// the alert on top, starts being edited, after the last one the first. Answers whether one did.
// Main thread only.
bool moveToNextField(bool backwards) REQUIRES(foundation::mainThread);

// A character typed while no text is edited, for a keypad on screen (buttons beside one labelled
// "Delete": a number pad, the passcode's digits): the frontmost key showing it is tapped where
// it is shown, as BackSpace and Delete tap the "Delete" key; a point and a comma both tap the
// decimal key. Answers whether one was. Main thread only.
bool typeOnKeypad(const std::string& character) REQUIRES(foundation::mainThread);

} // namespace ui
