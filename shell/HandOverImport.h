#pragma once
#include "online/EmailBackup.h"

// The hand-over from the free edition: it puts its database file on a named persistent
// pasteboard and opens this application through "tovanimenolia".
class MNHandOverImport {
public:
    MNHandOverImport() = delete;

    static constexpr const char* PasteboardName = "com.menolia.lite.database-handover";
    static constexpr const char* PasteboardType = "DBUTI";
    static constexpr const char* Scheme = "tovanimenolia";

    // Takes the pasteboard's database in place of the live one. Nothing when the pasteboard
    // holds no items; InvalidFile (nothing changed, the pasteboard kept) when its data is empty
    // or no usable database; Failed when the replacement failed. The pasteboard is removed
    // only after a successful import.
    static MNFileTransferResult importFromPasteboard();
};
