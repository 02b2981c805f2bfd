#include "model/MNDataRestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "model/TTCSettings.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const auto& kSideSuffixes = MNDataStore::SideFileSuffixes;
// The file kept from an earlier replacement, set aside while the next one runs: it may be the
// very file being restored, and it goes only once that went through.
constexpr const char* kEarlierKeptSuffix = ".kept-earlier";

std::optional<MNDataRestore::ReplaceStep>& injectedFailure() {
    static std::optional<MNDataRestore::ReplaceStep> step;
    return step;
}

bool failsAt(MNDataRestore::ReplaceStep step) { return injectedFailure() == step; }

struct InjectedCut {
    std::optional<MNDataRestore::ReplaceCut> at;
    bool noHardLinks = false;
};

InjectedCut& injectedCut() {
    static InjectedCut cut;
    return cut;
}

bool cutAt(MNDataRestore::ReplaceCut point) { return injectedCut().at == point; }

// One restore at a time.
foundation::Mutex& restoreMutex() {
    static foundation::Mutex mutex;
    return mutex;
}

fs::path withSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

void removeSideFiles(const fs::path& file) {
    std::error_code ignored;
    for (const char* suffix : kSideSuffixes) fs::remove(withSuffix(file, suffix), ignored);
}

void removeWithSideFiles(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
    removeSideFiles(file);
}

bool isThere(const fs::path& file) {
    struct stat st{};
    return ::lstat(file.c_str(), &st) == 0;
}

// Moves a file and whichever of its side files are there; false when the file did not move.
bool moveWithSideFiles(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    for (const char* suffix : kSideSuffixes) {
        const fs::path side = withSuffix(from, suffix);
        if (isThere(side)) ::rename(side.c_str(), withSuffix(to, suffix).c_str());
    }
    return true;
}

// The first bytes of a database file: SQLite's header.
std::optional<std::string> readHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string header(100, '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return std::nullopt;
    return header;
}

constexpr char kWriteAhead = 2;

// Bytes 18 and 19 of the header: 1 for a rollback journal, 2 for write-ahead mode.
bool inWriteAheadMode(const std::string& header) { return header[18] == kWriteAhead || header[19] == kWriteAhead; }

// Puts a file that SQLite left in write-ahead mode (any tool may) in the store's own mode, a
// rollback journal: in place as it is, the store would keep the mode, its log beside it, and a
// copy of its file alone would lack what the log holds. False when a file in that mode could
// not be switched; a file that is no database is left to the check.
bool useRollbackJournal(const fs::path& file) {
    auto header = readHeader(file);
    if (!header || !inWriteAheadMode(*header)) return true;
    bool switched = true;
    if (DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite)) {
        ResultSet rs = db->executeQuery("PRAGMA journal_mode = DELETE");
        switched = rs.next() && rs.stringForColumnIndex(0) == "delete";
    }
    // The log was empty (only the file itself was copied); SQLite may leave its index.
    removeSideFiles(file);
    return switched;
}

bool syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What a replacement has done so far, so that a failure undoes exactly that.
struct Replacement {
    fs::path live;
    fs::path kept;
    fs::path incoming;
    fs::path earlier;
    bool earlierSetAside = false;
    bool keptLinked = false;  // kept is a second name of the live file
    bool liveMoved = false;   // the live file was renamed to kept (no hard links here)
    std::vector<const char*> movedSides;
    bool movedIntoPlace = false;

    // Keeps the live file (and any side file) under the kept name. Where the file system has
    // hard links, the live name keeps pointing at the old data until the new file is renamed
    // over it; elsewhere the live name is missing meanwhile, and a replacement cut short there
    // is put back by the next opening of the store.
    bool keepLive() {
        std::error_code ec;
        if (!fs::exists(live, ec)) return true;
        if (!injectedCut().noHardLinks && ::link(live.c_str(), kept.c_str()) == 0) {
            keptLinked = true;
        } else if (::rename(live.c_str(), kept.c_str()) == 0) {
            liveMoved = true;
        } else {
            return false;
        }
        if (cutAt(MNDataRestore::ReplaceCut::AfterKeepingLiveFile)) return false;
        for (const char* suffix : kSideSuffixes) {
            fs::path side = withSuffix(live, suffix);
            if (!fs::exists(side, ec)) continue;
            if (::rename(side.c_str(), withSuffix(kept, suffix).c_str()) != 0) return false;
            movedSides.push_back(suffix);
        }
        return true;
    }

    // Sets the file kept from an earlier replacement aside, so that the live one can be kept.
    bool setEarlierAside() {
        if (!isThere(kept)) return true;
        removeWithSideFiles(earlier);
        earlierSetAside = moveWithSideFiles(kept, earlier);
        return earlierSetAside;
    }
    // After a failure, once the kept name is free again.
    void bringEarlierBack() {
        if (earlierSetAside && !isThere(kept)) moveWithSideFiles(earlier, kept);
        earlierSetAside = false;
    }

    // Puts the kept file back under the live name. False when the old file could not be put
    // back; it then stays under the kept name.
    bool putBack() {
        std::error_code ignored;
        fs::remove(incoming, ignored);
        bool ok = true;
        if (movedIntoPlace || liveMoved) {
            // Side files of the new file must not be taken for the old one's.
            for (const char* suffix : kSideSuffixes) fs::remove(withSuffix(live, suffix), ignored);
            if (keptLinked || liveMoved) ok = ::rename(kept.c_str(), live.c_str()) == 0;
            else fs::remove(live, ignored); // there was no previous file
        } else if (keptLinked) {
            ok = ::unlink(kept.c_str()) == 0;
        }
        for (const char* suffix : movedSides) {
            if (::rename(withSuffix(kept, suffix).c_str(), withSuffix(live, suffix).c_str()) != 0) ok = false;
        }
        syncFolder(live.parent_path());
        return ok;
    }
};

bool reopenStore(MNDataStore& store) {
    bool ok = store.useAccount(0, false) && store.migrateDB();
    store.updateData();
    return ok;
}

} // namespace

const std::error_category& MNDataRestoreFailureCategory() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "restore"; }
        std::string message(int code) const override {
            switch (static_cast<MNDataRestoreFailure>(code)) {
            case MNDataRestoreFailure::StoreInUse: return "the data was still in use";
            case MNDataRestoreFailure::NotOpened: return "the restored data could not be opened";
            }
            return "unknown failure";
        }
    } category;
    return category;
}

std::error_code make_error_code(MNDataRestoreFailure failure) {
    return {static_cast<int>(failure), MNDataRestoreFailureCategory()};
}

const std::error_category& MNDataRestoreRefusalCategory() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "refusal"; }
        std::string message(int code) const override {
            switch (static_cast<MNDataRestoreRefusal>(code)) {
            case MNDataRestoreRefusal::NotADatabase: return "not a database";
            case MNDataRestoreRefusal::NotOurs: return "a database of another kind";
            case MNDataRestoreRefusal::NewerVersion: return "of a newer version";
            case MNDataRestoreRefusal::Damaged: return "damaged";
            }
            return "refused";
        }
    } category;
    return category;
}

std::error_code make_error_code(MNDataRestoreRefusal refusal) {
    return {static_cast<int>(refusal), MNDataRestoreRefusalCategory()};
}

void MNDataRestore::failAtStepForTesting(std::optional<ReplaceStep> step) {
    injectedFailure() = step;
    foundation::testseams::note("MNDataRestore::failAtStepForTesting", step.has_value());
}

void MNDataRestore::cutShortForTesting(std::optional<ReplaceCut> at, bool withoutHardLinks) {
    injectedCut() = {at, withoutHardLinks};
    foundation::testseams::note("MNDataRestore::cutShortForTesting", at.has_value() || withoutHardLinks);
}

namespace {

// Whether SQLite reads the file as a database at all, whatever it holds.
bool readsAsDatabase(const fs::path& path) {
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly);
    if (!db) return false;
    ResultSet rs = db->executeQuery("SELECT count(*) FROM sqlite_master");
    return rs.next() && !rs.failed();
}

std::error_code refusalOf(MNDataStore::FileVerdict verdict, const fs::path& path) {
    switch (verdict) {
    case MNDataStore::FileVerdict::Usable: return {};
    case MNDataStore::FileVerdict::NotADatabase:
        return readsAsDatabase(path) ? MNDataRestoreRefusal::NotOurs : MNDataRestoreRefusal::NotADatabase;
    case MNDataStore::FileVerdict::ForeignObjects: return MNDataRestoreRefusal::NotOurs;
    case MNDataStore::FileVerdict::NewerVersion: return MNDataRestoreRefusal::NewerVersion;
    case MNDataStore::FileVerdict::Damaged: return MNDataRestoreRefusal::Damaged;
    }
    return MNDataRestoreRefusal::NotADatabase;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The names of a replacement of the store's file, with whatever a replacement cut short left
// behind cleared away: what is still the user's data goes back under the live name. A kept file
// beside the newer live one stays until this replacement went through (it may be the file
// offered); one set aside by a replacement cut short goes unless it is the file offered. Neither
// touches a live file the store has open.
Replacement startReplacement(const fs::path* offered = nullptr) {
    Replacement r;
    // The file that useAccount() opens.
    r.live = foundation::Folders::documents() / MNDataStore::currentDBFileName();
    r.kept = withSuffix(r.live, MNDataStore::KeptSuffix);
    r.incoming = withSuffix(r.live, MNDataStore::IncomingSuffix);
    r.earlier = withSuffix(r.live, kEarlierKeptSuffix);
    MNDataStore::recoverInterruptedReplacement(r.live);
    if (!offered || !sameFile(*offered, r.earlier)) removeWithSideFiles(r.earlier);
    // A decoding cut short leaves its journal beside the incoming name, which SQLite would play
    // back into the next file of that name.
    removeWithSideFiles(r.incoming);
    return r;
}

// Checks the incoming file, which this process wrote beside the store's and nobody else writes,
// and puts it in the place of the store's file.
MNDataRestore::ReplaceResult putInPlace(Replacement& r, std::error_code& cause) {
    // The live store closes here: it is the main thread's.
    MENOLIA_ASSERT_MAIN_THREAD();
    using ReplaceResult = MNDataRestore::ReplaceResult;
    using ReplaceStep = MNDataRestore::ReplaceStep;
    using ReplaceCut = MNDataRestore::ReplaceCut;
    MNDataStore& store = MNDataStore::defaultStore();
    if (const std::error_code refusal = MNDataRestore::replacementRefusal(r.incoming)) {
        cause = refusal;
        removeWithSideFiles(r.incoming);
        return ReplaceResult::Refused;
    }

    // A file that is still open somewhere could be written after it was swapped.
    if (!store.closeCurrentDB() || failsAt(ReplaceStep::CloseLiveDB)) {
        cause = MNDataRestoreFailure::StoreInUse;
        removeWithSideFiles(r.incoming);
        reopenStore(store);
        return ReplaceResult::Failed;
    }

    // A cut (tests) stops dead here, leaving the files as a killed process would.
    errno = 0;
    bool ok = !failsAt(ReplaceStep::KeepLiveFile) && r.setEarlierAside() && r.keepLive();
    if (!ok) cause = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    if (cutAt(ReplaceCut::AfterKeepingLiveFile) || cutAt(ReplaceCut::AfterKeepingSideFiles)) return ReplaceResult::Failed;
    if (cutAt(ReplaceCut::AfterCopyingNewFile)) return ReplaceResult::Failed;
    if (ok && failsAt(ReplaceStep::MoveIntoPlace)) cause = std::make_error_code(std::errc::io_error);
    if (ok && !failsAt(ReplaceStep::MoveIntoPlace) && ::rename(r.incoming.c_str(), r.live.c_str()) == 0) {
        r.movedIntoPlace = true;
        // Whatever SQLite left beside the incoming name belongs to no file now.
        removeSideFiles(r.incoming);
        syncFolder(r.live.parent_path());
    } else {
        if (ok && !cause) cause = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        ok = false;
    }
    if (cutAt(ReplaceCut::AfterMovingIntoPlace)) return ReplaceResult::Failed;
    if (ok) {
        ok = !failsAt(ReplaceStep::Reopen) && store.useAccount(0, false) && store.migrateDB();
        // Only a file that reached the current schema replaces the old data for good.
        ok = ok && store.currentDB() && Schema::readVersion(*store.currentDB()).version == Schema::CurrentVersion;
        if (ok) {
            store.updateData();
            removeWithSideFiles(r.kept);
            removeWithSideFiles(r.earlier);
            return ReplaceResult::Replaced;
        }
        cause = MNDataRestoreFailure::NotOpened;
        store.closeCurrentDB();
    }

    // Should even that fail, the old data stays on the disk under the kept name.
    if (r.putBack()) r.bringEarlierBack();
    reopenStore(store);
    return ReplaceResult::Failed;
}

} // namespace

bool MNDataRestore::storeFileIsNewer() {
    // A file the store has open is of a version this build knows.
    if (MNDataStore::defaultStore().currentDB()) return false;
    const fs::path live = foundation::Folders::documents() / MNDataStore::currentDBFileName();
    if (!isThere(live)) return false;
    DatabaseHandle db = Database::open(live, Database::OpenMode::ReadOnly);
    return db && Schema::readVersion(*db).version > Schema::CurrentVersion;
}

bool MNDataRestore::looksLikeStoreFile(const fs::path& path) { return !storeFileRefusal(path); }

std::error_code MNDataRestore::storeFileRefusal(const fs::path& path) {
    auto header = readHeader(path);
    if (!header || header->compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) return MNDataRestoreRefusal::NotADatabase;
    for (int at : {18, 19}) {
        if ((*header)[at] != 1 && (*header)[at] != kWriteAhead) return MNDataRestoreRefusal::NotADatabase;
    }
    // Opened, even to read, such a file gets SQLite's side files beside it, among the user's.
    if (inWriteAheadMode(*header)) return {};
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly);
    if (!db) return MNDataRestoreRefusal::NotADatabase;
    ResultSet tables = db->executeQuery("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = 'periods'");
    if (!tables.next())
        return tables.failed() ? MNDataRestoreRefusal::NotADatabase : MNDataRestoreRefusal::NotOurs;
    tables.close();
    const int version = Schema::readVersion(*db).version;
    if (version > Schema::CurrentVersion) return MNDataRestoreRefusal::NewerVersion;
    if (version < 0) return MNDataRestoreRefusal::NotOurs;
    return {};
}

std::error_code MNDataRestore::replacementRefusal(const fs::path& path) {
    return refusalOf(MNDataStore::checkReplacementFile(path), path);
}

MNDataRestore::ReplaceResult MNDataRestore::replaceDBFromPath(const fs::path& path, std::error_code* error) {
    if (error) error->clear();
    if (storeFileIsNewer()) return ReplaceResult::StoreIsNewer;
    Replacement r = startReplacement(&path);

    // The copy is made and checked while the store still has its file open: a refused file
    // leaves the store as it was, and the file checked is the one put in place, whatever
    // happens to the given one meanwhile.
    bool copied = !failsAt(ReplaceStep::CopyRestoredFile) && foundation::copyFileDurably(path, r.incoming);
    if (!copied) {
        if (error)
            *error = failsAt(ReplaceStep::CopyRestoredFile) ? std::make_error_code(std::errc::io_error)
                                                           : std::error_code(errno ? errno : EIO, std::generic_category());
        removeWithSideFiles(r.incoming);
        return ReplaceResult::Failed;
    }
    if (!useRollbackJournal(r.incoming)) {
        if (error) *error = std::make_error_code(std::errc::io_error);
        removeWithSideFiles(r.incoming);
        return ReplaceResult::Failed;
    }
    std::error_code cause;
    const ReplaceResult result = putInPlace(r, cause);
    if (error) *error = cause;
    return result;
}

std::error_code MNDataRestore::replacementRefusalOfCopy(const fs::path& path) {
    Replacement r = startReplacement(&path);
    std::error_code result;
    errno = 0;
    if (!foundation::copyFileDurably(path, r.incoming))
        result = std::error_code(errno ? errno : EIO, std::generic_category());
    else if (!useRollbackJournal(r.incoming))
        result = std::make_error_code(std::errc::io_error);
    else
        result = replacementRefusal(r.incoming);
    removeWithSideFiles(r.incoming);
    return result;
}

unsigned MNDataRestore::restoreXMLDataAtPath(const fs::path& path, const nlohmann::json& options) {
    MENOLIA_ASSERT_MAIN_THREAD();
    foundation::MutexLock lock(restoreMutex());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return MNDataRestoreResultNoFile;
    // The store's own data is of a version this build cannot read: it is never replaced.
    if (storeFileIsNewer()) {
        fs::remove(path, ec);
        return MNDataRestoreResultRefused;
    }

    MNDataCodec::CompanionSettings settings;
    std::error_code writeError;
    // Decoded straight into the incoming file beside the store's, while the store still has its
    // own open: the file checked and put in place is the one written here, and a copy of it
    // would be one more pass over it and one more synced write.
    Replacement r = startReplacement();
    bool decoded = !failsAt(ReplaceStep::CopyRestoredFile) &&
                   MNDataCodec::decodeXMLDataAtPathIntoFile(path, r.incoming, options, &settings, &writeError);
    std::error_code cause;
    const ReplaceResult placed = decoded ? putInPlace(r, cause) : ReplaceResult::Refused;
    fs::remove(path, ec);
    // A full device says nothing about the document; the user must not take it for a bad one.
    if (writeError == std::errc::no_space_on_device || cause == std::errc::no_space_on_device)
        return MNDataRestoreResultNoSpace;
    if (placed == ReplaceResult::Failed) return MNDataRestoreResultFailed;
    if (placed != ReplaceResult::Replaced) return MNDataRestoreResultRefused;

    // A partner's TTC settings, now that the partner's data is what the store shows.
    if (settings.ttcPredictUsingLuteal &&
        !TTCSettings::setPredictPeriodsUsingLutealLengthEnabled(*settings.ttcPredictUsingLuteal)) {
        // The data is in place all the same: the setting only steers the predictions, and the
        // partner's next copy brings it again.
    }
    if (settings.ttcMode) {
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setBool(CompanionTTCModeKey, *settings.ttcMode);
        defaults.synchronize();
    }
    return MNDataRestoreResultRestored;
}
