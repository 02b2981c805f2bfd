#include "online/EmailBackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/Message.h"
#include "platform/web/WebView.h"

namespace fs = std::filesystem;
using foundation::Localized;

std::string MNEmailBackup::dateText(foundation::Date date) {
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string MNEmailBackup::attachmentFileName(foundation::Date date) { return "menolia_" + dateText(date) + ".backup"; }

std::string MNEmailBackup::subject(foundation::Date date) {
    return Localized("Menolia Backup") + " (" + dateText(date) + ")";
}

std::string MNEmailBackup::body() {
    return Localized("Attached is your Menolia backup file. It is only readable within the Menolia app.") + "\n\n" +
           Localized("If you need to restore your data onto your device:") + "\n" +
           Localized("1. find this backup email on your device and tap the backup file image (must have iOS 4.0+)") +
           "\n" + Localized("or") + "\n" + Localized("1. download this file to your desktop") + "\n" +
           Localized("2. go to Menolia/Settings/Backup & Restore/Restore and follow the instructions.");
}

std::optional<fs::path> MNEmailBackup::backupFilePathFromURL(const std::string& url) {
    auto path = web::pathFromFileURL(url);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*path, ec) || ::access(path->c_str(), R_OK) != 0) return std::nullopt;
    return path;
}

// ---- Replacing the live database ----------------------------------------------------------------

namespace {

// The stored values of the flags a transfer changes, to put back after a failure.
struct SavedFlags {
    nlohmann::json sync, pushPull, migrated, importing;

    static SavedFlags read() {
        auto& d = foundation::UserDefaults::standard();
        auto stored = [&](const char* key) { return d.hasStoredValue(key) ? d.objectForKey(key) : nlohmann::json(); };
        return {stored(SyncOptionKey), stored(CompanionPushPullKey), stored(migratedToDBKey1),
                stored(IsImportingFromLiteKey)};
    }

    void write() const {
        auto& d = foundation::UserDefaults::standard();
        d.setObject(SyncOptionKey, sync);
        d.setObject(CompanionPushPullKey, pushPull);
        d.setObject(migratedToDBKey1, migrated);
        d.setObject(IsImportingFromLiteKey, importing);
        d.synchronize();
    }
};

} // namespace

MNFileTransferResult MNDatabaseFileTransfer::replaceLiveDatabase(const fs::path& file, bool handOver,
                                                                 std::error_code* cause) {
    if (cause) cause->clear();
    // Before any flag changes: the store's data stays as it is, flags included.
    if (MNDataRestore::storeFileIsNewer()) return MNFileTransferResult::StoreIsNewer;
    const SavedFlags saved = SavedFlags::read();
    auto& d = foundation::UserDefaults::standard();
    d.setBool(SyncOptionKey, false);
    d.setBool(CompanionPushPullKey, false);
    d.setBool(migratedToDBKey1, true);
    if (handOver) d.setBool(IsImportingFromLiteKey, true);

    const MNDataRestore::ReplaceResult replaced = MNDataRestore::replaceDBFromPath(file, cause);
    if (replaced == MNDataRestore::ReplaceResult::Replaced) {
        d.synchronize();
        return MNFileTransferResult::Done;
    }
    if (replaced == MNDataRestore::ReplaceResult::StoreIsNewer) {
        saved.write();
        return MNFileTransferResult::StoreIsNewer;
    }
    // A refused file never got near the store, which is still open as it was.
    if (replaced == MNDataRestore::ReplaceResult::Refused) {
        saved.write();
        return MNFileTransferResult::InvalidFile;
    }

    // The store is open again on the previous file of the replaced name; with the flags back,
    // the companion file may be the one to show.
    saved.write();
    MNDataStore& store = MNDataStore::defaultStore();
    if (fs::path(store.currentDBPath()).filename() != MNDataStore::currentDBFileName()) {
        if (store.useAccount(0, false) && store.migrateDB()) store.updateData();
    }
    return MNFileTransferResult::Failed;
}

namespace {
bool gWaitingForMailProgram = false;
} // namespace

bool MNEmailBackup::waitingForMailProgram() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return gWaitingForMailProgram;
}

void MNEmailBackup::setWaitingForMailProgram(bool waiting) {
    gWaitingForMailProgram = waiting;
    foundation::NotificationCenter::defaultCenter().post(EmailBackupChangedNotification);
}

void MNEmailBackup::stampLastBackup() {
    foundation::UserDefaults::standard().setDate(lastBackupDateKey, foundation::Clock::now());
    foundation::UserDefaults::standard().synchronize();
    foundation::NotificationCenter::defaultCenter().post(EmailBackupChangedNotification);
}

namespace {
std::atomic<std::uintmax_t> gLargestForTesting{0};
// The message beside its attachment's base64: headers, the text, the part's lines.
constexpr std::uintmax_t kMessageAllowance = 64 * 1024;
} // namespace

std::uintmax_t MNEmailBackup::largestSavedMessage() {
    const std::uintmax_t testing = gLargestForTesting;
    return testing ? testing : 256ull * 1024 * 1024;
}

void MNEmailBackup::setLargestSavedMessageForTesting(std::uintmax_t bytes) { gLargestForTesting = bytes; }

bool MNEmailBackup::messageFits(std::uintmax_t databaseBytes) {
    return kMessageAllowance + mail::base64Size(databaseBytes) <= largestSavedMessage();
}

bool MNEmailBackup::databaseInSavedMessage(const fs::path& file, int into, std::error_code* writeError,
                                           bool* noBackupInside) {
    if (writeError) writeError->clear();
    if (noBackupInside) *noBackupInside = false;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > largestSavedMessage()) return false;
    // A database file is no message; it is restored as it is.
    {
        char head[16] = {};
        std::ifstream in(file, std::ios::binary);
        if (!in || (in.read(head, sizeof head) && std::string(head, sizeof head) == std::string("SQLite format 3\0", 16)))
            return false;
    }
    const auto ours = [](const mail::Attachment& attachment) {
        const std::string& name = attachment.fileName;
        const bool backupName = name.size() > 7 && name.compare(name.size() - 7, 7, ".backup") == 0;
        // Earlier versions attached the backup as plain bytes; their saved messages restore too.
        return backupName &&
               (attachment.mimeType == AttachmentMIMEType || attachment.mimeType == "application/octet-stream");
    };
    if (!mail::unpackOnlyAttachment(file, into, ours, writeError, noBackupInside)) return false;
    struct stat st{};
    return ::fstat(into, &st) == 0 && st.st_size > 0;
}

namespace {

// A file of no name in `folder`, gone with its last descriptor however the process ends: what a
// kill leaves of its work is nothing. Where the file system has no such files, a named one is
// unnamed at once.
int namelessFile(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = (folder / "message-XXXXXX").string();
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

int namelessTemporaryFile() {
    const fs::path folder = foundation::Folders::temporary();
    return foundation::createPrivateFolders(folder) ? namelessFile(folder) : -1;
}

} // namespace

bool MNDatabaseFileTransfer::looksLikeBackupFile(const fs::path& file, bool* messageWithoutBackup) {
    if (messageWithoutBackup) *messageWithoutBackup = false;
    if (MNDataRestore::looksLikeStoreFile(file)) return true;
    const int into = namelessTemporaryFile();
    if (into < 0) return false;
    // The message's database is read as a file is, by its header; the restore checks it whole.
    char head[100] = {};
    const bool looks = MNEmailBackup::databaseInSavedMessage(file, into, nullptr, messageWithoutBackup) &&
                       ::pread(into, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                       std::string(head, 16) == std::string("SQLite format 3\0", 16);
    ::close(into);
    return looks;
}

MNFileTransferResult MNDatabaseFileTransfer::restoreFromFile(const fs::path& file, std::error_code* cause) {
    if (cause) cause->clear();
    // Unpacked into a file of no name, never beside the live file; the replacement reads it by its
    // descriptor's path and checks its own copy.
    const int into = namelessTemporaryFile();
    if (into < 0) {
        if (cause) *cause = std::error_code(errno, std::generic_category());
        return MNFileTransferResult::Failed;
    }
    std::error_code writeError;
    bool noBackup = false;
    MNFileTransferResult result = MNFileTransferResult::Failed;
    if (MNEmailBackup::databaseInSavedMessage(file, into, &writeError, &noBackup))
        result = replaceLiveDatabase("/proc/self/fd/" + std::to_string(into), false, cause);
    else if (noBackup)
        result = MNFileTransferResult::NoBackupInMessage;
    else if (!writeError)
        result = replaceLiveDatabase(file, false, cause);
    else if (cause)
        *cause = writeError;
    ::close(into);
    return result;
}
