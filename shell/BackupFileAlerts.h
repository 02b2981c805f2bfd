#pragma once
// What a restore from a backup file says, the same at every door that takes such a file: the
// launch stage and the running application.

#include <optional>
#include <string>
#include <system_error>

#include "online/EmailBackup.h"

namespace backupfile {

// Why the store's own data cannot be shown: a newer build wrote it.
std::string newerStoreText();

// What a failed restore says of its cause: the data was in use, the file could not be put in
// place or opened; the person's data is unchanged in each.
std::string failureText(const std::error_code& cause);

// Read before the user is asked to overwrite the data with the file behind `url`: the answer
// when it must not be offered (the store is of a newer version, or the file is no backup).
std::optional<MNFileTransferResult> refusalBeforeAsking(const std::string& url);

// The alert of a restore's outcome, with the cause of a failed write when known.
void showOutcome(MNFileTransferResult result, const std::error_code& cause = {});

} // namespace backupfile
