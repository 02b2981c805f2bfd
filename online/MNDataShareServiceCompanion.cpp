// The companion side of the data-share service: the own backup before the first partner copy,
// the download and restore of the partner's newest copy, and the ways out.
#include <fcntl.h>
#include <unistd.h>

#include "model/DBInfo.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/MNNotification.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNDataShareService.h"
#include "online/MNDataShareServiceObservers.h"
#include "online/MNDataShareServiceUploader.h"
#include "online/MNDeviceFullAlert.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNServiceTask.h"
#include "online/MNUserInfo.h"
#include "online/MNWebService.h"
#include "online/UncarriedRecordAlert.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"

using foundation::Error;
using foundation::Localized;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadedCopyName = "datashare.xml";

Error companionError(long code) { return Error(CompanionErrorDomain, code); }

// The downloaded copy put in place as "datashare.xml": written under a temporary name of the
// owner's only, then renamed, so a reader never finds half a file. False on any failure, with
// nothing left behind.
bool placeDownloadedCopy(const fs::path& downloaded, const fs::path& destination, std::error_code& error) {
    const fs::path partial = destination.parent_path() / (std::string(".") + kDownloadedCopyName + ".part");
    fs::remove(partial, error);
    error.clear();
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    const int in = ::open(downloaded.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t written = 0; ok && written < got;) {
            const ssize_t put = ::write(out, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno != EINTR) ok = false;
            if (put > 0) written += put;
        }
    }
    if (!ok) error = std::error_code(errno ? errno : EIO, std::generic_category());
    if (in >= 0) ::close(in);
    if (ok && ::fsync(out) != 0) {
        ok = false;
        error = std::error_code(errno, std::generic_category());
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        error = std::error_code(errno, std::generic_category());
    }
    if (ok) {
        fs::remove(destination, error);
        error.clear();
        fs::rename(partial, destination, error);
        ok = !error;
    }
    std::error_code ignored;
    if (!ok) fs::remove(partial, ignored);
    fs::remove(downloaded, ignored);
    return ok;
}

bool tableHasRows(const char* sql) {
    DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    if (!db) return false;
    ResultSet rs = db->executeQuery(sql);
    return rs.next();
}

} // namespace

// ---- Download and restore of the partner's copy ----------------------------------------------

std::shared_ptr<MNServiceTask> MNDataShareService::getCompanionDataURLOnCompletion(ReplyCompletion completion,
                                                                                    Failure failure) {
    return MNWebService::sharedService().get(
        "api/v2/companion_data_items/latest.json",
        [completion](const json& reply) {
            if (completion) completion(reply);
        },
        [failure](const Error& error) {
            if (failure) failure(error);
        });
}

std::shared_ptr<MNServiceTask> MNDataShareService::downloadCompanionDataWithURL(const std::string& url,
                                                                                 PathCompletion completion,
                                                                                 Failure failure) {
    return MNWebService::sharedService().downloadTaskWithURL(
        url,
        [completion, failure](const fs::path& location) {
            const fs::path destination = foundation::Folders::documents() / kDownloadedCopyName;
            std::error_code error;
            if (!placeDownloadedCopy(location, destination, error)) {
                if (failure)
                    failure(Error("NSCocoaErrorDomain", error.value(), {{"NSLocalizedDescription", error.message()}}));
                return;
            }
            if (completion) completion(destination);
        },
        [failure](const Error& error) {
            if (failure) failure(error);
        });
}

void MNDataShareService::downloadData() {
    if (needsServiceUpdate()) return;
    // A download under way runs to its end, which the reply limits bound, and tells how it
    // ended; replaced by the next activation's, a slow one would be dropped without a word.
    if (getDownloadInfoTask_ || downloadTask_) return;
    setGetDownloadInfoTask(getCompanionDataURLOnCompletion(
        [this](const json& reply) {
            getDownloadInfoTask_.reset();
            // Outside input: a name or address that is not a text is no copy.
            const json& name = mnjson::member(reply, "name");
            const json& url = mnjson::member(reply, "url");
            if (!name.is_string()) return;
            if (lastSharedDataRestoredName() == name.get<std::string>()) return;
            if (!url.is_string() || url.get<std::string>().empty()) return;
            setDownloadTask(downloadCompanionDataWithURL(
                url.get<std::string>(),
                [this, copy = name.get<std::string>()](const fs::path& path) {
                    downloadTask_.reset();
                    restoreXMLDataNamed(copy, path);
                },
                [this](const Error& error) {
                    downloadTask_.reset();
                    downloadFailed(error, CompanionErrorDownloadFailed);
                }));
        },
        [this](const Error& error) {
            getDownloadInfoTask_.reset();
            downloadFailed(error, CompanionErrorLatestRequestFailed);
        }));
}

// A reply too slow for its limit ends with the message every slow reply ends with; any other
// failure with the step's own.
void MNDataShareService::downloadFailed(const Error& error, long code) {
    if (error.domain == URLErrorDomain && error.code == URLErrorTimedOut) ShowNetworkFailureAlert();
    else showCompanionAlertWithEror(companionError(code));
}

void MNDataShareService::cancelDownloadData() {
    setDownloadTask(nullptr);
    setGetDownloadInfoTask(nullptr);
}

void MNDataShareService::restoreXMLDataNamed(const std::string& name, const fs::path& path) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const unsigned result = MNDataRestore::restoreXMLDataAtPath(path, {{"companionDataOnly", true}});
    switch (result) {
    case MNDataRestoreResultRestored:
        setLastSharedDataRestoredName(name);
        foundation::NotificationCenter::defaultCenter().post(MNCompanionRestoredDataNotification, nullptr, this);
        return;
    case MNDataRestoreResultRefused: showCompanionAlertWithEror(companionError(CompanionErrorCopyInvalid)); return;
    case MNDataRestoreResultNoFile: showCompanionAlertWithEror(companionError(CompanionErrorCopyMissing)); return;
    case MNDataRestoreResultNoSpace: ShowDeviceFullAlert(); return;
    case MNDataRestoreResultFailed: showCompanionAlertWithEror(companionError(CompanionErrorRestoreFailed)); return;
    default: return;
    }
}

// ---- The own backup --------------------------------------------------------------------------

bool MNDataShareService::storeHoldsOwnData() {
    return Period::hasData() || MNNote2::hasData() || tableHasRows("SELECT 1 FROM symptoms WHERE custom != 0 LIMIT 1") ||
           tableHasRows("SELECT 1 FROM moods WHERE custom != 0 LIMIT 1") || tableHasRows("SELECT 1 FROM pills LIMIT 1") ||
           tableHasRows("SELECT 1 FROM notifications LIMIT 1");
}

void MNDataShareService::backupCompanionDataIfNeededAndDownloadSharedData() {
    // At a start the account can answer before the store has opened: read then, the store would
    // hold no own data, and the partner's copy would replace it unsaved. The choice waits for it.
    if (MNDataStore::defaultStore().status() != DataStoreStatusReady) {
        observers_->storeReady = foundation::NotificationCenter::defaultCenter().addObserver(
            MNDataStoreStatusChangedNotification, [this](const foundation::Notification&) {
                if (MNDataStore::defaultStore().status() != DataStoreStatusReady) return;
                observers_->storeReady.reset();
                backupCompanionDataIfNeededAndDownloadSharedData();
            });
        return;
    }
    observers_->storeReady.reset();
    if (hasBackedUpCompanionData()) {
        downloadData();
        return;
    }
    // The first copy replaces the whole store: anything of the user's own is backed up first.
    if (!storeHoldsOwnData()) {
        setHasBackedUpCompanionData(true);
        downloadData();
        return;
    }
    MNBackupService::sharedService().backupOnCompletion(
        [this] {
            setHasBackedUpCompanionData(true);
            auto& account = MNAccountService::sharedService();
            if (auto user = account.currentUserInfo()) {
                user->backupsCount = 1;
                account.setCurrentUserInfo(std::move(user));
            }
            showCompanionDataBackedUpAlert();
            downloadData();
        },
        [this](const Error& error) {
            // Once the record is gone the own data is backed up, and the partner's copy follows.
            if (const auto record = UncarriedRecordOfError(error))
                ShowUncarriedRecordAlert("", Localized("Attempt to back up your app data has failed."), *record,
                                         UncarriedDoor::OnlineBackup,
                                         [this] { backupCompanionDataIfNeededAndDownloadSharedData(); });
            else
                showCompanionBackupFailedAlert();
        },
        [this] { showCompanionBackupTimeSkewedAlert(); });
}

std::shared_ptr<MNServiceTask> MNDataShareService::restoreCompanionBackupDataOnCompletion(URLCompletion completion,
                                                                                          Failure failure) {
    auto call = [completion](std::optional<std::string> url) {
        if (completion) completion(url);
    };
    auto fail = [failure](const Error& error) {
        if (failure) failure(error);
    };
    const auto user = MNAccountService::sharedService().currentUserInfo();
    // The account's count may lag behind the backup this device made before the partner's data
    // replaced its own: that backup is asked for whatever the count says.
    if (!user || (user->backupsCount == 0 && !hasBackedUpCompanionData())) {
        call(std::nullopt);
        return nullptr;
    }
    return MNBackupService::sharedService().getLatestBackupOnCompletion(
        [this, call, fail](const json& reply) {
            const json& response = mnjson::member(reply, "response");
            const auto status = mnjson::integer(mnjson::member(response, "status"));
            // Only "not found" means the account has no backup; any other refusal must not
            // let the chain go on to clear the store and sign out or delete the account.
            if (status == 404) return call(std::nullopt);
            const json& url = mnjson::member(response, "url");
            if (!status || *status > 200 || !url.is_string() || url.get<std::string>().empty())
                return fail(Error(MNWebServiceErrorDomain, status && *status > 200 ? static_cast<long>(*status) : 500));
            const std::string address = url.get<std::string>();
            setRestoreCompanionBackupTask(MNBackupService::sharedService().restoreBackupFromURL(
                address, [call, address] { call(address); }, fail));
        },
        fail);
}

// ---- Clearing --------------------------------------------------------------------------------

bool MNDataShareService::clearCompanionData() {
    const DatabaseHandle db = MNDataStore::defaultStore().currentDB();
    if (!db) return false;
    // All of the partner's data goes or none of it: a part left behind would pass for the
    // user's own, and the metadata that names it stays until it is gone.
    Database::Transaction unit(*db);
    // The settings go last: their working copies are reset at once and read back on failure.
    const bool cleared = unit.active() && Period::removeAll() && MNNote2::removeAll() && Symptom::removeAllCustom() &&
                         Mood::removeAllCustom() && MNPill::removeAll() && MNNotification::removeAll() &&
                         MNOvulation::removeAll() && DBInfo::removeAll() && unit.commit();
    if (!cleared) {
        unit.rollback();
        DBInfo::exportInfoToUserDefaults();
        ShowAlert(Localized("Error"), Localized("The partner's data could not be removed from this device."));
        return false;
    }
    clearCompanionMetaData();
    return true;
}

void MNDataShareService::clearCompanionMetaData() {
    setLastSharedDataRestoredName(std::nullopt);
    setHasBackedUpCompanionData(false);
}

// ---- The ways out ----------------------------------------------------------------------------

void MNDataShareService::holdStep(std::shared_ptr<MNServiceTask>& holder,
                                  const std::function<std::shared_ptr<MNServiceTask>()>& start) {
    // A step that completes at once has already started the next one, whose task must stay.
    const std::uint64_t step = ++chainStep_;
    auto task = start();
    if (step == chainStep_) setTask(holder, std::move(task));
}

void MNDataShareService::restoreOwnBackupThen(std::shared_ptr<MNServiceTask>& holder, Failure restoreFailure,
                                              std::function<void(bool)> next) {
    if (!hasEverRestoredSharedData()) {
        // No partner data was ever in the store: nothing to bring back.
        next(false);
        return;
    }
    holdStep(holder, [&] {
        return restoreCompanionBackupDataOnCompletion(
            [next](const std::optional<std::string>& url) {
                foundation::dispatchMain([next, nothing = !url] { next(nothing); });
            },
            [restoreFailure](const Error& error) {
                if (restoreFailure) restoreFailure(error);
            });
    });
}

void MNDataShareService::restoreDataAndDeregisterAndLogoutCompanionOnCompletion(Completion completion,
                                                                                Failure restoreFailure,
                                                                                OptionalFailure deregisterFailure,
                                                                                Failure logoutFailure) {
    const std::uint64_t chain = ++logoutChain_;
    restoreOwnBackupThen(restoreDeregisterLogoutTask_, restoreFailure,
                         [this, chain, completion, deregisterFailure, logoutFailure](bool nothingCameBack) {
        if (chain != logoutChain_) return;
        auto loggedOut = [this, chain, completion, nothingCameBack](const json&) {
            if (chain != logoutChain_) return;
            if (!nothingCameBack) clearCompanionMetaData();
            else if (!clearCompanionData()) return; // told; the partner's data stays named
            if (completion) completion();
        };
        auto deregistered = [this, chain, loggedOut, logoutFailure](const json&) {
            if (chain != logoutChain_) return;
            holdStep(restoreDeregisterLogoutTask_, [&] {
                return MNAccountService::sharedService().logoutOnCompletion(loggedOut, [logoutFailure](const Error& e) {
                    if (logoutFailure) logoutFailure(e);
                });
            });
        };
        holdStep(restoreDeregisterLogoutTask_, [&] {
            return MNAccountService::sharedService().deregisterRemoteDeviceOnCompletion(
                deregistered, [deregisterFailure](const std::optional<Error>& error) {
                    if (deregisterFailure) deregisterFailure(error);
                });
        });
    });
}

void MNDataShareService::restoreDataAndDeleteCompanionOnCompletion(Completion completion, Failure restoreFailure,
                                                                   Failure deleteFailure) {
    const std::uint64_t chain = ++deleteChain_;
    restoreOwnBackupThen(restoreDeleteTask_, restoreFailure,
                         [this, chain, completion, deleteFailure](bool nothingCameBack) {
        if (chain != deleteChain_) return;
        auto deleted = [this, chain, completion, nothingCameBack](const json&) {
            if (chain != deleteChain_) return;
            if (!nothingCameBack) clearCompanionMetaData();
            else if (!clearCompanionData()) return; // told; the partner's data stays named
            if (completion) completion();
        };
        holdStep(restoreDeleteTask_, [&] {
            return MNAccountService::sharedService().deleteAccountOnCompletion(deleted, [deleteFailure](const Error& e) {
                if (deleteFailure) deleteFailure(e);
            });
        });
    });
}

void MNDataShareService::showNetworkAlert() {
    if (!IsInternetReachable()) ShowAlert(Localized("Error"), Localized("No internet connection."));
    else ShowAlert(Localized("Error"), serverProblemMessage());
}

void MNDataShareService::restoreDataAndDeregisterAndLogoutCompanion() {
    restoreDataAndDeregisterAndLogoutCompanionOnCompletion(
        [this] {
            if (!Period::hasData() && !MNNote2::hasData())
                foundation::NotificationCenter::defaultCenter().post(MNCompanionLoggedOutNotification, nullptr, this);
        },
        [this](const Error& error) { showCompanionRestoreDataFailedAlertWithError(error); },
        [this](const std::optional<Error>&) { showNetworkAlert(); }, [this](const Error&) { showNetworkAlert(); });
}

void MNDataShareService::restoreDataAndDeleteCompanion() {
    restoreDataAndDeleteCompanionOnCompletion(
        [this] { showCompanionAccountRestoredDeletedAlert(); },
        [this](const Error& error) { showCompanionRestoreDataFailedAlertWithError(error); },
        [this](const Error&) { showNetworkAlert(); });
}

void MNDataShareService::cancelRestoreDataAndDeregisterAndLogoutCompanion() {
    ++logoutChain_;
    setRestoreDeregisterLogoutTask(nullptr);
}

void MNDataShareService::cancelRestoreDataAndDeleteCompanion() {
    ++deleteChain_;
    setRestoreDeleteTask(nullptr);
}
