#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "online/MNServiceTask.h"
#include "online/StorageClient.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Object.h"

class MNS3Uploader;

// What an uploader reports, always on the main loop; every call is optional.
class MNS3UploaderDelegate : public virtual ui::Object {
public:
    // The object is stored.
    virtual void s3UploaderDidFinish(MNS3Uploader& uploader) { (void)uploader; }
    // The upload failed; no error when the failure came without one (no credentials, or a
    // service exception without an error value).
    virtual void s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<foundation::Error>& error) {
        (void)uploader, (void)error;
    }
    // The device clock is too far from the storage service's, or a second clock error came
    // after the one correction.
    virtual void s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) { (void)uploader; }
};

// Puts one object at a time into the installed environment's bucket with the storage
// credentials, correcting the storage clock skew once in its life when the storage or the
// token-vending service refuses the device clock. Use it on the main loop.
class MNS3Uploader : public StorageRequestDelegate {
public:
    // The largest clock difference the uploader corrects (23 hours).
    static constexpr double kMaximumClockSkew = 82800;

    MNS3Uploader();
    ~MNS3Uploader() override;
    MNS3Uploader(const MNS3Uploader&) = delete;
    MNS3Uploader& operator=(const MNS3Uploader&) = delete;

    ui::Weak<MNS3UploaderDelegate> delegate() const { return delegate_; }
    void setDelegate(ui::Weak<MNS3UploaderDelegate> delegate) { delegate_ = delegate; }

    // Puts `data` under `key` with its content type; `acl` makes the object publicly readable
    // (canned access "public-read"), without it the bucket's default stands. `payloadHash` is the
    // data's hex SHA-256 when the caller has it already (else it is computed when signing).
    // Replaces the current upload.
    void upload(std::string data, const std::string& contentType, bool acl, const std::string& key,
                std::string payloadHash = {});
    // Makes sure of the storage credentials now, off the main loop (asking the token-vending
    // service for new ones if need be), so that an upload given later need not wait for it: its
    // first put takes what this found. Reports nothing by itself.
    void prepare();
    // Stops the upload and the server-time check; nothing is reported afterwards.
    void cancel();
    void cancelAllNetworkRequests() { cancel(); }

    // The steps: validation off the main loop, then the put; the storage service's clock.
    void putObjectRequestToS3();
    void getServerTime();

    // The storage client's callbacks.
    void requestDidComplete(StoragePutRequest& request, const StorageResponse& response) override;
    void requestDidFailWithServiceException(StoragePutRequest& request, const foundation::Error& exception) override;
    void requestDidFailWithError(StoragePutRequest& request, const foundation::Error& error) override;

    const std::shared_ptr<StoragePutRequest>& uploadToS3Request() const { return uploadToS3Request_; }
    // Detaches from and cancels the request it replaces.
    void setUploadToS3Request(std::shared_ptr<StoragePutRequest> request);
    const std::shared_ptr<MNServiceTask>& getServerTimeTask() const { return getServerTimeTask_; }
    // Cancels the task it replaces.
    void setGetServerTimeTask(std::shared_ptr<MNServiceTask> task);
    bool hasRequestedServerTime() const { return hasRequestedServerTime_; }
    void setHasRequestedServerTime(bool requested) { hasRequestedServerTime_ = requested; }

private:
    // The client of the validated credentials (none when they could not be had) and the
    // token-vending service's last answer.
    using Validated = std::pair<std::shared_ptr<StorageClient>, std::int32_t>;
    static Validated validate();
    void putWithClient(const std::shared_ptr<StoragePutRequest>& request, const std::shared_ptr<StorageClient>& client,
                       std::int32_t lastResponseCode);
    void clockProblem();
    void serverTimeArrived(const foundation::OptionalDate& serverDate);
    void serverTimeFailed(const foundation::Error& error);
    void reportFailure(const std::optional<foundation::Error>& error);
    void reportTimeIssue();

    ui::Weak<MNS3UploaderDelegate> delegate_;
    std::shared_ptr<StoragePutRequest> uploadToS3Request_;
    std::shared_ptr<MNServiceTask> getServerTimeTask_;
    // The client of the latest put: the one whose credentials a refusal concerns.
    std::shared_ptr<StorageClient> putClient_;
    bool hasRequestedServerTime_ = false;
    // What prepare() found, until the first put takes it; whether it is still looking.
    std::optional<Validated> prepared_;
    bool preparing_ = false;
};
