#include "online/StorageClient.h"

#include <utility>

#include "online/MNWebServiceTransfer.h"
#include "online/SigV4Signer.h"
#include "online/StorageErrorCode.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr const char* kDefaultRegion = "us-east-1";

// "https://host:port/prefix/" as scheme, authority and path prefix ("/" ... "/").
struct StorageAddress {
    std::string scheme, authority, prefix;
};

std::optional<StorageAddress> parseStorageHost(const std::string& address) {
    const auto separator = address.find("://");
    if (separator == std::string::npos) return std::nullopt;
    StorageAddress parsed;
    parsed.scheme = address.substr(0, separator);
    for (auto& c : parsed.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (parsed.scheme != "http" && parsed.scheme != "https") return std::nullopt;
    const std::string rest = address.substr(separator + 3);
    const auto slash = rest.find('/');
    parsed.authority = rest.substr(0, slash);
    parsed.prefix = slash == std::string::npos ? "/" : rest.substr(slash);
    if (parsed.authority.empty() || parsed.authority.find_first_of("?#@ ") != std::string::npos ||
        parsed.prefix.find_first_of("?#") != std::string::npos)
        return std::nullopt;
    if (parsed.prefix.back() != '/') parsed.prefix += '/';
    return parsed;
}

foundation::Error serviceError(long status, const std::string& body) {
    auto error = foundation::Error::withDescription(
        StorageErrorDomain, status, "The storage service refused the request (status " + std::to_string(status) + ").");
    error.userInfo.set("statusCode", status);
    if (auto code = storageErrorCode(body)) {
        error.userInfo.set("errorCode", *code);
        error.userInfo.set("exception", {{"errorCode", *code}, {"statusCode", status}});
    }
    return error;
}

// A request of `method` to "<prefix><bucket/key>", signed with the credentials at the device time
// less the clock skew, or unsigned (with the canned access as a header) without them.
MNURLRequest signedRequest(const std::string& method, const StorageAddress& address, const std::string& objectPath,
                           MNHeaderFields headers, std::string body, const std::string& bodyHash, bool publicRead,
                           const std::optional<StorageCredentials>& credentials,
                           const MNServiceConfiguration& configuration) {
    sigv4::Request signing;
    signing.method = method;
    signing.host = address.authority;
    signing.path = address.prefix + objectPath;
    signing.headers = std::move(headers);
    signing.payloadHash = bodyHash.empty() ? sigv4::hexSHA256(body) : bodyHash;
    signing.publicRead = publicRead;

    MNURLRequest request;
    request.method = method;
    request.url = address.scheme + "://" + address.authority + sigv4::encodePath(signing.path);
    request.headers = signing.headers;
    request.body = std::move(body);
    if (credentials) {
        const std::string region =
            configuration.storageRegion().empty() ? std::string(kDefaultRegion) : configuration.storageRegion();
        const sigv4::Credentials keys{credentials->accessKey, credentials->secretKey, credentials->securityToken};
        const auto time = foundation::Date::now().addingTimeInterval(-StorageClient::clockSkew());
        for (auto& header : sigv4::sign(signing, keys, region, time)) request.headers.push_back(std::move(header));
    } else if (publicRead) {
        request.headers.emplace_back("x-amz-acl", "public-read");
    }
    return request;
}

// An upload carries a document; its reply, like a deletion's, is a short text.
MNTransferOptions transferOptions(const MNWebService& service, MNTransferLoad load) {
    const MNWebServiceLimits limits = service.limits();
    MNTransferOptions options = MNTransferOptionsFor(limits, load);
    options.maxBytes = limits.maxReplyBytes;
    options.withoutCookies = true;
    return options;
}

} // namespace

void StoragePutRequest::cancel() {
    cancelled_ = true;
    if (transfer_) transfer_->cancel();
    transfer_.reset();
}

void StoragePutRequest::letGoUntilEnded(std::function<void()> then) {
    delegate_.reset();
    if (!transfer_ || end_->ended) {
        cancel();
        if (then) then();
        return;
    }
    end_->then = std::move(then);
    end_->transfer = std::exchange(transfer_, nullptr);
    cancelled_ = true;
}

void StorageClient::put(const std::shared_ptr<StoragePutRequest>& request) const {
    if (!request || request->cancelled_) return;
    MNWebService& service = MNWebService::sharedService();
    auto configuration = service.configuration();
    if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();

    std::weak_ptr<StoragePutRequest> weak = request;
    auto report = [weak](const std::optional<foundation::Error>& error, const StorageResponse& response,
                         std::string* sent = nullptr) {
        auto held = weak.lock();
        if (!held || held->cancelled_) return;
        held->transfer_.reset();
        // The data went with the put and comes back with its outcome, for a put sent again.
        if (sent) held->data = std::move(*sent);
        auto* delegate = held->delegate_.get();
        if (!delegate) return;
        if (error) delegate->requestDidFailWithError(*held, *error);
        else delegate->requestDidComplete(*held, response);
    };

    const auto address = parseStorageHost(configuration->storageHost());
    if (!address || request->bucket.empty() || request->key.empty()) {
        const auto error = foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL,
                                                              "The storage address cannot be formed.");
        foundation::dispatchMain([report, error] { report(error, {}); });
        return;
    }

    // A document of many megabytes: moved into the put rather than copied on the main loop.
    MNURLRequest put = signedRequest("PUT", *address, request->bucket + "/" + request->key,
                                     {{"Content-Type", request->contentType}}, std::move(request->data),
                                     request->payloadHash,
                                     request->publicRead,
                                     credentials_, *configuration);
    request->transfer_ = service.startTransfer(std::move(put), transferOptions(service, MNTransferLoad::Document), [report](MNTransferResult& result) {
        StorageResponse response;
        if (result.error) {
            report(result.error, response, &result.requestBody);
            return false;
        }
        response.statusCode = result.response.statusCode;
        response.headers = result.response.headers;
        response.body = result.body;
        if (response.statusCode >= 200 && response.statusCode < 300) report(std::nullopt, response, &result.requestBody);
        else report(serviceError(response.statusCode, result.body), response, &result.requestBody);
        return false;
    }, [end = request->end_] {
        foundation::dispatchMain([end] {
            end->ended = true;
            end->transfer.reset();
            if (auto then = std::exchange(end->then, nullptr)) then();
        });
    });
}

std::shared_ptr<MNCancellable> StorageClient::deleteObject(const std::string& bucket, const std::string& key,
                                                          DeleteCompletion completion) const {
    MNWebService& service = MNWebService::sharedService();
    auto configuration = service.configuration();
    if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();
    const auto address = parseStorageHost(configuration->storageHost());
    if (!address || bucket.empty() || key.empty()) {
        const auto error = foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL,
                                                              "The storage address cannot be formed.");
        foundation::dispatchMain([completion, error] {
            if (completion) completion(error);
        });
        return nullptr;
    }
    MNURLRequest request = signedRequest("DELETE", *address, bucket + "/" + key, {}, std::string(), std::string(), false,
                                         credentials_, *configuration);
    return service.startTransfer(std::move(request), transferOptions(service, MNTransferLoad::Reply), [completion](MNTransferResult& result) {
        std::optional<foundation::Error> error = result.error;
        const long status = result.response.statusCode;
        // Gone already is as good as deleted.
        if (!error && !(status >= 200 && status < 300) && status != 404) error = serviceError(status, result.body);
        if (completion) completion(error);
        return false;
    });
}
