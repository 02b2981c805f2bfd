#pragma once
// Replacing the whole local store by the content of a backup document.

#include <filesystem>
#include <optional>
#include <system_error>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/MainThread.h"

// Errors of restoring a backup document: code 1 the document is invalid, 2 it is missing, 3 the
// device has no space left for it.
inline constexpr const char* RestoreErrorDomain = "RestoreErrorDomain";

enum MNDataRestoreResult : unsigned {
    MNDataRestoreResultRestored = 0,
    MNDataRestoreResultRefused = 1, // refused, unusable, or the replacement failed: the old data stays
    MNDataRestoreResultNoFile = 2,
    MNDataRestoreResultNoSpace = 3, // a write found the device full: the old data stays, the document was sound
    MNDataRestoreResultFailed = 4,  // the document was sound, putting it in place failed: the old data stays
};

// Why a replacement that was not refused failed, where no system call's error says it.
enum class MNDataRestoreFailure {
    StoreInUse = 1,      // something still held the store's file open
    NotOpened = 2,       // the file put in place could not be opened and brought up to date
};
const std::error_category& MNDataRestoreFailureCategory();
std::error_code make_error_code(MNDataRestoreFailure failure);
template <>
struct std::is_error_code_enum<MNDataRestoreFailure> : std::true_type {};

// Why a file offered to take the store's place was refused.
enum class MNDataRestoreRefusal {
    NotADatabase = 1, // SQLite reads no database in it
    NotOurs = 2,      // a database of another kind, or of ours holding what this program never makes
    NewerVersion = 3, // of a version newer than this build knows
    Damaged = 4,      // ours, with pages that cannot be read
};
const std::error_category& MNDataRestoreRefusalCategory();
std::error_code make_error_code(MNDataRestoreRefusal refusal);
template <>
struct std::is_error_code_enum<MNDataRestoreRefusal> : std::true_type {};

class MNDataRestore {
public:
    MNDataRestore() = delete;

    // Decodes the document (options as for MNDataCodec's decoder), puts the result in place of
    // the live database and reopens the store on it. Answers 0 when restored, 3 when a write
    // found the device full, 1 when the document was refused, 4 when putting the sound result
    // in place failed (the previous data is then open and unchanged in all three), 2 when there
    // is no file at the path. The document file is deleted unless the answer is 2.
    // Settings that a partner copy carries for this installation take effect only on 0.
    // The document is decoded straight into a file beside the store's, which is checked and put
    // in place as replaceDBFromPath does with its copy.
    // Runs on the main thread, which owns the store; one restore runs at a time.
    static unsigned restoreXMLDataAtPath(const std::filesystem::path& path, const nlohmann::json& options)
        REQUIRES(foundation::mainThread);

    // Puts the database file at `path` in the place of the store's file and opens, migrates and
    // updates the store on it. The file is first copied beside the store's, and that copy, which
    // is what goes in place, is checked whole (MNDataStore::checkReplacementFile): a file that is
    // not sound or holds what this program never creates is Refused with the store left open
    // and untouched, and *error tells why (an MNDataRestoreRefusal). The previous file is kept aside until the new one is open; on any failure
    // it is put back and opened again (Failed), with the cause in *error when given: a failed
    // write's (no_space_on_device for a full device) or an MNDataRestoreFailure. A file SQLite left in write-ahead mode goes
    // in with the store's rollback journal. A store file this build refused as newer
    // (storeFileIsNewer) is never replaced (StoreIsNewer). The file kept from an earlier
    // replacement goes only once this one went through, so that it can itself be restored.
    enum class ReplaceResult { Replaced, Refused, Failed, StoreIsNewer };
    static ReplaceResult replaceDBFromPath(const std::filesystem::path& path, std::error_code* error = nullptr);

    // Whether the store's own file is one of a newer version than this build knows, which the
    // store refused to open: it stays as it is, whatever is offered to replace it.
    static bool storeFileIsNewer();

    // A quick read of a file offered as a database, before anyone is asked to put it in place:
    // SQLite's header and, where opening it leaves nothing beside it (a rollback journal), the
    // store's tables at a version this build knows. What is put in place is still checked whole.
    static bool looksLikeStoreFile(const std::filesystem::path& path);
    // The same read, as why the file is refused (an MNDataRestoreRefusal); none when it passes.
    static std::error_code storeFileRefusal(const std::filesystem::path& path);
    // The whole check a replacement makes (MNDataStore::checkReplacementFile), as why the file
    // is refused; none when it may take the store's place. Opens it read-only.
    static std::error_code replacementRefusal(const std::filesystem::path& path);
    // The same check made as replaceDBFromPath makes it, on its own copy beside the store's file
    // (which the next start clears should the process die), with the store left as it is: an
    // MNDataRestoreRefusal, a failed copy's error, or none when the file would be taken.
    static std::error_code replacementRefusalOfCopy(const std::filesystem::path& path);

    // Tests: the steps of a replacement, and making one of them fail. CopyRestoredFile is the
    // making of the file beside the store's: the copy, or a restore's decoding.
    enum class ReplaceStep { CopyRestoredFile, CloseLiveDB, KeepLiveFile, MoveIntoPlace, Reopen };
    static void failAtStepForTesting(std::optional<ReplaceStep> step);
    // Tests: a replacement that stops dead at a point, as a killed process would (nothing undone,
    // nothing reopened), optionally on a file system without hard links.
    enum class ReplaceCut { AfterKeepingLiveFile, AfterKeepingSideFiles, AfterCopyingNewFile, AfterMovingIntoPlace };
    static void cutShortForTesting(std::optional<ReplaceCut> at, bool withoutHardLinks = false);
};
