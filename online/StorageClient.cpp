#include "online/StorageClient.h"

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
    error.userInfo["statusCode"] = status;
    if (auto code = storageErrorCode(body)) {
        error.userInfo["errorCode"] = *code;
        error.userInfo["exception"] = {{"errorCode", *code}, {"statusCode", status}};
    }
    return error;
}

} // namespace

void StoragePutRequest::cancel() {
    cancelled_ = true;
    if (transfer_) transfer_->cancel();
    transfer_.reset();
}

void StorageClient::put(const std::shared_ptr<StoragePutRequest>& request) const {
    if (!request || request->cancelled_) return;
    MNWebService& service = MNWebService::sharedService();
    auto configuration = service.configuration();
    if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();

    std::weak_ptr<StoragePutRequest> weak = request;
    auto report = [weak](const std::optional<foundation::Error>& error, const StorageResponse& response) {
        auto held = weak.lock();
        if (!held || held->cancelled_) return;
        held->transfer_.reset();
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

    sigv4::Request signing;
    signing.method = "PUT";
    signing.host = address->authority;
    signing.path = address->prefix + request->bucket + "/" + request->key;
    signing.headers = {{"Content-Type", request->contentType}};
    signing.payloadHash = sigv4::hexSHA256(request->data);
    signing.publicRead = request->publicRead;

    MNURLRequest put;
    put.method = "PUT";
    put.url = address->scheme + "://" + address->authority + sigv4::encodePath(signing.path);
    put.headers = signing.headers;
    put.body = request->data;
    if (credentials_) {
        const std::string region =
            configuration->storageRegion().empty() ? std::string(kDefaultRegion) : configuration->storageRegion();
        const sigv4::Credentials keys{credentials_->accessKey, credentials_->secretKey, credentials_->securityToken};
        const auto time = foundation::Date::now().addingTimeInterval(-clockSkew());
        for (auto& header : sigv4::sign(signing, keys, region, time)) put.headers.push_back(std::move(header));
    } else if (request->publicRead) {
        put.headers.emplace_back("x-amz-acl", "public-read");
    }

    const MNWebServiceLimits limits = service.limits();
    MNTransferOptions options;
    options.dataTimeout = limits.dataTimeout;
    options.resourceTimeout = limits.resourceTimeout;
    options.maxBytes = limits.maxReplyBytes;
    options.trustedCAFile = limits.trustedCAFile;
    options.withoutCookies = true;

    request->transfer_ = service.startTransfer(std::move(put), std::move(options), [report](MNTransferResult& result) {
        StorageResponse response;
        if (result.error) {
            report(result.error, response);
            return false;
        }
        response.statusCode = result.response.statusCode;
        response.headers = result.response.headers;
        response.body = result.body;
        if (response.statusCode >= 200 && response.statusCode < 300) report(std::nullopt, response);
        else report(serviceError(response.statusCode, result.body), response);
        return false;
    });
}
