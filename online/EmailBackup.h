#pragma once
// Moving the whole database file in and out: the e-mail backup's attachment and message, and
// the safe replacement of the live database by a file (restore from mail, hand-over import).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
    // told to keep it; a mail program saves one in shapes of its own, or a mailbox of several.
    // The backup is the one attachment of a message named "*.backup", in any type but text,
    // whatever its transfer encoding; its bytes must begin as a database's. A file of at most largestSavedMessage() bytes that holds such a message gives
    // the database of its newest one, written to the open file `into` a piece at a time.
    struct SavedMessage {
        enum class Outcome {
            Database,      // `into` holds the database
            NotAMessage,   // the file is no mail message
            NoBackup,      // sound messages that carry no backup
            BackupUnreadable, // a backup attachment that cannot be read whole or is no database,
                              // or two in one message
            WriteFailed,   // writing `into` failed, as `writeError` tells
        };
        Outcome outcome = Outcome::NotAMessage;
        std::optional<foundation::Date> sent; // the Date of the message whose backup it is
        std::size_t backups = 0;              // messages of the file that carry one
        std::optional<std::size_t> index;     // the place in the file of the message taken from
        std::error_code writeError;
    };
    // Messages at the places `passOver` names are never taken.
    static SavedMessage unpackSavedMessage(const std::filesystem::path& file, int into,
                                           const std::vector<std::size_t>& passOver = {});
    // The same, as whether `into` holds a database; `writeError` tells why writing failed
    // and `noBackupInside` is set for sound messages that carry no backup.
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
    BackupInMessageUnreadable, // a mail message whose backup attachment cannot be read whole or is
                               // no database; nothing changed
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

    // Of a saved message's backup that a restore refused: which it was, and the newest intact
    // backup the same file holds besides, if any.
    struct RefusedMailBackup {
        std::size_t backups = 0;               // backups the file holds; 0 for no mail file
        std::optional<foundation::Date> made;  // the refused one's message date
        bool othersRefused = false;            // every other backup of the file was refused too
        bool intactFound = false;
        std::optional<foundation::Date> intactMade;
        std::vector<std::size_t> passOverForIntact; // what restoreFromFile passes over to restore it
    };

    // Restore from a backup file opened from mail, or from a saved backup message: its newest
    // backup, passing over the messages at the places `passOver` names. A refusal (InvalidFile)
    // tells why in *cause (an MNDataRestoreRefusal); for a saved message, *refused tells which
    // backup it was and looks through the file for an intact older one.
    static MNFileTransferResult restoreFromFile(const std::filesystem::path& file, std::error_code* cause = nullptr,
                                                const std::vector<std::size_t>& passOver = {},
                                                RefusedMailBackup* refused = nullptr);

    // A quick read of a file offered for a restore, before the user is asked to overwrite the
    // data with it: none for a database of this system's (MNDataRestore::storeFileRefusal) or a
    // saved backup message that carries a database; otherwise what a restore would answer, with
    // its cause in *cause: an MNDataRestoreRefusal, or the write's error where the message could
    // not be unpacked to be read (no_space_on_device on a full device). The restore still checks
    // what it puts in place.
    static std::optional<MNFileTransferResult> refusalBeforeRestore(const std::filesystem::path& file,
                                                                    std::error_code* cause = nullptr);

    // What the person is asked before a restore from `file` overwrites the data: for a mail file,
    // also which of its backups is restored (by its message's date).
    static std::string restoreQuestion(const std::filesystem::path& file);
};
