/*
 * Answers the two token-vending requests on a loopback server that runs on a thread of its own. A
 * registration stores a device's key; a token request is then checked against that key and against
 * the clock before the reply is encrypted with it, so a device must register first. The setters
 * change what later requests get, and the counts, queries and devices can be read back at any
 * time. Tests and request handlers run on different threads, so the state they share is guarded by
 * one mutex.
 */
#include "tests/support/TokenVendingStandIn.h"

#include <httplib.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "online/AmazonTVMRequest.h"
#include "online/Crypto.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Date.h"
#include "tests/support/LocalHttpServer.h"

namespace testsupport {
namespace {

// In seconds, either way: a stamp exactly 900 seconds off still passes.
constexpr double kAllowedClockDifference = 15 * 60;

// Seven conversions are the six numbers and the zone letter, as %n isn't counted. Comparing
// consumed with the length turns away text after the Z. "2018-04-02T13:00:00Z" gives 1522674000.
std::optional<double> parseTimestamp(const std::string& text) {
    std::tm tm{};
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || static_cast<std::size_t>(consumed) != text.size())
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm));
}

} // namespace

TokenVendingStandIn::TokenVendingStandIn() : TokenVendingStandIn(nullptr, "http") {}

TokenVendingStandIn::TokenVendingStandIn(const TestCertificate& certificate)
    : TokenVendingStandIn(std::make_unique<httplib::SSLServer>(certificate.certFile.c_str(), certificate.keyFile.c_str()),
                          "https") {}

// A null server means a plain one is made here. The handlers capture this, so the object can't be
// moved and must outlive the serving thread.
TokenVendingStandIn::TokenVendingStandIn(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(server ? std::move(server) : std::make_unique<httplib::Server>()), scheme_(std::move(scheme)) {
    server_->Get("/registerdevice", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Counted before any check, so refused requests show up in requestCount too.
        ++counts_[request.path];
        // Keeps what follows the question mark: "/registerdevice?uid=a" leaves "uid=a".
        queries_[request.path] = request.target.substr(std::min(request.target.size(), request.target.find('?') + 1));
        const auto uid = request.get_param_value("uid");
        const auto key = request.get_param_value("key");
        if (registerStatus_ != 200) {
            response.status = registerStatus_;
            return;
        }
        // encryptReply decodes the key from hex, and 32 digits make the 16 bytes AES-128 needs.
        // Only the length is checked here.
        if (uid.empty() || key.size() != 32) {
            response.status = 400;
            return;
        }
        // Registering a uid again replaces its key.
        devices_[uid] = key;
        response.set_content("", "text/plain");
    });
    server_->Get("/gettoken", [this](const httplib::Request& request, httplib::Response& response) {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(mutex_);
            ++counts_[request.path];
            queries_[request.path] =
                request.target.substr(std::min(request.target.size(), request.target.find('?') + 1));
            delay = tokenDelay_;
        }
        std::this_thread::sleep_for(delay);
        std::lock_guard lock(mutex_);
        const auto uid = request.get_param_value("uid");
        const auto stamp = request.get_param_value("timestamp");
        const auto signature = request.get_param_value("signature");
        auto device = devices_.find(uid);
        // An unknown device and a wrong signature get the same 403; the signature is worked out
        // again from the stamp and the stored key.
        if (device == devices_.end() || signature != GetTokenRequest::signature(stamp, device->second)) {
            response.status = 403;
            return;
        }
        auto time = parseTimestamp(stamp);
        const double now = foundation::Date::now().timeIntervalSince1970() + clockOffset_;
        // With a clock offset of 1000 seconds, a stamp taken from the device clock is refused, as
        // 1000 is over 900.
        if (!time || std::fabs(*time - now) > kAllowedClockDifference) {
            response.status = 408;
            return;
        }
        // A raw body wins over a set plaintext, and that over the credentials. Either override is
        // reached only by a request that passed the checks above.
        const std::string body =
            rawBody_ ? *rawBody_ : encryptReply(plaintext_ ? *plaintext_ : plaintextFor(credentials_), device->second);
        response.set_content(body, "text/plain");
    });
    server_->set_keep_alive_max_count(1);
    // Comes last, once the handlers are in place; the port it returns is what baseURL needs.
    port_ = serveOnLoopback(*server_, thread_);
}

TokenVendingStandIn::~TokenVendingStandIn() {
    // Stopping ends the serving loop so that join can return, and this happens before the members
    // the handlers use are destroyed.
    server_->stop();
    thread_.join();
}

std::string TokenVendingStandIn::baseURL() const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void TokenVendingStandIn::setCredentials(Credentials credentials) {
    std::lock_guard lock(mutex_);
    credentials_ = std::move(credentials);
}

void TokenVendingStandIn::handOutForADay(const std::string& accessKey, const std::string& secretKey,
                                         const std::string& securityToken) {
    const auto expiry = static_cast<long long>(foundation::Date::now().timeIntervalSince1970()) + 86400;
    // setCredentials takes the mutex itself, so it must not be held here. The expiry follows the
    // device clock, without the offset.
    setCredentials({accessKey, secretKey, securityToken, std::to_string(expiry * 1000)});
}

void TokenVendingStandIn::setCredentialsExpiringIn(double seconds) {
    std::lock_guard lock(mutex_);
    // The offset is read now, so a later setClockOffset doesn't move this expiry. A negative
    // number of seconds gives credentials already run out.
    const double expiry = foundation::Date::now().timeIntervalSince1970() + clockOffset_ + seconds;
    // Cut to whole seconds, then given in milliseconds: 1522674060.7 becomes "1522674060000". The
    // other credentials stay as they are.
    credentials_.expirationDate = std::to_string(static_cast<long long>(std::floor(expiry)) * 1000);
}

// nullopt goes back to sending the credentials.
void TokenVendingStandIn::setPlaintext(std::optional<std::string> plaintext) {
    std::lock_guard lock(mutex_);
    plaintext_ = std::move(plaintext);
}

void TokenVendingStandIn::setRawTokenBody(std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    rawBody_ = std::move(body);
}

void TokenVendingStandIn::setRegisterStatus(int status) {
    std::lock_guard lock(mutex_);
    registerStatus_ = status;
}

void TokenVendingStandIn::setClockOffset(double seconds) {
    std::lock_guard lock(mutex_);
    clockOffset_ = seconds;
}

double TokenVendingStandIn::clockOffset() const {
    std::lock_guard lock(mutex_);
    return clockOffset_;
}

void TokenVendingStandIn::setTokenDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    tokenDelay_ = delay;
}

std::string TokenVendingStandIn::plaintextFor(const Credentials& c) {
    return "{accessKey: \"" + c.accessKey + "\", secretKey: \"" + c.secretKey + "\", securityToken: \"" +
           c.securityToken + "\", expirationDate: \"" + c.expirationDate + "\"}";
}

std::string TokenVendingStandIn::encryptReply(const std::string& plaintext, const std::string& keyText) {
    const std::string iv = Crypto::randomBytes(16).value_or(std::string(16, '\0'));
    const auto ciphertext = Crypto::aes128Encrypt(plaintext, Crypto::hexDecode(keyText), iv);
    // The receiver needs the IV to decrypt, so it travels in front as the first 16 bytes. If
    // encryption fails, the reply holds the IV alone.
    return encoding::base64Encode(iv + ciphertext.value_or(""));
}

std::size_t TokenVendingStandIn::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

// Returns a copy, which the caller can read without the lock while requests go on.
std::map<std::string, std::string> TokenVendingStandIn::devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

std::string TokenVendingStandIn::lastQuery(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = queries_.find(path);
    // Empty if the path hasn't been requested yet.
    return it == queries_.end() ? std::string() : it->second;
}

} // namespace testsupport
