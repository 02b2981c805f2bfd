#pragma once
// What work of an earlier run that was cut short (a kill, a crash, the power) left in the data
// folder: copies of the store, downloaded documents, half-written files. Whole copies of the
// records among them would keep what the person deleted since, so they go at the next start.
#include <filesystem>

// The scratch copy of the store that an e-mail backup attaches; a new name each time, so that two
// backups never share one.
std::filesystem::path EmailBackupCopyPath();

// Removes, from the data folder that Folders names, the files this program names for work in
// progress and nothing else. Only for the process that holds the folder's lock: another running
// instance's work in progress would go too.
void ClearWhatInterruptedWorkLeft();
