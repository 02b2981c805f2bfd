#include "model/MNDataRestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// What a replacement has done so far, so that a failure undoes exactly that.
struct Replacement {
    fs::path live;
    fs::path kept;
    fs::path incoming;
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

void MNDataRestore::failAtStepForTesting(std::optional<ReplaceStep> step) {
    injectedFailure() = step;
    foundation::testseams::note("MNDataRestore::failAtStepForTesting", step.has_value());
}

void MNDataRestore::cutShortForTesting(std::optional<ReplaceCut> at, bool withoutHardLinks) {
    injectedCut() = {at, withoutHardLinks};
    foundation::testseams::note("MNDataRestore::cutShortForTesting", at.has_value() || withoutHardLinks);
}

namespace {

// The names of a replacement of the store's file, with whatever a replacement cut short left
// behind cleared away: what is still the user's data goes back under the live name; a kept file
// beside the newer live one is no longer wanted. Neither touches a live file the store has open.
Replacement startReplacement() {
    Replacement r;
    // The file that useAccount() opens.
    r.live = foundation::Folders::documents() / MNDataStore::currentDBFileName();
    r.kept = withSuffix(r.live, MNDataStore::KeptSuffix);
    r.incoming = withSuffix(r.live, MNDataStore::IncomingSuffix);
    MNDataStore::recoverInterruptedReplacement(r.live);
    removeWithSideFiles(r.kept);
    // A decoding cut short leaves its journal beside the incoming name, which SQLite would play
    // back into the next file of that name.
    removeWithSideFiles(r.incoming);
    return r;
}

// Checks the incoming file, which this process wrote beside the store's and nobody else writes,
// and puts it in the place of the store's file.
MNDataRestore::ReplaceResult putInPlace(Replacement& r) {
    using ReplaceResult = MNDataRestore::ReplaceResult;
    using ReplaceStep = MNDataRestore::ReplaceStep;
    using ReplaceCut = MNDataRestore::ReplaceCut;
    MNDataStore& store = MNDataStore::defaultStore();
    if (MNDataStore::checkReplacementFile(r.incoming) != MNDataStore::FileVerdict::Usable) {
        removeWithSideFiles(r.incoming);
        return ReplaceResult::Refused;
    }

    // A file that is still open somewhere could be written after it was swapped.
    if (!store.closeCurrentDB() || failsAt(ReplaceStep::CloseLiveDB)) {
        removeWithSideFiles(r.incoming);
        reopenStore(store);
        return ReplaceResult::Failed;
    }

    // A cut (tests) stops dead here, leaving the files as a killed process would.
    bool ok = !failsAt(ReplaceStep::KeepLiveFile) && r.keepLive();
    if (cutAt(ReplaceCut::AfterKeepingLiveFile) || cutAt(ReplaceCut::AfterKeepingSideFiles)) return ReplaceResult::Failed;
    if (cutAt(ReplaceCut::AfterCopyingNewFile)) return ReplaceResult::Failed;
    if (ok && !failsAt(ReplaceStep::MoveIntoPlace) && ::rename(r.incoming.c_str(), r.live.c_str()) == 0) {
        r.movedIntoPlace = true;
        syncFolder(r.live.parent_path());
    } else {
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
            return ReplaceResult::Replaced;
        }
        store.closeCurrentDB();
    }

    // Should even that fail, the old data stays on the disk under the kept name.
    r.putBack();
    reopenStore(store);
    return ReplaceResult::Failed;
}

} // namespace

MNDataRestore::ReplaceResult MNDataRestore::replaceDBFromPath(const fs::path& path, std::error_code* error) {
    if (error) error->clear();
    Replacement r = startReplacement();

    // The copy is made and checked while the store still has its file open: a refused file
    // leaves the store as it was, and the file checked is the one put in place, whatever
    // happens to the given one meanwhile.
    bool copied = !failsAt(ReplaceStep::CopyRestoredFile) && foundation::copyFileDurably(path, r.incoming);
    if (!copied) {
        if (error && !failsAt(ReplaceStep::CopyRestoredFile)) *error = std::error_code(errno, std::generic_category());
        removeWithSideFiles(r.incoming);
        return ReplaceResult::Failed;
    }
    return putInPlace(r);
}

unsigned MNDataRestore::restoreXMLDataAtPath(const fs::path& path, const nlohmann::json& options) {
    foundation::MutexLock lock(restoreMutex());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return MNDataRestoreResultNoFile;

    MNDataCodec::CompanionSettings settings;
    std::error_code writeError;
    // Decoded straight into the incoming file beside the store's, while the store still has its
    // own open: the file checked and put in place is the one written here, and a copy of it
    // would be one more pass over it and one more synced write.
    Replacement r = startReplacement();
    bool decoded = !failsAt(ReplaceStep::CopyRestoredFile) &&
                   MNDataCodec::decodeXMLDataAtPathIntoFile(path, r.incoming, options, &settings, &writeError);
    bool restored = decoded && putInPlace(r) == ReplaceResult::Replaced;
    fs::remove(path, ec);
    // A full device says nothing about the document; the user must not take it for a bad one.
    if (!restored) {
        return writeError == std::errc::no_space_on_device ? MNDataRestoreResultNoSpace : MNDataRestoreResultRefused;
    }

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
