#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/UncarriedRecord.h"
#include "online/MNS3Uploader.h"
#include "online/MNServiceTask.h"
#include "online/MNServiceVersionUpdateStatus.h"
#include "online/MNWebService.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"

// -1: the store's snapshot was unusable, the account had no signed-in user, or the registration
// reply did not report status 200.
inline constexpr const char* MNBackupServiceErrorDomain = "MNBackupServiceErrorDomain";
inline constexpr long MNBackupServiceErrorFailed = -1;
// A row lies on a day the backup document cannot carry; userInfo "day" is its day key (0 for a
// text that is no key) and "record" the UncarriedRecord as JSON.
inline constexpr long MNBackupServiceErrorDayBeyondRecordDays = -2;

// Posted on the main loop, object the service, no user info, when a check finds a newer backup
// service version.
inline constexpr const char* MNBackupServiceVersionUpdateStatusChangedNotification =
    "MNBackupServiceVersionUpdateStatusChangedNotification";

// The online backup: the whole store as a backup document in object storage under the user's
// folder, registered with the account; listing, fetching, downloading and restoring backups;
// the automatic backup; the backup-service version check. It lives on the main loop, where
// the web-service layer and the uploader deliver, so every block is called there. The two
// flags under the lock may be read from any thread.
class MNBackupService : public MNS3UploaderDelegate {
public:
    using Completion = std::function<void()>;
    using Failure = std::function<void(const foundation::Error& error)>;
    using TimeIssue = std::function<void()>;
    using ReplyCompletion = std::function<void(const nlohmann::json& reply)>;
    using PathCompletion = std::function<void(const std::filesystem::path& path)>;

    static MNBackupService& sharedService();

    // A second start without stop does nothing. stop ends a running backup without calling its
    // blocks, cancels the version check and forgets a waiting automatic backup.
    void start();
    void stop();
    bool started() const { return started_; }

    // One backup at a time: store snapshot, document, upload, registration. Asked for while one
    // runs, it waits for that one and reports its result. Exactly one block of each caller is
    // called, after the backup has ended, unless it is cancelled or the service stopped.
    void backupOnCompletion(Completion completion, Failure failure, TimeIssue timeIssue);
    // Ends a running backup without calling its blocks.
    void cancelBackup();
    // Backs up now, after the log-in, or not at all, by the account status.
    void autoBackup();
    void accountStatusChanged(const foundation::Notification& notification);

    // The list's "response" "items"; a reply without such an array fails with
    // URLErrorBadServerResponse.
    std::shared_ptr<MNServiceTask> getBackupsOnCompletion(ReplyCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> getBackupWithID(std::int64_t backupID, ReplyCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> getLatestBackupOnCompletion(ReplyCompletion completion, Failure failure);
    // Downloads a document (within the web-service layer's download cap) and places it as
    // "restore.xml" in the documents folder; the completion gets that path.
    std::shared_ptr<MNServiceTask> downloadBackupWithURL(const std::string& url, PathCompletion completion,
                                                         Failure failure);
    // Downloads and restores the store from the document; the old data stays on any failure. A
    // download or restore that found the device full fails with RestoreErrorDomain code 3.
    std::shared_ptr<MNServiceTask> restoreBackupFromURL(const std::string& url, Completion completion,
                                                        Failure failure);
    // The restore of a placed document; results 1, 2 and 3 become RestoreErrorDomain errors of
    // that code.
    void restoreDocumentAtPath(const std::filesystem::path& path, const Completion& completion,
                               const Failure& failure);
    // Registration: {"file_size", "name"} of the uploaded document.
    std::shared_ptr<MNServiceTask> postBackupInfo(const nlohmann::json& info, ReplyCompletion completion,
                                                  Failure failure);

    void checkServiceVersionUpdate();
    std::uint64_t serviceVersionUpdateStatus() const;
    const nlohmann::json& versionUpdateDescription() const { return versionUpdateDescription_; }
    // The address of the backup service description document; empty without storage.
    static std::string serviceDescriptionURL();

    bool isBackingUp() const;
    bool shouldAutoBackup() const { return shouldAutoBackup_; }
    const nlohmann::json& backupInfo() const { return backupInfo_; }

    void showTimeSkewedErrorAlert();

    // The uploader's reports.
    void s3UploaderDidFinish(MNS3Uploader& uploader) override;
    void s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<foundation::Error>& error) override;
    void s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) override;

    // Where a copy of the store for a backup once went in the temporary folder (one left there is
    // removed), and the placed download in the documents.
    static std::filesystem::path backupSnapshotPath();
    static std::filesystem::path restoreDocumentPath();
    // Whether a user id may name the user's folder in an object key.
    static bool isUsableUserID(const std::string& uniqueID);

    // Tests: the store's snapshot fails.
    static void failSnapshotForTesting(bool fail);
    // Tests: the worker waits before writing the document while held, and how many wait so.
    static void holdDocumentForTesting(bool hold);
    static int documentsWaitingForTesting();
    // Tests: the worker waits before copying the store while held, and how many wait so.
    static void holdStoreCopyForTesting(bool hold);
    static int storeCopiesWaitingForTesting();
    // Tests: what a check found (nothing is posted).
    void setVersionUpdateForTesting(nlohmann::json description,
                                    std::uint64_t status = MNServiceVersionUpdateStatusAvailable) {
        versionUpdateDescription_ = std::move(description);
        setServiceVersionUpdateStatus(status);
    }

    MNBackupService(const MNBackupService&) = delete;
    MNBackupService& operator=(const MNBackupService&) = delete;

private:
    MNBackupService() = default;
    // The day an automatic backup last said it could not carry: said again only for another.
    static constexpr const char* kToldDayKey = "MNAutoBackupToldDayBeyondRecordDays";
    void setIsBackingUp(bool value);
    void setServiceVersionUpdateStatus(std::uint64_t status);
    void setBackupUploader(std::shared_ptr<MNS3Uploader> uploader);
    void setPostBackupTask(std::shared_ptr<MNServiceTask> task);
    void setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task);
    // A copy of the whole store into memory, started; none when it cannot be.
    static std::unique_ptr<Database::MemoryCopy> beginStoreCopy();
    void copyStore(std::uint64_t backup, std::string uniqueID);
    // The document of the copy, which must hold a schema version, with the live values read now.
    void writeDocument(std::uint64_t backup, DatabaseHandle snapshot, std::string uniqueID);
    struct PreparedDocument {
        std::string bytes;       // empty when the snapshot could not be written
        std::string payloadHash; // hex SHA-256 of the bytes, for the signature
        std::optional<UncarriedRecord> uncarried; // the first row no document can carry, when that is why
    };
    void uploadToS3(PreparedDocument document, const std::string& uniqueID);
    void cleanupBackupResources();
    bool isCurrentUploader(const MNS3Uploader& uploader) const;
    // Ends the backup, then tells every caller.
    void finishWithFailure(const foundation::Error& error);
    void finishWithSuccess();
    void finishWithTimeIssue();

    mutable foundation::Mutex mutex_;
    bool isBackingUp_ GUARDED_BY(mutex_) = false;
    std::uint64_t serviceVersionUpdateStatus_ GUARDED_BY(mutex_) = MNServiceVersionUpdateStatusNone;
    nlohmann::json versionUpdateDescription_;
    nlohmann::json backupInfo_;
    std::shared_ptr<MNS3Uploader> backupUploader_;
    std::shared_ptr<MNServiceTask> postBackupTask_;
    std::shared_ptr<MNServiceTask> getServiceUpdateTask_;
    // The callers of the running backup: the one that started it, then those that asked while it ran.
    struct Blocks {
        Completion completion;
        Failure failure;
        TimeIssue timeIssue;
    };
    std::vector<Blocks> backupBlocks_;
    // Counts backups and their ends, so that a document written for one that has ended is dropped.
    std::uint64_t backupGeneration_ = 0;
    bool shouldAutoBackup_ = false;
    bool started_ = false;
    foundation::ObserverToken accountObserver_;
};
