/*
 * Asks the web service for backup lists and single backups, downloads and restores a backup
 * document, and checks for a newer backup service. A restore runs as a chain: the download places
 * the file at restoreDocumentPath, its completion hands that path to restoreDocumentAtPath, and
 * one failure block takes the errors of both steps. The version check calls no caller's block; it
 * leaves its result in the status and the description and announces it by notification.
 */
#include <atomic>
#include <cerrno>
#include <system_error>

#include "model/MNDataRestore.h"
#include "online/MNBackupService.h"
#include "online/MNUserInfo.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"

namespace fs = std::filesystem;
using foundation::Error;
using nlohmann::json;

// ---- Listing and fetching --------------------------------------------------------------------

std::shared_ptr<MNServiceTask> MNBackupService::getBackupsOnCompletion(ReplyCompletion completion, Failure failure) {
    return MNWebService::sharedService().get(
        "backups.json?count15=1",
        [completion = std::move(completion), failure](const json& reply) {
            // The completion gets the bare array, not the whole reply. {"response": {"items": []}}
            // is a proper answer and reports an empty list.
            const json& items = mnjson::member(mnjson::member(reply, "response"), "items");
            // A reply cut short or malformed holds no list; read as an empty one it would tell
            // the user that the backups are gone.
            if (!items.is_array()) {
                if (failure) {
                    failure(Error::withDescription(URLErrorDomain, URLErrorBadServerResponse,
                                                   "The backup list reply holds no list."));
                }
                return;
            }
            if (completion) completion(items);
        },
        failure);
}

// The reply is passed on whole and unchecked, unlike the list's, so the caller has to test its
// shape. ID 42 asks for "backups/42.json".
std::shared_ptr<MNServiceTask> MNBackupService::getBackupWithID(std::int64_t backupID, ReplyCompletion completion,
                                                                Failure failure) {
    return MNWebService::sharedService().get("backups/" + std::to_string(backupID) + ".json", std::move(completion),
                                             std::move(failure));
}

std::shared_ptr<MNServiceTask> MNBackupService::getLatestBackupOnCompletion(ReplyCompletion completion,
                                                                            Failure failure) {
    return MNWebService::sharedService().get("backups/latest.json", std::move(completion), std::move(failure));
}

// ---- Downloading and restoring ---------------------------------------------------------------

std::shared_ptr<MNServiceTask> MNBackupService::downloadBackupWithURL(const std::string& url,
                                                                      PathCompletion completion, Failure failure) {
    return MNWebService::sharedService().downloadTaskWithURL(
        url,
        [completion = std::move(completion), failure](const fs::path& location) {
            // Written beside its place and renamed, so that "restore.xml" is never half there.
            static std::atomic<unsigned> counter{0};
            const fs::path target = restoreDocumentPath();
            // The counter gives each download its own partial name, such as
            // "restore.xml.partial-1", so two at once do not write into one file. It starts again
            // at every launch, so a leftover may bear the same name and is removed first.
            const fs::path partial =
                fs::path(target.string() + ".partial-" + std::to_string(++counter));
            std::error_code ec;
            fs::remove(partial, ec);
            int cause = 0;
            bool placed = foundation::copyFileDurably(location, partial);
            if (!placed) {
                // Taken straight after the failed copy, before the clean-up below can overwrite
                // errno.
                cause = errno;
            } else {
                fs::rename(partial, target, ec);
                placed = !ec;
                cause = ec.value();
            }
            if (!placed) {
                std::error_code ignored;
                fs::remove(partial, ignored);
                // Without a recorded cause the error becomes EIO, because code 0 would read as
                // success.
                const int code = cause != 0 ? cause : EIO;
                if (failure) failure(Error::withDescription(foundation::POSIXErrorDomain, code, std::generic_category().message(code)));
                return;
            }
            if (completion) completion(target);
        },
        failure);
}

std::shared_ptr<MNServiceTask> MNBackupService::restoreBackupFromURL(const std::string& url, Completion completion,
                                                                     Failure failure) {
    // A download that found the device full is a restore that did: no server problem.
    Failure told = [failure](const Error& error) {
        if (!failure) return;
        // Domain and code are tested together, since a code has meaning only within its domain.
        // Errors from restoreDocumentAtPath already carry RestoreErrorDomain and pass through
        // unchanged.
        const bool noSpace = error.domain == foundation::POSIXErrorDomain && error.code == ENOSPC;
        failure(noSpace ? Error(RestoreErrorDomain, MNDataRestoreResultNoSpace) : error);
    };
    return downloadBackupWithURL(
        url, [this, completion, told](const fs::path& path) { restoreDocumentAtPath(path, completion, told); }, told);
}

// Restores synchronously and then calls one of the two blocks, if it is set. The document is
// already gone by then, so another try needs a new download.
void MNBackupService::restoreDocumentAtPath(const fs::path& path, const Completion& completion,
                                            const Failure& failure) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const unsigned result = MNDataRestore::restoreXMLDataAtPath(path, nullptr);
    // The restore removes the document unless it was missing; a refused one must not linger.
    std::error_code ignored;
    fs::remove(path, ignored);
    if (result == MNDataRestoreResultRestored) {
        if (completion) completion();
        return;
    }
    // The error's code is the restore's answer: 1 refused, 2 missing, 3 no space.
    if (failure) failure(Error(RestoreErrorDomain, static_cast<long>(result)));
}

// ---- The service version ---------------------------------------------------------------------

std::string MNBackupService::serviceDescriptionURL() {
    auto configuration = MNWebService::sharedService().configuration();
    if (!configuration || configuration->storageHost().empty()) return {};
    // Host and bucket are joined as they are, with no separator added: bucket "b" gives
    // "b-backup-service".
    return configuration->storageHost() + configuration->bucket() + "-backup-service/service_desc_for_ios_vireon.json";
}

// The status goes back to none before the request, so a failed check, a malformed description or
// an unchanged version leaves it there. The description of an earlier find is kept, so it means
// something only while the status says available.
void MNBackupService::checkServiceVersionUpdate() {
    setServiceVersionUpdateStatus(MNServiceVersionUpdateStatusNone);
    const std::string url = serviceDescriptionURL();
    if (url.empty()) {
        setGetServiceUpdateTask(nullptr);
        return;
    }
    setGetServiceUpdateTask(MNWebService::sharedService().getWithURL(
        url,
        [this](const json& reply) {
            const json& description = mnjson::member(reply, "backup_service_description");
            if (!description.is_object()) return;
            const auto version = mnjson::integer(mnjson::member(description, "version"));
            // An equal version is no news: with 5 built in, a reply of 5 stays quiet and 6 is
            // reported.
            if (!version || *version <= device::ApplicationInfo::main().backupServiceVersion()) return;
            // Description and status are stored before the post, so an observer that reads the
            // service finds both in place.
            versionUpdateDescription_ = description;
            setServiceVersionUpdateStatus(MNServiceVersionUpdateStatusAvailable);
            foundation::NotificationCenter::defaultCenter().post(MNBackupServiceVersionUpdateStatusChangedNotification,
                                                                 nullptr, this);
        },
        [](const Error&) {}));
}
