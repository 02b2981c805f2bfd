#include "online/MNS3Uploader.h"

#include <strings.h>

#include <cmath>
#include <utility>

#include "online/AmazonClientManager.h"
#include "online/MNWebService.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The token-vending service's answer to a time-stamp too far from its clock.
constexpr std::int32_t kRequestTimeout = 408;

bool isClockError(const foundation::Error& error) {
    const nlohmann::json& code = error.userInfo["errorCode"];
    return code.is_string() && strcasecmp(code.get_ref<const std::string&>().c_str(), "RequestTimeTooSkewed") == 0;
}

} // namespace

MNS3Uploader::MNS3Uploader() = default;

MNS3Uploader::~MNS3Uploader() {
    delegate_.reset();
    cancel();
}

void MNS3Uploader::upload(std::string data, const std::string& contentType, bool acl, const std::string& key,
                          std::string payloadHash) {
    auto configuration = MNWebService::sharedService().configuration();
    if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();
    auto request = std::make_shared<StoragePutRequest>(key, configuration->bucket());
    request->data = std::move(data);
    request->payloadHash = std::move(payloadHash);
    request->contentType = contentType;
    request->publicRead = acl;
    request->setDelegate(ui::Weak<StorageRequestDelegate>(this));
    setUploadToS3Request(std::move(request));
    putObjectRequestToS3();
}

void MNS3Uploader::cancel() {
    setGetServerTimeTask(nullptr);
    setUploadToS3Request(nullptr);
}

void MNS3Uploader::setUploadToS3Request(std::shared_ptr<StoragePutRequest> request) {
    if (uploadToS3Request_) {
        uploadToS3Request_->setDelegate(nullptr);
        uploadToS3Request_->cancel();
    }
    uploadToS3Request_ = std::move(request);
}

void MNS3Uploader::setGetServerTimeTask(std::shared_ptr<MNServiceTask> task) {
    if (getServerTimeTask_) getServerTimeTask_->cancel();
    getServerTimeTask_ = std::move(task);
}

MNS3Uploader::Validated MNS3Uploader::validate() {
    auto client = AmazonClientManager::s3();
    return {client, AmazonClientManager::lastResponseCode()};
}

// The worker waits for the token-vending service for up to a minute (the end of the program cuts
// it short): it must neither keep the uploader alive nor reach it once it is gone, so it holds
// it weakly and looks on the main loop only.
void MNS3Uploader::prepare() {
    if (preparing_ || prepared_) return;
    preparing_ = true;
    ui::Weak<MNS3Uploader> weak(this);
    foundation::runInBackground(validate, [weak](const Validated& validated) {
        auto* self = weak.get();
        if (!self) return;
        self->preparing_ = false;
        self->prepared_ = validated;
        // An upload given meanwhile waited for this.
        if (self->uploadToS3Request_) self->putObjectRequestToS3();
    });
}

void MNS3Uploader::putObjectRequestToS3() {
    auto request = uploadToS3Request_;
    if (!request) return;
    if (preparing_) return;
    if (prepared_) {
        const Validated validated = *std::exchange(prepared_, std::nullopt);
        putWithClient(request, validated.first, validated.second);
        return;
    }
    ui::Weak<MNS3Uploader> weak(this);
    foundation::runInBackground(validate, [weak, request](const Validated& validated) {
        if (auto* self = weak.get()) self->putWithClient(request, validated.first, validated.second);
    });
}

void MNS3Uploader::putWithClient(const std::shared_ptr<StoragePutRequest>& request,
                                 const std::shared_ptr<StorageClient>& client, std::int32_t lastResponseCode) {
    // Cancelled (or replaced) while the credentials were validated: nothing more, whatever the
    // validation found.
    if (request != uploadToS3Request_ || request->isCancelled()) return;
    if (!client) {
        if (lastResponseCode == kRequestTimeout) clockProblem();
        else reportFailure(std::nullopt);
        return;
    }
    putClient_ = client;
    client->put(request);
}

void MNS3Uploader::clockProblem() {
    if (hasRequestedServerTime_) reportTimeIssue();
    else getServerTime();
}

void MNS3Uploader::getServerTime() {
    ui::Weak<MNS3Uploader> weak(this);
    setGetServerTimeTask(MNWebService::sharedService().getS3ServerTime(
        [weak](const foundation::OptionalDate& date) {
            if (auto* self = weak.get()) self->serverTimeArrived(date);
        },
        [weak](const foundation::Error& error) {
            if (auto* self = weak.get()) self->serverTimeFailed(error);
        }));
}

void MNS3Uploader::serverTimeArrived(const foundation::OptionalDate& serverDate) {
    hasRequestedServerTime_ = true;
    getServerTimeTask_.reset();
    // Without a date there is nothing to correct by, and the refusal stands.
    if (!serverDate) {
        reportTimeIssue();
        return;
    }
    const double skew = foundation::Date::now().timeIntervalSince(*serverDate);
    if (std::fabs(skew) > kMaximumClockSkew) {
        reportTimeIssue();
        return;
    }
    StorageClient::setClockSkew(skew);
    putObjectRequestToS3();
}

void MNS3Uploader::serverTimeFailed(const foundation::Error& error) {
    hasRequestedServerTime_ = true;
    getServerTimeTask_.reset();
    reportFailure(error);
}

void MNS3Uploader::requestDidComplete(StoragePutRequest&, const StorageResponse& response) {
    // An exception that came with the reply is reported by the failure callbacks.
    if (response.exception) return;
    if (auto* delegate = delegate_.get()) delegate->s3UploaderDidFinish(*this);
}

void MNS3Uploader::requestDidFailWithServiceException(StoragePutRequest&, const foundation::Error&) {
    reportFailure(std::nullopt);
}

void MNS3Uploader::requestDidFailWithError(StoragePutRequest&, const foundation::Error& error) {
    if (isClockError(error)) {
        clockProblem();
        return;
    }
    // Refused credentials would otherwise be offered again until they run out.
    AmazonClientManager::wipeRefusedCredentials(error, putClient_);
    reportFailure(error);
}

// Each report is the last thing a step does: the delegate may let the uploader go.
void MNS3Uploader::reportFailure(const std::optional<foundation::Error>& error) {
    if (auto* delegate = delegate_.get()) delegate->s3UploaderDidFailWithError(*this, error);
}

void MNS3Uploader::reportTimeIssue() {
    if (auto* delegate = delegate_.get()) delegate->s3UploaderDidFailWithTimeIssue(*this);
}
