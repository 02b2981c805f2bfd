#pragma once
// Moving the whole database file in and out: the e-mail backup's attachment and message, and
// the safe replacement of the live database by a file (restore from mail, hand-over import).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/foundation/Date.h"

// Posted with no object and no user info after a backup file opened while the application runs
// replaced the data.
inline constexpr const char* RestoreDoneNotification = "RestoreDoneNotification";

// Posted with no object and no user info when an e-mail backup's hand-over to the desktop's mail
// program starts or ends (MNEmailBackup::waitingForMailProgram() tells which) and when
// lastBackupDateKey is stamped, so that a screen showing them follows at once.
inline constexpr const char* EmailBackupChangedNotification = "EmailBackupChangedNotification";

// User-default keys of the e-mail backup and the restores.
inline constexpr const char* lastBackupDateKey = "lastBackupDateKey";
inline constexpr const char* backupEmailKey = "backupEmailKey";
inline constexpr const char* nextBackupDateKey = "nextBackupDateKey";
inline constexpr const char* migratedToDBKey1 = "migratedToDBKey1";

class MNEmailBackup {
public:
    MNEmailBackup() = delete;

    // The backup type the program installs (data/com.menolia.app.mime.xml): a mail program
    // saves the attachment as a file the desktop opens with the program.
    static constexpr const char* AttachmentMIMEType = "application/x-menolia-backup";

    // The date as the backup names it: "MM-dd-yyyy", local time.
    static std::string dateText(foundation::Date date);
    // "menolia_<date>.backup".
    static std::string attachmentFileName(foundation::Date date);
    // "Menolia Backup (<date>)".
    static std::string subject(foundation::Date date);
    static std::string body();

    // Whether a backup message waits for the desktop's mail program to take it (main thread).
    static bool waitingForMailProgram();
    static void setWaitingForMailProgram(bool waiting);
    // Records now as the time of the last backup sent, and says so.
    static void stampLastBackup();

    // The file behind a URL the platform opened: a file: URL of a readable regular file; none
    // for anything else.
    static std::optional<std::filesystem::path> backupFilePathFromURL(const std::string& url);

    // On the desktop a backup no mail program took stays a saved message (.eml), and the user is
    // told to keep it; a mail program saves one in shapes of its own. When the file is such a
    // message (one attachment of our type and a ".backup" name, wherever it sits among the
    // message's parts, that decodes to something) of at most largestSavedMessage() bytes, writes
    // the database it carries to the open file `into`, decoded a piece at a time, and answers
    // true. False otherwise, with `writeError` telling why writing failed (clear when the file is
    // no such message) and `noBackupInside` set for a sound message that carries no backup;
    // what was written to `into` is then the caller's to throw away.
    static bool databaseInSavedMessage(const std::filesystem::path& file, int into,
                                       std::error_code* writeError = nullptr, bool* noBackupInside = nullptr);

    // The one limit of a backup message, for the writer and the reader alike.
    static std::uintmax_t largestSavedMessage();
    // Tests: another limit; 0 puts the program's back.
    static void setLargestSavedMessageForTesting(std::uintmax_t bytes);
    // Whether the backup message of a database of `bytes` bytes stays within the limit, so that
    // the restore reads what the backup writes. Asked before the message is written.
    static bool messageFits(std::uintmax_t databaseBytes);
};

enum class MNFileTransferResult {
    Done,
    Nothing,     // nothing to take over (an empty hand-over pasteboard)
    InvalidFile, // not a database this system can use; nothing changed
    Failed,      // the replacement failed; the previous data is open again
    StoreIsNewer, // the store's own file is of a newer version than this build knows; it stays
    NoBackupInMessage, // a mail message that carries no backup attachment; nothing changed
};

class MNDatabaseFileTransfer {
public:
    MNDatabaseFileTransfer() = delete;

    // Puts the database at `file` in the place of the live one and opens, migrates and readies
    // the store on it. A file that is no sound database of this system's own making (see
    // MNDataRestore::replaceDBFromPath) is InvalidFile, with the store and flags untouched. The sync flags are switched off and migratedToDBKey1 set (with
    // IsImportingFromLiteKey for a hand-over) so that the reopen opens the replaced file. On
    // any failure the previous file and flags come back and the store is open on them again,
    // with the cause of a failed write in *cause when known (no_space_on_device for a full
    // device). A store file this build refused as newer is never replaced (StoreIsNewer).
    static MNFileTransferResult replaceLiveDatabase(const std::filesystem::path& file, bool handOver,
                                                    std::error_code* cause = nullptr);

    // Restore from a backup file opened from mail, or from a saved backup message.
    static MNFileTransferResult restoreFromFile(const std::filesystem::path& file, std::error_code* cause = nullptr);

    // A quick read of a file offered for a restore, before the user is asked to overwrite the
    // data with it: a database of this system's (MNDataRestore::looksLikeStoreFile) or a saved
    // backup message that carries a database. The restore still checks what it puts in place.
    // `messageWithoutBackup` is set for a mail message that carries none.
    static bool looksLikeBackupFile(const std::filesystem::path& file, bool* messageWithoutBackup = nullptr);
};
