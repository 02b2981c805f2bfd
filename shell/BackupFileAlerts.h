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

// Read before the user is asked to overwrite the data with the file behind `url`: the answer and
// its cause when it must not be offered (the store is of a newer version, the file is no backup,
// or it could not be read to tell).
struct Refusal {
    MNFileTransferResult result;
    std::error_code cause;
};
std::optional<Refusal> refusalBeforeAsking(const std::string& url);

// What a refused file says of the cause (an MNDataRestoreRefusal): the file, or the backup of a
// mail file (`inMail`).
std::string refusalText(const std::error_code& cause, bool inMail = false);

// The alert of a restore's outcome, with the cause of a failure or a refusal when known. Of a mail
// file at `url` whose backup was refused it says which one, and offers the intact older backup the
// file holds, restored as the running application restores a file.
void showOutcome(MNFileTransferResult result, const std::error_code& cause = {}, const std::string& url = {},
                 const MNDatabaseFileTransfer::RefusedMailBackup& refused = {});

} // namespace backupfile
