/*
 * Keeps two groups of values in the shared keychain: the device's uid and key, and the four
 * credential items. Values that belong together are written by a single store() call, while reads
 * fetch one item at a time through getValueFromKeyChain(). Stored credentials are handed out after
 * a check of presence and expiry, on a clock corrected by StorageClient::clockSkew(). Wiping
 * passes the item names to deleteItems(), credentials before identity.
 */
#include "online/AmazonKeyChainWrapper.h"

#include <cstdlib>

#include "platform/device/Device.h"
#include "platform/keychain/Keychain.h"

namespace {

// Credentials count as expired this long before they really are.
constexpr double kExpiryMargin = 900;

// The names are formed once, from the bundle identifier as it stands at the first use.
std::string item(const char* suffix) {
    // With the bundle identifier "com.example.app", the suffix ".UID" gives the item name
    // "com.example.app.UID".
    static const std::string prefix = device::ApplicationInfo::main().bundleIdentifier();
    return prefix + suffix;
}

// Deletes in list order and stops at the first real failure, so earlier names are gone by then and
// later ones are untouched. An absent item does not stop it, so a wipe that failed halfway can
// simply be repeated.
int deleteItems(std::initializer_list<std::string> names) {
    for (const auto& name : names) {
        const auto status = keychain::Keychain::shared().remove(name);
        if (status != keychain::StatusSuccess && status != keychain::StatusItemNotFound) return status;
    }
    return keychain::StatusSuccess;
}

} // namespace

std::string AmazonKeyChainWrapper::accessKeyItem() { return item(".AWSAccessKey"); }
std::string AmazonKeyChainWrapper::secretKeyItem() { return item(".AWSSecretKey"); }
std::string AmazonKeyChainWrapper::securityTokenItem() { return item(".AWSSecurityToken"); }
std::string AmazonKeyChainWrapper::expirationDateItem() { return item(".AWSExpirationDate"); }
std::string AmazonKeyChainWrapper::uidItem() { return item(".UID"); }
std::string AmazonKeyChainWrapper::keyItem() { return item(".KEY"); }

bool AmazonKeyChainWrapper::areCredentialsExpired() {
    auto expiry = getValueFromKeyChain(expirationDateItem());
    // Credentials of unknown age count as expired, which makes the caller renew them.
    if (!expiry) return true;
    return isExpired(convertStringToDate(*expiry));
}

bool AmazonKeyChainWrapper::isExpired(foundation::Date expiry) {
    // On the device clock alone, a device behind the services would keep expired credentials.
    const auto now = foundation::Date::now().addingTimeInterval(-StorageClient::clockSkew());
    // For an expiry at second 10000, a corrected time of 9100 still passes (10000 > 10000 is
    // false), while 9101 counts as expired.
    return now.addingTimeInterval(kExpiryMargin) > expiry;
}

foundation::Date AmazonKeyChainWrapper::convertStringToDate(const std::string& milliseconds) {
    // Text that does not begin with a number parses as 0, a date long past, and so counts as
    // expired. "1400000000999" becomes 1400000000 seconds.
    long long value = std::strtoll(milliseconds.c_str(), nullptr, 10);
    // Integer division truncates toward zero, dropping the milliseconds.
    return foundation::Date(static_cast<double>(value / 1000));
}

void AmazonKeyChainWrapper::registerDeviceId(const std::string& uid, const std::string& key) {
    keychain::Keychain::shared().store({{uidItem(), uid}, {keyItem(), key}});
}

std::optional<std::string> AmazonKeyChainWrapper::getUidForDevice() { return getValueFromKeyChain(uidItem()); }
std::optional<std::string> AmazonKeyChainWrapper::getKeyForDevice() { return getValueFromKeyChain(keyItem()); }

int AmazonKeyChainWrapper::storeCredentialsInKeyChain(const std::string& accessKey, const std::string& secretKey,
                                                      const std::string& securityToken, const std::string& expiration) {
    return keychain::Keychain::shared().store({{accessKeyItem(), accessKey},
                                               {secretKeyItem(), secretKey},
                                               {securityTokenItem(), securityToken},
                                               {expirationDateItem(), expiration}});
}

std::optional<StorageCredentials> AmazonKeyChainWrapper::getCredentialsFromKeyChain() {
    auto accessKey = getValueFromKeyChain(accessKeyItem());
    auto secretKey = getValueFromKeyChain(secretKeyItem());
    auto securityToken = getValueFromKeyChain(securityTokenItem());
    // The fourth item, the expiry, is read inside areCredentialsExpired(). One missing value
    // discards the whole set, so a caller never gets a partial one.
    if (!accessKey || !secretKey || !securityToken || areCredentialsExpired()) return std::nullopt;
    return StorageCredentials{*accessKey, *secretKey, *securityToken};
}

std::optional<std::string> AmazonKeyChainWrapper::getValueFromKeyChain(const std::string& item) {
    return keychain::Keychain::shared().value(item);
}

int AmazonKeyChainWrapper::storeValueInKeyChain(const std::string& value, const std::string& item) {
    auto& keychain = keychain::Keychain::shared();
    auto status = keychain.add(item, value);
    // add() refuses a name that is already taken, so the old item is removed and the add repeated.
    // The caller gets the status of that second add.
    if (status == keychain::StatusDuplicateItem) {
        keychain.remove(item);
        status = keychain.add(item, value);
    }
    return status;
}

// Leaves the uid and key in place, so that getToken() can fetch new credentials without another
// registration.
int AmazonKeyChainWrapper::wipeCredentialsFromKeyChain() {
    return deleteItems({accessKeyItem(), secretKeyItem(), securityTokenItem(), expirationDateItem()});
}

int AmazonKeyChainWrapper::wipeKeyChain() {
    // If a credential item cannot be deleted, the identity is kept as well and that status is
    // returned.
    if (const int status = wipeCredentialsFromKeyChain(); status != keychain::StatusSuccess) return status;
    return deleteItems({uidItem(), keyItem()});
}
