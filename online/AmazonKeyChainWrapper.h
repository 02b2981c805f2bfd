#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "online/StorageClient.h"
#include "platform/foundation/Date.h"

// The keychain items of the storage credentials and of the device's token-vending identity,
// named with the bundle identifier and a suffix. Statuses are those of keychain::Keychain.
class AmazonKeyChainWrapper {
public:
    static std::string accessKeyItem();
    static std::string secretKeyItem();
    static std::string securityTokenItem();
    static std::string expirationDateItem();
    static std::string uidItem();
    static std::string keyItem();

    // True without an expiry item, or when it is less than 15 minutes away on the corrected
    // clock (the device time minus the storage clock skew).
    static bool areCredentialsExpired();
    static bool isExpired(foundation::Date expiry);
    // Milliseconds since 1970 in decimal, cut down to the whole second.
    static foundation::Date convertStringToDate(const std::string& milliseconds);

    static void registerDeviceId(const std::string& uid, const std::string& key);
    static std::optional<std::string> getUidForDevice();
    static std::optional<std::string> getKeyForDevice();

    // The four items in one write of the keychain: all of them, or (on failure) none.
    static int storeCredentialsInKeyChain(const std::string& accessKey, const std::string& secretKey,
                                          const std::string& securityToken, const std::string& expiration);
    // The stored set, when it is complete and not expired.
    static std::optional<StorageCredentials> getCredentialsFromKeyChain();

    static std::optional<std::string> getValueFromKeyChain(const std::string& item);
    // Adds the item, replacing one of that name; failures are the caller's to ignore.
    static int storeValueInKeyChain(const std::string& value, const std::string& item);

    // Deletes the four credential items ("not found" counts as done); the first other failure
    // stops it and is the answer.
    static int wipeCredentialsFromKeyChain();
    // The credentials, then the device identifier and the device key.
    static int wipeKeyChain();
};
