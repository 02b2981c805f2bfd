/*
 * Encodes three images as JPEG and puts them in the storage one after another, each under a key
 * built from the user id, one fresh name and the part's own name. upload starts the small part;
 * each success callback advances uploadPart_ and starts the next, and a passing failure puts the
 * same bytes again after a pause. running_ says whether an upload is alive, pauses included, and
 * callbacks are ignored without it. Giving up goes through abandon, which works out from
 * uploadPart_ what to delete and therefore has to run before stop releases the storage uploader.
 */
#include "community/MNMediaItemUploader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/UUIDString.h"
#include "online/AmazonClientManager.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/foundation/OutsideWork.h"

namespace {

// Indexed by Part, so the order must match the enum. Another part also needs an image in
// imageForPart and a new last part in s3UploaderDidFinish.
constexpr const char* kPartNames[MNMediaItemUploader::kPartCount] = {"small", "medium", "large"};
constexpr const char* kContentType = "image/jpeg";
constexpr double kJPEGQuality = 1.0;

// Deletes objects of the bucket in the background, best effort.
void removeObjects(std::vector<std::string> keys) {
    if (keys.empty()) return;
    auto configuration = MNWebService::sharedService().configuration();
    if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();
    const std::string bucket = configuration->bucket();
    // The credentials may have to be fetched, which blocks: off the main loop, as a put does.
    foundation::runInBackground([] { return AmazonClientManager::s3(); },
                                [keys = std::move(keys), bucket](const std::shared_ptr<StorageClient>& client) {
                                    if (!client) return;
                                    for (const auto& key : keys) client->deleteObject(bucket, key, nullptr);
                                });
}

} // namespace

std::string MNMediaItemUploader::keyForPart(const std::string& userID, const std::string& name, std::int32_t part) {
    // The range check protects the index into kPartNames; callers get an empty key for a part
    // outside 0 to 2.
    if (part < 0 || part >= kPartCount) return {};
    return "attachments/users/" + userID + "/images/" + name + "/" + kPartNames[part];
}

bool MNMediaItemUploader::isPassingFailure(const std::optional<foundation::Error>& error) {
    if (!error) return false;
    // A cancelled request or a malformed address would end the same way again, so these two are
    // not retried. From the storage, 503 or 429 is worth another try, while 403 or 404 ends the
    // upload at once.
    if (error->domain == URLErrorDomain) return error->code != URLErrorCancelled && error->code != URLErrorBadURL;
    if (error->domain == StorageErrorDomain)
        return (error->code >= 500 && error->code < 600) || error->code == 408 || error->code == 429;
    return false;
}

void MNMediaItemUploader::removeStoredParts(const std::string& userID, const std::string& name, std::int32_t parts) {
    if (userID.empty() || name.empty() || parts <= 0) return;
    std::vector<std::string> keys;
    // parts is a count from the small part up: 2 deletes small and medium. Larger counts are
    // capped at kPartCount.
    for (std::int32_t part = 0; part < std::min(parts, kPartCount); ++part) keys.push_back(keyForPart(userID, name, part));
    removeObjects(std::move(keys));
}

MNMediaItemUploader::MNMediaItemUploader() = default;

MNMediaItemUploader::~MNMediaItemUploader() {
    // Only stops: the destructor may run while the process ends, when the storage can no longer
    // be asked to delete. A caller that gives up calls cancel.
    delegate_.reset();
    stop();
}

void MNMediaItemUploader::setS3Uploader(std::shared_ptr<MNS3Uploader> uploader) {
    if (s3Uploader_) {
        // Detached before it is cancelled, so the cancelling cannot call back into this object.
        s3Uploader_->setDelegate(nullptr);
        s3Uploader_->cancel();
    }
    s3Uploader_ = std::move(uploader);
}

const gfx::ImageRef& MNMediaItemUploader::imageForPart(std::int32_t part) const {
    return part == Small ? image196x196_ : part == Medium ? image640x640_ : image1280x1280_;
}

void MNMediaItemUploader::upload() {
    // Ends an earlier run first: its timer and uploader are gone before the shared state is reset
    // for the new one.
    stop();
    imageUploadInfo_ = nlohmann::json::object();
    uploadPart_ = Small;
    std::string refusal;
    if (currentUserUniqueID_.empty()) refusal = "The photo cannot be stored without a user.";
    else if (!image196x196_ || !image640x640_ || !image1280x1280_) refusal = "The photo is missing.";
    if (!refusal.empty()) {
        // Reported as any failure is: later, on the main loop.
        const auto error = foundation::Error::withDescription(MNWebServiceErrorDomain, MNWebServiceErrorBadRequest, refusal);
        ui::Weak<MNMediaItemUploader> weak(this);
        foundation::dispatchMain([weak, error] {
            auto* self = weak.get();
            if (!self) return;
            if (auto* delegate = self->delegate_.get()) delegate->mediaItemUploaderDidFailWithError(*self, error);
        });
        return;
    }
    auto uploader = std::make_shared<MNS3Uploader>();
    uploader->setDelegate(ui::Weak<MNS3UploaderDelegate>(this));
    setS3Uploader(std::move(uploader));
    // Must come before startPart, which may already fail on the encoding and set it back to false.
    setRunning(true);
    startPart(Small);
}

void MNMediaItemUploader::startPart(std::int32_t part) {
    partData_ = imageForPart(part)->jpegData(kJPEGQuality);
    attempts_ = 0;
    // The name is made once, with the small part, and reused for the other two, so all three land
    // under one prefix. It is set before the encoding is checked because abandon reads it.
    if (part == Small) {
        imageUploadInfo_["file_size"] = partData_.size();
        imageUploadInfo_["name"] = stringWithNewUUID();
    }
    if (partData_.empty()) {
        setRunning(false);
        // Runs while s3Uploader_ is still set, since abandon asks it for the request in flight.
        abandon();
        setS3Uploader(nullptr);
        const auto error = foundation::Error::withDescription(MNWebServiceErrorDomain, MNWebServiceErrorBadRequest,
                                                              "The photo cannot be encoded.");
        ui::Weak<MNMediaItemUploader> weak(this);
        foundation::dispatchMain([weak, error] {
            auto* self = weak.get();
            if (!self) return;
            if (auto* delegate = self->delegate_.get()) delegate->mediaItemUploaderDidFailWithError(*self, error);
        });
        return;
    }
    putPart();
}

void MNMediaItemUploader::putPart() {
    if (!s3Uploader_) return;
    // Counted before the put, so attempts_ is already 1 when the first failure arrives. A retry
    // comes back here with the same partData_ and key, overwriting whatever an earlier try left.
    ++attempts_;
    const std::string name = imageUploadInfo_.value("name", "");
    s3Uploader_->upload(partData_, kContentType, !isPrivate_, keyForPart(currentUserUniqueID_, name, uploadPart_));
}

void MNMediaItemUploader::setRunning(bool running) {
    running_ = running;
    countAsOutsideWork(running);
}

void MNMediaItemUploader::countAsOutsideWork(bool counted) {
    // A put under way is work outside the loop, which a driven screen waits for; a retry pause
    // is a timer of the loop itself.
    if (counted == counted_) return;
    counted_ = counted;
    if (counted) foundation::OutsideWork::begin();
    else foundation::OutsideWork::end();
}

void MNMediaItemUploader::cancel() {
    // A finished upload is no longer running, so cancelling afterwards leaves the stored photo
    // alone.
    if (running_) abandon();
    stop();
}

void MNMediaItemUploader::abandon() {
    const std::string name = imageUploadInfo_.value("name", "");
    const auto request = s3Uploader_ ? s3Uploader_->uploadToS3Request() : nullptr;
    // With the large part in flight uploadPart_ is 2: small and medium are deleted now, and large
    // when its put ends. Deleting it now could come before the put lands and leave the object
    // behind.
    if (request && request->isUnderWay() && uploadPart_ < kPartCount) {
        removeStoredParts(currentUserUniqueID_, name, uploadPart_);
        // The part in flight may still land: deleted once its put has ended.
        if (!currentUserUniqueID_.empty() && !name.empty())
            request->letGoUntilEnded([key = keyForPart(currentUserUniqueID_, name, uploadPart_)] { removeObjects({key}); });
        return;
    }
    // The part in flight may have landed although its answer did not come.
    removeStoredParts(currentUserUniqueID_, name, std::min(uploadPart_ + 1, kPartCount));
}

void MNMediaItemUploader::stop() {
    setRunning(false);
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_.reset();
    setS3Uploader(nullptr);
}

void MNMediaItemUploader::s3UploaderDidFinish(MNS3Uploader& uploader) {
    if (!running_ || &uploader != s3Uploader_.get()) return;
    if (uploadPart_ < Large) {
        // Incremented before the call because putPart builds the key from uploadPart_.
        startPart(++uploadPart_);
        return;
    }
    // Cleared before the delegate is told, so a cancel made inside that call does not delete the
    // photo just completed.
    setRunning(false);
    ui::Weak<MNMediaItemUploader> weak(this);
    if (auto* delegate = delegate_.get()) delegate->mediaItemUploaderDidFinishWithInfo(*this, imageUploadInfo_);
    if (weak) ++uploadPart_;
}

void MNMediaItemUploader::s3UploaderDidFailWithError(MNS3Uploader& uploader, const std::optional<foundation::Error>& error) {
    if (!running_ || &uploader != s3Uploader_.get()) return;
    // Attempts 1 and 2 pause for 1 and 2 seconds; the third failure is final. The limit also keeps
    // attempts_ - 1 inside kRetryPauses. running_ stays true during the pause, so a cancel then
    // still deletes the parts.
    if (isPassingFailure(error) && attempts_ < kMaximumAttempts) {
        ui::Weak<MNMediaItemUploader> weak(this);
        countAsOutsideWork(false);
        retryTimer_ = foundation::RunLoop::main().scheduleTimer(kRetryPauses[attempts_ - 1], false, [weak](foundation::Timer&) {
            auto* self = weak.get();
            if (!self || !self->running_) return;
            self->retryTimer_.reset();
            self->countAsOutsideWork(true);
            self->putPart();
        });
        return;
    }
    setRunning(false);
    abandon();
    if (auto* delegate = delegate_.get()) delegate->mediaItemUploaderDidFailWithError(*this, error);
}

void MNMediaItemUploader::s3UploaderDidFailWithTimeIssue(MNS3Uploader& uploader) {
    if (!running_ || &uploader != s3Uploader_.get()) return;
    // Given up without a retry, even on the first attempt, and reported through its own delegate
    // call.
    setRunning(false);
    abandon();
    if (auto* delegate = delegate_.get()) delegate->mediaItemUploaderDidFailWithTimeIssue(*this);
}
