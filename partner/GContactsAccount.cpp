/*
 * Keeps the sync login in two stores, the user name in user defaults and the password in the
 * keychain. Loading first tries to move a legacy password across, then reads back whatever is in
 * place.
 */
#include "partner/GContactsAccount.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"

namespace {
constexpr const char* kPasswordItem = "GContactsPassword";
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
} // namespace

GContactsAccount GContactsAccount::load() {
    auto& keychain = keychain::Keychain::shared();
    if (!defaults().objectForKey(passwordKey).is_null()) {
        const std::string legacy = defaults().stringForKey(passwordKey);
        // Only a password safely in the keychain leaves the defaults file.
        if (keychain.store({{kPasswordItem, legacy}}) == keychain::StatusSuccess) {
            defaults().removeObjectForKey(passwordKey);
            defaults().synchronize();
        }
    }
    GContactsAccount account;
    account.username = defaults().stringForKey(usernameKey);
    // If the move failed and the keychain has no item, the legacy value is still in the defaults
    // and serves as the password.
    if (auto value = keychain.value(kPasswordItem)) account.password = *value;
    else if (!defaults().objectForKey(passwordKey).is_null()) account.password = defaults().stringForKey(passwordKey);
    return account;
}

bool GContactsAccount::store(const std::string& username, const std::string& password) {
    if (keychain::Keychain::shared().store({{kPasswordItem, password}}) != keychain::StatusSuccess) return false;
    defaults().setString(usernameKey, username);
    // A legacy password left here would be copied over the new one by the next load.
    defaults().removeObjectForKey(passwordKey);
    defaults().synchronize();
    return true;
}
