#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"

class MNServiceTask;
struct MNCompanionMessage;
struct UncarriedRecord;
struct MNCompanionMessagePage;
namespace foundation {
struct Notification;
class ObserverToken;
}

// Posted after a partner's copy was restored into the store (companion side).
inline constexpr const char* MNCompanionRestoredDataNotification = "MNCompanionRestoredDataNotification";
// Posted when a companion account was cleared because its partner record became invalid, and
// when signing the companion out left an empty store.
inline constexpr const char* MNCompanionLoggedOutNotification = "MNCompanionLoggedOutNotification";
// Posted on the main loop, object the service, no user info, when the partner-service version
// status is reset by a check or a check finds a newer version.
inline constexpr const char* MNDataShareServiceVersionUpdateStatusChangedNotification =
    "MNDataShareServiceVersionUpdateStatusChangedNotification";

// User defaults of the service.
inline constexpr const char* hasPreviouslyUploadedSharedDataKey = "hasPreviouslyUploadedSharedData";
inline constexpr const char* hasBackedUpCompanionDataKey = "hasBackedUpCompanionData";
inline constexpr const char* dataShareServiceNeedsUpdateKey = "dataShareServiceNeedsUpdate";

// The partner-sharing service. On the sharing side it counts local changes, uploads the partner
// copy through MNDataShareServiceUploader, checks the partner service's version and carries the
// invitation calls; it owns the partner alerts. It lives on the main loop, where the web-service
// layer and the uploader deliver; serviceVersionUpdateStatus may be read from any thread.
class MNDataShareService {
public:
    using Completion = std::function<void()>;
    using Failure = std::function<void(const foundation::Error& error)>;
    using ReplyCompletion = std::function<void(const nlohmann::json& reply)>;

    static MNDataShareService& sharedService();

    // While this installation shares its data with a partner, counts one more local change
    // (uploadDataRequestCount) and saves the defaults; otherwise nothing.
    virtual void dataHasChanged();

    // Life cycle (MNDataShareServiceLife.cpp): a second start without stop does nothing; stop
    // uploads pending changes in a background task.
    virtual void start();
    virtual void stop();
    bool started() const { return started_; }
    void restoreDoneNotification(const foundation::Notification& notification);
    void accountStatusChanged(const foundation::Notification& notification);

    // The eight shared data types in their fixed order, and those preselected for an invitation.
    static const std::vector<std::string>& sharedDataTypes();
    static std::map<std::string, bool> defaultEnabledSharedDataTypes();
    // The exclude options of a partner copy for the types shared (names mapped to true).
    static nlohmann::json excludeOptionsForSharedTypes(const std::map<std::string, bool>& enabled);

    std::uint64_t lastAccountStatus() const { return lastAccountStatus_; }

    // ---- Uploads ----
    // Starts an upload only with pending changes, an active account, sharing, a ready store and
    // no demanded service update, in that order; shows nothing otherwise.
    void uploadData();
    // An upload on demand. A failure shows its alert and calls `failure`; a refused device clock
    // shows the clock alert and calls only `timeIssue`.
    void uploadDataOnCompletion(Completion completion, Failure failure, Completion timeIssue = nullptr);
    // While sharing, ends a running upload without a report.
    void cancelUploadData();

    // ---- User defaults ----
    long uploadDataRequestCount() const;
    void setUploadDataRequestCount(long count);
    bool hasPreviouslyUploadedSharedData() const;
    void setHasPreviouslyUploadedSharedData(bool value);
    std::optional<std::string> lastSharedDataRestoredName() const;
    void setLastSharedDataRestoredName(const std::optional<std::string>& name); // none removes it
    // Companion side: a partner's copy was ever restored into the store.
    bool hasEverRestoredSharedData() const;
    bool hasBackedUpCompanionData() const;
    void setHasBackedUpCompanionData(bool value);
    bool needsServiceUpdate() const;
    void setNeedsServiceUpdate(bool value);

    // ---- Version check ----
    void checkServiceVersionUpdate();
    std::uint64_t serviceVersionUpdateStatus() const;
    const nlohmann::json& versionUpdateDescription() const { return versionUpdateDescription_; }
    // The partner service's description document; "" without object storage.
    static std::string serviceDescriptionURL();

    // ---- Invitations ----
    // info: "partnerEmail", "partnerName", "userName", "sharedDataTypes" (texts).
    std::shared_ptr<MNServiceTask> sendInvitationWithInfo(const nlohmann::json& info, ReplyCompletion completion,
                                                          Failure failure);
    std::shared_ptr<MNServiceTask> acceptInvitationOnCompletion(ReplyCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> declineInvitationOnCompletion(ReplyCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> resendInvitationOnCompletion(ReplyCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> disableSharingOnCompletion(ReplyCompletion completion, Failure failure);
    // A 422 reply's error as a CompanionErrorDomain error: the code at "error" / "code" of the
    // reply body (0 when absent).
    static foundation::Error companionErrorForResponseWithError(const foundation::Error& error,
                                                                const nlohmann::json& userInfo = nlohmann::json::object());

    // ---- Partner messages (MNDataShareServiceMessages.cpp) ----
    // Errors reach the caller as the web layer reports them. An id that is not all digits is
    // never sent: the failure comes at once with URLErrorDomain -1000 and no task.
    using PageCompletion = std::function<void(const MNCompanionMessagePage& page)>;
    using MessageCompletion = std::function<void(const MNCompanionMessage& message)>;
    // "0" for either id: the newest page; a before id: the page older than it; an after id: the
    // messages newer than it.
    std::shared_ptr<MNServiceTask> fetchCompanionMessagesAfterID(const std::string& afterID, const std::string& beforeID,
                                                                 PageCompletion completion, Failure failure);
    // mediaItem: the stored photo's {"name", "file_size"}, or null for a text alone.
    std::shared_ptr<MNServiceTask> postCompanionMessage(const std::optional<std::string>& content,
                                                        const nlohmann::json& mediaItem, MessageCompletion completion,
                                                        Failure failure);
    std::shared_ptr<MNServiceTask> deleteCompanionMessageWithID(const std::string& messageID, Completion completion,
                                                                Failure failure);
    std::shared_ptr<MNServiceTask> editCompanionMessageWithID(const std::string& messageID, const std::string& content,
                                                              MessageCompletion completion, Failure failure);

    // ---- Alerts ----
    void showCompanionAlertWithEror(const foundation::Error& error);
    void showTimeSkewedErrorAlert();
    void showCompanionAccountDisabledAlert();
    void showCompanionAccountDisabledRestoringAlert(); // tag 100: its dismissal restores
    void showCompanionAccountRestoredDeletedAlert();
    void showCompanionAccountEnglishOnlyAlert();
    void showCompanionDataBackedUpAlert();
    void showCompanionBackupFailedAlert();
    void showCompanionBackupTimeSkewedAlert();
    void showCompanionRestoreDataFailedAlertWithError(const foundation::Error& error);
    // Dismissal of one of the service's alerts; only tag 100 acts.
    void alertViewDidDismiss(int tag, int buttonIndex);
    static constexpr int kRestoringAlertTag = 100;
    // "There was a problem communicating with the server.  Please try again." and the status line.
    static std::string serverProblemMessage();

    // ---- Companion side (MNDataShareServiceCompanion.cpp) ----
    using PathCompletion = std::function<void(const std::filesystem::path& path)>;
    // The address of the own backup restored, none when there was nothing to restore.
    using URLCompletion = std::function<void(const std::optional<std::string>& url)>;
    using OptionalFailure = std::function<void(const std::optional<foundation::Error>& error)>;
    // The partner's newest copy: the reply ("name", "url") as it comes.
    std::shared_ptr<MNServiceTask> getCompanionDataURLOnCompletion(ReplyCompletion completion, Failure failure);
    // Downloads within the web layer's cap and places the copy as "datashare.xml" (mode 0600) in
    // the documents folder; the completion gets that path.
    std::shared_ptr<MNServiceTask> downloadCompanionDataWithURL(const std::string& url, PathCompletion completion,
                                                                Failure failure);
    // Downloads and restores the partner's newest copy unless it is already in the store.
    void downloadData();
    void cancelDownloadData();
    // Restores a downloaded partner copy (strictly parsed, safely swapped in).
    void restoreXMLDataNamed(const std::string& name, const std::filesystem::path& path);
    // Backs the own data up once before the first partner copy replaces it, then downloads.
    void backupCompanionDataIfNeededAndDownloadSharedData();
    // Restores the companion's own latest backup. Only an inner 404, or an account that counts
    // no backups while this device made none, count as none; any other refusal is a failure in
    // MNWebServiceErrorDomain.
    std::shared_ptr<MNServiceTask> restoreCompanionBackupDataOnCompletion(URLCompletion completion, Failure failure);
    // Removes the partner's data from the store, then the metadata. False, with the user told
    // and nothing removed, when the store refused.
    [[nodiscard]] bool clearCompanionData();
    void clearCompanionMetaData();
    // Whether the store holds data of the user's own: periods, notes, custom symptoms or moods,
    // pills or reminders.
    static bool storeHoldsOwnData();
    // The ways out: the own backup restored, then signed out or the account deleted. A failure
    // ends the chain at its step.
    void restoreDataAndDeregisterAndLogoutCompanionOnCompletion(Completion completion, Failure restoreFailure,
                                                                OptionalFailure deregisterFailure,
                                                                Failure logoutFailure);
    void restoreDataAndDeleteCompanionOnCompletion(Completion completion, Failure restoreFailure,
                                                   Failure deleteFailure);
    virtual void restoreDataAndDeregisterAndLogoutCompanion();
    virtual void restoreDataAndDeleteCompanion();
    void cancelRestoreDataAndDeregisterAndLogoutCompanion();
    void cancelRestoreDataAndDeleteCompanion();

    // Running requests; each setter cancels the task it replaces.
    void setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task);
    void setDownloadTask(std::shared_ptr<MNServiceTask> task);
    void setGetDownloadInfoTask(std::shared_ptr<MNServiceTask> task);
    void setRestoreDeregisterLogoutTask(std::shared_ptr<MNServiceTask> task);
    void setRestoreDeleteTask(std::shared_ptr<MNServiceTask> task);
    void setRestoreCompanionBackupTask(std::shared_ptr<MNServiceTask> task);

    MNDataShareService(const MNDataShareService&) = delete;
    MNDataShareService& operator=(const MNDataShareService&) = delete;

    // ---- Stand-in for tests ----
    // Puts a stand-in (a recording double) in place of the shared service; none restores it.
    static void setSharedServiceForTesting(std::shared_ptr<MNDataShareService> service);
    // Tests: back to a fresh service's state (nothing observed, nothing running).
    void resetForTesting();
    // Tests: a check found this description of a newer version (nothing is posted).
    void setVersionUpdateForTesting(nlohmann::json description) {
        versionUpdateDescription_ = std::move(description);
        setServiceVersionUpdateStatus(1);
    }
    virtual ~MNDataShareService();

protected:
    MNDataShareService();

private:
    struct Observers;
    void setServiceVersionUpdateStatus(std::uint64_t status);
    // An automatic upload (`uploadData`) says a record no copy carries until it is answered.
    void startUpload(Completion completion, Failure failure, Completion timeIssue, bool automatic);
    static constexpr const char* kToldRecordKey = "MNDataShareToldUncarriedRecord";
    // The partner-copy refusal for that record, with the offer to remove it; then uploads again.
    void showUncarriedRecordAlert(const UncarriedRecord& record, const char* toldKey);
    static void setTask(std::shared_ptr<MNServiceTask>& holder, std::shared_ptr<MNServiceTask> task);
    std::shared_ptr<MNServiceTask> postInvitationRequest(const std::string& path, const nlohmann::json& fields,
                                                         std::function<void(const nlohmann::json&)> effect,
                                                         ReplyCompletion completion, Failure failure,
                                                         const nlohmann::json& errorInfo);
    void showAlert(const std::string& title, const std::string& message, const std::string& button, int tag = 0);
    void showNetworkAlert();
    // The alert of a failed step of the download chain (code -6 or -5).
    void downloadFailed(const foundation::Error& error, long code);
    // Holds the task of a leave chain's step that `start` begins.
    void holdStep(std::shared_ptr<MNServiceTask>& holder, const std::function<std::shared_ptr<MNServiceTask>()>& start);
    // The step after the own backup's restore, by leave chain.
    void restoreOwnBackupThen(std::shared_ptr<MNServiceTask>& holder, Failure restoreFailure,
                              std::function<void(bool nothingCameBack)> next);

    bool started_ = false;
    std::uint64_t lastAccountStatus_ = 0;
    mutable foundation::Mutex mutex_;
    std::uint64_t serviceVersionUpdateStatus_ GUARDED_BY(mutex_) = 0;
    nlohmann::json versionUpdateDescription_;
    std::shared_ptr<MNServiceTask> getServiceUpdateTask_, downloadTask_, getDownloadInfoTask_,
        restoreDeregisterLogoutTask_, restoreDeleteTask_, restoreCompanionBackupTask_;
    std::unique_ptr<Observers> observers_;
    // Bumped by each start and cancel of a leave chain: a step of an older chain does not run.
    std::uint64_t logoutChain_ = 0, deleteChain_ = 0, chainStep_ = 0;
};
