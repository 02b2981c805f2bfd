#include "model/MNDataRestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "fertility/MNTtcService.h"
#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// SQLite's side files, which belong to the database file they stand beside.
constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

std::optional<MNDataRestore::ReplaceStep>& injectedFailure() {
    static std::optional<MNDataRestore::ReplaceStep> step;
    return step;
}

bool failsAt(MNDataRestore::ReplaceStep step) { return injectedFailure() == step; }

std::mutex& restoreMutex() {
    static std::mutex mutex;
    return mutex;
}

fs::path withSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

void removeWithSideFiles(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
    for (const char* suffix : kSideSuffixes) fs::remove(withSuffix(file, suffix), ignored);
}

bool syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies `from` to a new file `to` and flushes it to the disk.
bool copyDurably(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t written = 0; written < got && ok;) {
            ssize_t n = ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else written += n;
        }
        if (!ok) break;
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// What a replacement has done so far, so that a failure undoes exactly that.
struct Replacement {
    fs::path live;
    fs::path kept;
    fs::path incoming;
    bool keptLinked = false;  // kept is a second name of the live file
    bool liveMoved = false;   // the live file was renamed to kept (no hard links here)
    std::vector<const char*> movedSides;
    bool movedIntoPlace = false;

    // Keeps the live file (and any side file) under the kept name. The live name keeps
    // pointing at the old data until the new file is renamed over it.
    bool keepLive() {
        std::error_code ec;
        if (!fs::exists(live, ec)) return true;
        if (::link(live.c_str(), kept.c_str()) == 0) {
            keptLinked = true;
        } else if (::rename(live.c_str(), kept.c_str()) == 0) {
            liveMoved = true;
        } else {
            return false;
        }
        for (const char* suffix : kSideSuffixes) {
            fs::path side = withSuffix(live, suffix);
            if (!fs::exists(side, ec)) continue;
            if (::rename(side.c_str(), withSuffix(kept, suffix).c_str()) != 0) return false;
            movedSides.push_back(suffix);
        }
        return true;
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

void MNDataRestore::failAtStepForTesting(std::optional<ReplaceStep> step) { injectedFailure() = step; }

bool MNDataRestore::replaceDBFromPath(const fs::path& path) {
    MNDataStore& store = MNDataStore::defaultStore();
    Replacement r;
    // The file that useAccount() opens.
    r.live = foundation::Folders::documents() / MNDataStore::currentDBFileName();
    r.kept = withSuffix(r.live, ".kept");
    r.incoming = withSuffix(r.live, ".restoring");

    // A file that is still open somewhere could be written after it was swapped.
    if (!store.closeCurrentDB() || failsAt(ReplaceStep::CloseLiveDB)) {
        reopenStore(store);
        return false;
    }

    std::error_code ignored;
    // Left by a restore that was cut short: when the live file went missing it is the user's
    // data, otherwise the live file is the newer one.
    if (!fs::exists(r.live, ignored) && fs::exists(r.kept, ignored)) ::rename(r.kept.c_str(), r.live.c_str());
    removeWithSideFiles(r.kept);
    fs::remove(r.incoming, ignored);

    bool ok = !failsAt(ReplaceStep::KeepLiveFile) && r.keepLive();
    ok = ok && !failsAt(ReplaceStep::CopyRestoredFile) && copyDurably(path, r.incoming);
    if (ok && !failsAt(ReplaceStep::MoveIntoPlace) && ::rename(r.incoming.c_str(), r.live.c_str()) == 0) {
        r.movedIntoPlace = true;
        syncFolder(r.live.parent_path());
    } else {
        ok = false;
    }
    if (ok) {
        ok = !failsAt(ReplaceStep::Reopen) && store.useAccount(0, false) && store.migrateDB();
        // Only a file that reached the current schema replaces the old data for good.
        ok = ok && store.currentDB() && Schema::readVersion(*store.currentDB()).version == Schema::CurrentVersion;
        if (ok) {
            store.updateData();
            removeWithSideFiles(r.kept);
            return true;
        }
        store.closeCurrentDB();
    }

    // Should even that fail, the old data stays on the disk under the kept name.
    r.putBack();
    reopenStore(store);
    return false;
}

unsigned MNDataRestore::restoreXMLDataAtPath(const fs::path& path, const nlohmann::json& options) {
    std::lock_guard lock(restoreMutex());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return MNDataRestoreResultNoFile;

    MNDataCodec::CompanionSettings settings;
    auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(path, options, &settings);
    bool restored = decoded && MNDataStore::defaultStore().verifyDBAtPath(*decoded) && replaceDBFromPath(*decoded);
    fs::remove(path, ec);
    if (decoded) removeWithSideFiles(*decoded);
    if (!restored) return MNDataRestoreResultRefused;

    // A partner's TTC settings, now that the partner's data is what the store shows.
    if (settings.ttcPredictUsingLuteal) {
        MNTtcService::sharedService().setTTCPredictPeriodsUsingLutealLengthEnabled(*settings.ttcPredictUsingLuteal);
    }
    if (settings.ttcMode) {
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setBool(CompanionTTCModeKey, *settings.ttcMode);
        defaults.synchronize();
    }
    return MNDataRestoreResultRestored;
}
