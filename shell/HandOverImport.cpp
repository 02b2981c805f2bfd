/*
 * Takes a database from a named pasteboard, writes it to a temporary file and has
 * MNDatabaseFileTransfer replace the live database with it.
 */
#include "shell/HandOverImport.h"

#include <system_error>

#include "model/MNDataStore.h"
#include "platform/foundation/Folders.h"
#include "platform/pasteboard/Pasteboard.h"

namespace fs = std::filesystem;

MNFileTransferResult MNHandOverImport::importFromPasteboard() {
    auto board = pasteboard::Pasteboard::withName(PasteboardName, true);
    if (!board || board->numberOfItems() == 0) return MNFileTransferResult::Nothing;
    auto data = board->dataForType(PasteboardType);
    if (!data || data->empty()) return MNFileTransferResult::InvalidFile;

    // Written beside the live file, so that the replacement stays on one file system.
    fs::path incoming = foundation::Folders::documents() / (MNDataStore::currentDBFileName() + ".handover");
    std::error_code ec;
    if (!foundation::writeFileAtomically(incoming, *data)) {
        // Cleans up whatever a failed write may have left; with the error code given, a missing
        // file raises no exception.
        fs::remove(incoming, ec);
        return MNFileTransferResult::Failed;
    }
    MNFileTransferResult result = MNDatabaseFileTransfer::replaceLiveDatabase(incoming, true);
    fs::remove(incoming, ec);
    // The pasteboard is removed only after success, so a failed import can be tried again.
    if (result == MNFileTransferResult::Done) pasteboard::Pasteboard::remove(PasteboardName);
    return result;
}
