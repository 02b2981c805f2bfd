/*
 * Builds the addresses of the two token-vending requests as plain strings, sending nothing itself.
 * Registration puts the uid and key into the query, whereas a token request proves possession of
 * the key by signing its time-stamp.
 */
#include "online/AmazonTVMRequest.h"

#include <cmath>
#include <ctime>

#include "online/Crypto.h"
#include "online/StorageClient.h"
#include "platform/encoding/Base64.h"
#include "platform/encoding/Percent.h"
#include "platform/foundation/Date.h"

namespace {

std::string base(const std::string& endpoint, bool useSSL) { return (useSSL ? "https://" : "http://") + endpoint; }

} // namespace

std::string RegisterDeviceRequest::buildRequestUrl() const {
    return base(endpoint_, useSSL_) + "/registerdevice?uid=" + uid_ + "&key=" + key_;
}

std::string GetTokenRequest::timestamp() {
    const double seconds = foundation::Date::now().timeIntervalSince1970() - StorageClient::clockSkew();
    // The text has no fraction of a second: 1400000000.9 becomes "2014-05-13T16:53:20Z".
    const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string GetTokenRequest::signature(const std::string& timestamp, const std::string& key) {
    return encoding::base64Encode(Crypto::hmacSHA256(key, timestamp));
}

std::string GetTokenRequest::percentEncode(const std::string& text) { return encoding::percentEncode(text); }

std::string GetTokenRequest::buildRequestUrl() const {
    // Taken once and used for both the parameter and the signature. Two calls could fall in
    // different seconds, and the signature would then not match the time-stamp sent.
    const std::string stamp = timestamp();
    // Base64 can contain "+", "/" and "=", which have meanings of their own in a query, so the
    // signature is escaped like the other values.
    return base(endpoint_, useSSL_) + "/gettoken?uid=" + percentEncode(uid_) + "&timestamp=" + percentEncode(stamp) +
           "&signature=" + percentEncode(signature(stamp, key_));
}
