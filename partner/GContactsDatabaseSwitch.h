#pragma once
#include <functional>

// Moves the store between the main database and the partner's companion database after the
// sync flags change: the settings are written into the open database, the period caches
// cleared, `changeFlags` stores the new flags, and the file they name is opened, migrated and
// made ready as at launch. When that fails the flags go back, the previous file is opened
// again the same way and the "Error" alert says so; the answer is then false.
bool GContactsSwitchDatabase(const std::function<void()>& changeFlags);
