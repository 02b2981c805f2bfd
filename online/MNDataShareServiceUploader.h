#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "model/UncarriedRecord.h"
#include "online/MNS3Uploader.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Application.h"

// The partner-sharing error domain and its step codes; any other code is the partner service's
// own from an HTTP 422 reply.
inline constexpr const char* CompanionErrorDomain = "CompanionErrorDomain";
enum CompanionErrorCode : long {
    CompanionErrorUploadFailed = -1,
    // The store could not be read into a copy; userInfo "record" names a row on a day no copy
    // carries (UncarriedRecord as JSON), when that is why.
    CompanionErrorCopyNotOpenable = -2,
    CompanionErrorCopyInvalid = -3,
    CompanionErrorCopyMissing = -4,
    CompanionErrorDownloadFailed = -5,
    CompanionErrorLatestRequestFailed = -6,
    CompanionErrorBusy = -7,
    // A sound copy that could not be put in place of the store: the own data stays.
    CompanionErrorRestoreFailed = -8,
    CompanionErrorRegistrationFailed = -1999,
    CompanionErrorInvalidEmail = -1001,
    CompanionErrorPartnerHasAccount = -1002,
};

// Turns the store into the partner copy and publishes it: a snapshot of the open store taken on
// the main loop, the partner document written from it on a worker, the document put into object
// storage under the user's folder and registered with the partner service. One upload at a
// time, inside a background task whose expiry cancels it. Use it on the main loop; every result
// block but the busy refusal comes there.
//
// Each upload has a token and a temporary file of its own: a result of an upload that was
// cancelled (or replaced by a new start) is dropped, and its file is never another upload's.
class MNDataShareServiceUploader : public MNS3UploaderDelegate {
public:
    using Completion = std::function<void()>;
    using Failure = std::function<void(const foundation::Error& error)>;
    using TimeIssue = std::function<void()>;

    static MNDataShareServiceUploader& sharedService();

    // `path` is the open store's file; `excludedDataTypes` the eight exclude options. Busy: the
    // failure at once, on the caller's thread, with -7, and nothing else changes.
    void startUploadOfDatabaseAtPath(const std::string& path, const std::string& userID,
                                     const nlohmann::json& excludedDataTypes, Completion completion, Failure failure,
                                     TimeIssue timeIssue);
    // Ends the running upload; nothing is reported for it afterwards.
    void cancel();

    bool isUploading() const { return isUploading_; }
    ui::BackgroundTaskIdentifier bgTask() const { return bgTask_; }
    const nlohmann::json& uploadInfo() const { return uploadInfo_; }
    // The running upload's temporary copy of the store ("" when idle).
    std::filesystem::path temporaryFile() const { return temporaryFile_; }
    // The object key of a partner copy.
    static std::string objectKey(const std::string& userID, const std::string& name);

    // Registration: "companion_data_item[file_size]" and "[name]" from {"file_size", "name"}.
    std::shared_ptr<MNServiceTask> postCompanionDataInfo(const nlohmann::json& info,
                                                         std::function<void(const nlohmann::json&)> completion,
                                                         Failure failure);

    // The uploader's reports.
    void s3UploaderDidFinish(MNS3Uploader& uploader) override;
    void s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<foundation::Error>& error) override;
    void s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) override;

    // Tests: while held, the worker waits before it opens the snapshot; preparationsWaiting()
    // counts those waiting. Releasing lets them all go.
    static void holdPreparationForTesting(bool hold);
    static int preparationsWaitingForTesting();

    MNDataShareServiceUploader(const MNDataShareServiceUploader&) = delete;
    MNDataShareServiceUploader& operator=(const MNDataShareServiceUploader&) = delete;

private:
    MNDataShareServiceUploader() = default;
    void preparationFinished(std::uint64_t token, const std::string& document, long errorCode,
                             const UncarriedRecord& uncarried);
    void uploadCompanionData(const std::string& document);
    void cleanupUploadResources();
    bool isCurrentUploader(const MNS3Uploader& uploader) const;
    void setUploader(std::shared_ptr<MNS3Uploader> uploader);
    void setPostUploadInfoTask(std::shared_ptr<MNServiceTask> task);

    bool isUploading_ = false;
    std::uint64_t token_ = 0;
    ui::BackgroundTaskIdentifier bgTask_ = ui::BackgroundTaskInvalid;
    std::string userID_;
    std::filesystem::path temporaryFile_;
    Completion uploadCompletionBlock_;
    Failure uploadFailureBlock_;
    TimeIssue uploadTimeIssueBlock_;
    std::shared_ptr<MNS3Uploader> uploader_;
    std::shared_ptr<MNServiceTask> postUploadInfoTask_;
    nlohmann::json uploadInfo_;
};
