#include "online/EmailBackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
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
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/MessageReader.h"
#include "platform/mail/MessageWriter.h"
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

namespace {

const std::string kDatabaseMagic("SQLite format 3\0", 16);

} // namespace

MNEmailBackup::SavedMessage MNEmailBackup::unpackSavedMessage(const fs::path& file, int into,
                                                              const std::vector<std::size_t>& passOver) {
    SavedMessage saved;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > largestSavedMessage()) return saved;
    // A database file is no message; it is restored as it is.
    {
        char head[16] = {};
        std::ifstream in(file, std::ios::binary);
        if (!in || (in.read(head, sizeof head) && std::string(head, sizeof head) == kDatabaseMagic)) return saved;
    }
    // The backup is the attachment of its name, whatever type a mail program gave it (ours, bytes,
    // a database by its content); a text part is the mail's own text. The content is checked
    // once unpacked.
    const auto ours = [](const mail::Attachment& attachment) {
        std::string name = attachment.fileName;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool backupName = name.size() > 7 && name.compare(name.size() - 7, 7, ".backup") == 0;
        return backupName && attachment.mimeType.rfind("text/", 0) != 0;
    };
    const mail::Unpacked unpacked = mail::unpackNewestAttachment(file, into, ours, passOver);
    using Outcome = mail::Unpacked::Outcome;
    switch (unpacked.outcome) {
    case Outcome::Taken:
        saved.outcome = unpacked.head.rfind(kDatabaseMagic, 0) == 0 ? SavedMessage::Outcome::Database
                                                                     : SavedMessage::Outcome::BackupUnreadable;
        break;
    case Outcome::NotAMessage: saved.outcome = SavedMessage::Outcome::NotAMessage; break;
    case Outcome::NoneTaken: saved.outcome = SavedMessage::Outcome::NoBackup; break;
    case Outcome::Unreadable: saved.outcome = SavedMessage::Outcome::BackupUnreadable; break;
    case Outcome::WriteFailed: saved.outcome = SavedMessage::Outcome::WriteFailed; break;
    }
    saved.sent = unpacked.date;
    saved.backups = unpacked.messages;
    saved.index = unpacked.index;
    saved.writeError = unpacked.writeError;
    return saved;
}

bool MNEmailBackup::databaseInSavedMessage(const fs::path& file, int into, std::error_code* writeError,
                                           bool* noBackupInside) {
    const SavedMessage saved = unpackSavedMessage(file, into);
    if (writeError) *writeError = saved.writeError;
    if (noBackupInside) *noBackupInside = saved.outcome == SavedMessage::Outcome::NoBackup;
    return saved.outcome == SavedMessage::Outcome::Database;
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

std::optional<MNFileTransferResult> MNDatabaseFileTransfer::refusalBeforeRestore(const fs::path& file,
                                                                                 std::error_code* cause) {
    if (cause) cause->clear();
    const std::error_code asStore = MNDataRestore::storeFileRefusal(file);
    if (!asStore) return std::nullopt;
    errno = 0;
    const int into = namelessTemporaryFile();
    if (into < 0) {
        if (cause) *cause = std::error_code(errno ? errno : EIO, std::generic_category());
        return MNFileTransferResult::Failed;
    }
    // The message's database is read as a file is, by its header; the restore checks it whole.
    const auto saved = MNEmailBackup::unpackSavedMessage(file, into);
    ::close(into);
    using Outcome = MNEmailBackup::SavedMessage::Outcome;
    switch (saved.outcome) {
    case Outcome::Database: return std::nullopt;
    case Outcome::NoBackup: return MNFileTransferResult::NoBackupInMessage;
    case Outcome::BackupUnreadable: return MNFileTransferResult::BackupInMessageUnreadable;
    // Unpacking needs room: a full device says nothing about the backup.
    case Outcome::WriteFailed:
        if (cause) *cause = saved.writeError;
        return MNFileTransferResult::Failed;
    case Outcome::NotAMessage: break;
    }
    if (cause) *cause = asStore;
    return MNFileTransferResult::InvalidFile;
}

std::string MNDatabaseFileTransfer::restoreQuestion(const fs::path& file) {
    std::string question = Localized("This will overwrite any data you have entered into this app.");
    if (MNDataRestore::looksLikeStoreFile(file)) return question;
    const int into = namelessTemporaryFile();
    if (into < 0) return question;
    const auto saved = MNEmailBackup::unpackSavedMessage(file, into);
    ::close(into);
    if (saved.outcome != MNEmailBackup::SavedMessage::Outcome::Database) return question;
    const auto fill = [](std::string text, const std::string& count, const std::string& date) {
        if (auto at = text.find("%ld"); at != std::string::npos) text.replace(at, 3, count);
        if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, date);
        return text;
    };
    const std::string count = std::to_string(saved.backups);
    const std::string date =
        saved.sent ? foundation::DateFormatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short)
                         .stringFromDate(*saved.sent)
                   : std::string();
    std::string which;
    if (saved.backups > 1 && saved.sent)
        which = fill(Localized("This file holds %ld backups. The newest, made on %@, will be restored."), count, date);
    else if (saved.backups > 1)
        which = fill(Localized("This file holds %ld backups. The last one in the file will be restored."), count, date);
    else if (saved.sent)
        which = fill(Localized("The backup made on %@ will be restored."), count, date);
    return which.empty() ? question : question + "\n\n" + which;
}

namespace {

// The newest backup of a mail file that the whole check takes, passing over `passOver` and then
// each one refused in turn: one more message a turn, so no more turns than the file has backups.
void findIntactBackup(const fs::path& file, std::vector<std::size_t> passOver, std::size_t backups,
                      MNDatabaseFileTransfer::RefusedMailBackup& refused) {
    using Outcome = MNEmailBackup::SavedMessage::Outcome;
    for (std::size_t turn = 0; turn < backups; ++turn) {
        const int into = namelessTemporaryFile();
        if (into < 0) return;
        const auto saved = MNEmailBackup::unpackSavedMessage(file, into, passOver);
        std::error_code refusal = MNDataRestoreRefusal::NotADatabase;
        if (saved.outcome == Outcome::Database)
            refusal = MNDataRestore::replacementRefusalOfCopy("/proc/self/fd/" + std::to_string(into));
        ::close(into);
        if (!saved.index) {
            // None left to take: every other one was refused.
            refused.othersRefused = saved.outcome != Outcome::WriteFailed;
            return;
        }
        if (!refusal) {
            refused.intactFound = true;
            refused.intactMade = saved.sent;
            refused.passOverForIntact = passOver;
            return;
        }
        // A copy that failed tells nothing of the backup.
        if (refusal.category() != MNDataRestoreRefusalCategory()) return;
        passOver.push_back(*saved.index);
    }
    refused.othersRefused = true;
}

} // namespace

MNFileTransferResult MNDatabaseFileTransfer::restoreFromFile(const fs::path& file, std::error_code* cause,
                                                             const std::vector<std::size_t>& passOver,
                                                             RefusedMailBackup* refused) {
    if (cause) cause->clear();
    if (refused) *refused = {};
    // Unpacked into a file of no name, never beside the live file; the replacement reads it by its
    // descriptor's path and checks its own copy.
    const int into = namelessTemporaryFile();
    if (into < 0) {
        if (cause) *cause = std::error_code(errno, std::generic_category());
        return MNFileTransferResult::Failed;
    }
    MNFileTransferResult result = MNFileTransferResult::Failed;
    const auto saved = MNEmailBackup::unpackSavedMessage(file, into, passOver);
    using Outcome = MNEmailBackup::SavedMessage::Outcome;
    switch (saved.outcome) {
    case Outcome::Database: result = replaceLiveDatabase("/proc/self/fd/" + std::to_string(into), false, cause); break;
    case Outcome::NoBackup: result = MNFileTransferResult::NoBackupInMessage; break;
    case Outcome::BackupUnreadable: result = MNFileTransferResult::BackupInMessageUnreadable; break;
    case Outcome::NotAMessage: result = replaceLiveDatabase(file, false, cause); break;
    case Outcome::WriteFailed:
        if (cause) *cause = saved.writeError;
        break;
    }
    ::close(into);
    if (refused && saved.index && result == MNFileTransferResult::InvalidFile) {
        refused->backups = saved.backups;
        refused->made = saved.sent;
        std::vector<std::size_t> passed = passOver;
        passed.push_back(*saved.index);
        if (saved.backups > 1) findIntactBackup(file, passed, saved.backups, *refused);
    }
    return result;
}
