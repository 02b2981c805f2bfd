#pragma once
// Stores one square photo in three sizes under one new name, for a community post (publicly
// readable) or a partner message (private), and hands back the name and the small size's length.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNS3Uploader.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Object.h"

class MNMediaItemUploader;

// What an upload reports, on the main loop; every call is optional. The uploader still runs
// after each call: a delegate lets it go later on the main loop, never inside the call.
class MNMediaItemUploaderDelegate : public virtual ui::Object {
public:
    // {"name": the photo's name, "file_size": the small JPEG's length}.
    virtual void mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader& uploader, const nlohmann::json& info) {
        (void)uploader, (void)info;
    }
    // The storage error, or none when the failure came without one.
    virtual void mediaItemUploaderDidFailWithError(MNMediaItemUploader& uploader,
                                                   const std::optional<foundation::Error>& error) {
        (void)uploader, (void)error;
    }
    // The storage service refused the device clock.
    virtual void mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader& uploader) { (void)uploader; }
};

class MNMediaItemUploader : public MNS3UploaderDelegate {
public:
    // The parts, stored in this order.
    enum Part : std::int32_t { Small = 0, Medium = 1, Large = 2 };
    static constexpr std::int32_t kPartCount = 3;
    // A part refused for a passing reason is tried this often, pausing between the tries.
    static constexpr int kMaximumAttempts = 3;
    static constexpr double kRetryPauses[kMaximumAttempts - 1] = {1, 2};
    // The photo's key of a part: "attachments/users/<user>/images/<name>/small" (medium, large).
    static std::string keyForPart(const std::string& userID, const std::string& name, std::int32_t part);
    // Whether a failed put may succeed when tried again: no reply, 5xx, 408 or 429.
    static bool isPassingFailure(const std::optional<foundation::Error>& error);

    // Deletes the parts of a stored photo, in the background, best effort: nothing is reported.
    static void removeStoredParts(const std::string& userID, const std::string& name, std::int32_t parts = kPartCount);

    MNMediaItemUploader();
    ~MNMediaItemUploader() override;
    MNMediaItemUploader(const MNMediaItemUploader&) = delete;
    MNMediaItemUploader& operator=(const MNMediaItemUploader&) = delete;

    ui::Weak<MNMediaItemUploaderDelegate> delegate() const { return delegate_; }
    void setDelegate(ui::Weak<MNMediaItemUploaderDelegate> delegate) { delegate_ = delegate; }
    const std::string& currentUserUniqueID() const { return currentUserUniqueID_; }
    void setCurrentUserUniqueID(std::string id) { currentUserUniqueID_ = std::move(id); }
    const gfx::ImageRef& image196x196() const { return image196x196_; }
    void setImage196x196(gfx::ImageRef image) { image196x196_ = std::move(image); }
    const gfx::ImageRef& image640x640() const { return image640x640_; }
    void setImage640x640(gfx::ImageRef image) { image640x640_ = std::move(image); }
    const gfx::ImageRef& image1280x1280() const { return image1280x1280_; }
    void setImage1280x1280(gfx::ImageRef image) { image1280x1280_ = std::move(image); }
    bool isPrivate() const { return isPrivate_; }
    void setIsPrivate(bool isPrivate) { isPrivate_ = isPrivate; }

    // The result, begun when the small part starts.
    const nlohmann::json& imageUploadInfo() const { return imageUploadInfo_; }
    // The part in flight; kPartCount once all are stored.
    std::int32_t uploadPart() const { return uploadPart_; }
    const std::shared_ptr<MNS3Uploader>& s3Uploader() const { return s3Uploader_; }
    // Detaches from, cancels and releases the uploader it replaces.
    void setS3Uploader(std::shared_ptr<MNS3Uploader> uploader);

    // Starts with the small part. Without a user id or an image, or when an image cannot be
    // encoded, it fails at once (on the main loop) with a MNWebServiceErrorBadRequest error.
    void upload();
    // Stops the upload; no delegate call follows. The parts stored so far are deleted (releasing
    // the uploader only stops it).
    void cancel();
    void cancelAllNetworkRequests() { cancel(); }

    void s3UploaderDidFinish(MNS3Uploader& uploader) override;
    void s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<foundation::Error>& error) override;
    void s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) override;

private:
    const gfx::ImageRef& imageForPart(std::int32_t part) const;
    void startPart(std::int32_t part);
    void putPart();
    void stop();
    void setRunning(bool running);
    void countAsOutsideWork(bool counted);
    // Ends the upload without a whole photo: what was stored under the name goes again.
    void abandon();

    ui::Weak<MNMediaItemUploaderDelegate> delegate_;
    std::string currentUserUniqueID_;
    gfx::ImageRef image196x196_;
    gfx::ImageRef image640x640_;
    gfx::ImageRef image1280x1280_;
    bool isPrivate_ = false;
    nlohmann::json imageUploadInfo_ = nlohmann::json::object();
    std::int32_t uploadPart_ = 0;
    std::shared_ptr<MNS3Uploader> s3Uploader_;
    // The part being stored: its JPEG and how often it was tried.
    std::string partData_;
    int attempts_ = 0;
    std::shared_ptr<foundation::Timer> retryTimer_;
    bool running_ = false;
    bool counted_ = false;
};
