/*
 * Talks to the token-vending service in two steps: anonymousRegister() gives the device a uid and
 * key, and getToken() uses that pair to obtain storage credentials. Both build a Request, pass it
 * with a ResponseHandler to processRequest(), and write to the keychain after a successful answer.
 * The keychain is the link between the steps, so registration has to come first. Failures come
 * back as a Response whose code is not 200.
 */
#include "online/AmazonTVMClient.h"

#include <algorithm>
#include <cctype>

#include "online/AmazonKeyChainWrapper.h"
#include "online/Crypto.h"
#include "online/MNWebService.h"
#include "online/MNWebServiceTransfer.h"

namespace {

constexpr double kTimeoutSeconds = 30;
// A token reply is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The answer whenever there is no reply to pass on: an address that may not be requested, a failed
// transfer, or no random identity to register.
std::shared_ptr<Response> noReply() { return std::make_shared<Response>(500, std::string()); }

} // namespace

AmazonTVMClient::AmazonTVMClient(const std::string& endpoint, bool useSSL)
    : endpoint_(getEndpointDomain(lowercased(endpoint))), useSSL_(useSSL) {}

std::string AmazonTVMClient::getEndpointDomain(const std::string& address) {
    std::string host = address;
    if (host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0) host = host.substr(host.find("://") + 3);
    if (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

bool AmazonTVMClient::isLoopbackHost(const std::string& hostAndPort) {
    std::string host = lowercased(hostAndPort);
    // The bracketed address is handled before the cut at the first colon, which would leave just
    // "[" of it. "[::1]" and "[::1]:8080" pass, "[::1]x" does not.
    if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    // Digits and dots alone may follow, so a name such as "127.0.0.1.example.com" is not taken for
    // a loopback address. "127.1" fails on its single dot and "127.0.0." on its closing one.
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3 && host.back() != '.';
}

std::shared_ptr<Response> AmazonTVMClient::processRequest(const Request& request, ResponseHandler& handler) {
    const std::string url = request.buildRequestUrl();
    // The queries carry the device key and a signature: never in clear beyond this machine.
    if (url.rfind("https://", 0) != 0) {
        // The empty address of a plain Request ends here too.
        if (url.rfind("http://", 0) != 0) return noReply();
        const std::string rest = url.substr(7);
        if (!isLoopbackHost(rest.substr(0, rest.find_first_of("/?#")))) return noReply();
    }
    // Through the web-service layer's network thread, so that the end of the program cancels it
    // like every other request; the calling worker waits for it.
    auto& service = MNWebService::sharedService();
    MNTransferOptions options;
    options.dataTimeout = kTimeoutSeconds;
    options.resourceTimeout = kTimeoutSeconds;
    options.maxBytes = kMaxReplyBytes;
    // A redirect could carry the query to an address that has not passed the check above. A 3xx
    // reply reaches the handler as an ordinary unsuccessful status instead.
    options.followRedirects = false;
    options.withoutCookies = true;
    // The same trust as the other requests: the system's authorities plus the layer's extra one.
    options.trustedCAFile = service.limits().trustedCAFile;
    MNURLRequest get{"GET", url, {}, {}};
    const MNTransferResult result = service.performTransfer(std::move(get), std::move(options));
    const long status = result.response.statusCode;
    // Any other status, 404 included, counts as a reply and goes to the handler.
    if (result.error || status == 0) return noReply();
    return handler.handleResponse(static_cast<std::int32_t>(status), result.body);
}

std::shared_ptr<Response> AmazonTVMClient::anonymousRegister() {
    if (AmazonKeyChainWrapper::getUidForDevice() && AmazonKeyChainWrapper::getKeyForDevice())
        return std::make_shared<Response>(200, "OK");
    // Both new, even when one of them was stored.
    const std::string uid = Crypto::generateRandomString();
    const std::string key = Crypto::generateRandomString();
    if (uid.empty() || key.empty()) return noReply();
    ResponseHandler handler;
    auto response = processRequest(RegisterDeviceRequest(endpoint_, uid, key, useSSL_), handler);
    // Stored after the service has accepted the pair. If it were stored earlier, a failed
    // registration would look complete to the next call, which would answer 200 without a request.
    if (response->wasSuccessful()) AmazonKeyChainWrapper::registerDeviceId(uid, key);
    return response;
}

std::shared_ptr<Response> AmazonTVMClient::getToken() {
    const std::string uid = AmazonKeyChainWrapper::getUidForDevice().value_or("");
    const std::string key = AmazonKeyChainWrapper::getKeyForDevice().value_or("");
    // The same device key signs the request and decrypts the reply.
    GetTokenResponseHandler handler(key);
    auto response = processRequest(GetTokenRequest(endpoint_, uid, key, useSSL_), handler);
    if (response->wasSuccessful()) {
        if (auto token = std::dynamic_pointer_cast<GetTokenResponse>(response))
            AmazonKeyChainWrapper::storeCredentialsInKeyChain(token->accessKey(), token->secretKey(),
                                                              token->securityToken(), token->expirationDate());
    }
    return response;
}
