/*
 * Holds the online account's state in three stores: fields behind one mutex for the running
 * session, user defaults for what outlasts a launch, and the keychain for the password and the
 * login token. Both secrets pass through secret and setSecret, which also clear old copies out of
 * the defaults. Getters of the guarded fields return copies taken under the lock, and the request
 * setters swap under the lock but cancel outside it. The last part turns device data and profile
 * info into the form the server's requests use.
 */
#include "online/MNAccountService.h"

#include <algorithm>
#include <cstdio>

#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "platform/device/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"

using nlohmann::json;

namespace {

// A secret under its old user-default name, now a keychain item. A value an older version
// left in the defaults moves to the keychain once; it leaves the defaults only when the
// keychain holds it, so nothing is lost when the keychain cannot be written.
std::optional<std::string> secret(const char* name) {
    auto& defaults = foundation::UserDefaults::standard();
    auto& keychain = keychain::Keychain::shared();
    if (defaults.hasStoredValue(name)) {
        const json left = defaults.objectForKey(name);
        bool moved = true;
        // Only a text with no keychain item yet is stored. If the keychain already has a value,
        // that one wins and the old copy is just dropped; a leftover that is not a text is dropped
        // too.
        if (left.is_string() && !keychain.value(name))
            moved = keychain.store({{name, left.get<std::string>()}}) == keychain::StatusSuccess;
        if (moved) {
            defaults.removeObjectForKey(name);
            defaults.synchronize();
        } else {
            // The store failed, so the old copy stays in the defaults, serves this call, and the
            // next call tries the move again.
            return left.get<std::string>();
        }
    }
    return keychain.value(name);
}

// None removes the keychain item; a value is handed to the keychain.
void setSecret(const char* name, const std::optional<std::string>& value) {
    auto& defaults = foundation::UserDefaults::standard();
    auto& keychain = keychain::Keychain::shared();
    if (value) {
        keychain.store({{name, *value}});
    } else {
        keychain.remove(name);
    }
    // The old copy has to go as well: after a removal, the next call of secret would find it and
    // move the deleted value back into the keychain.
    if (defaults.hasStoredValue(name)) {
        defaults.removeObjectForKey(name);
        defaults.synchronize();
    }
}

std::optional<std::string> optionalDefault(const char* key) {
    return foundation::UserDefaults::standard().optionalStringForKey(key);
}

// None erases the key instead of storing an empty text.
void setOptionalDefault(const char* key, const std::optional<std::string>& value) {
    auto& defaults = foundation::UserDefaults::standard();
    if (value) defaults.setString(key, *value);
    else defaults.removeObjectForKey(key);
    defaults.synchronize();
}

// Puts `task` in `slot`; the task it replaces, which the caller cancels once it has let go of
// the lock that guards the slot.
std::shared_ptr<MNServiceTask> replaceTask(std::shared_ptr<MNServiceTask>& slot, std::shared_ptr<MNServiceTask> task) {
    // Setting the task that is already in the slot returns null; otherwise the caller would cancel
    // the very request the slot still holds.
    if (slot == task) return nullptr;
    return std::exchange(slot, std::move(task));
}

// Null is normal here: the slot was empty, or its task did not change.
void cancel(const std::shared_ptr<MNServiceTask>& task) {
    if (task) task->cancel();
}

} // namespace

MNAccountService& MNAccountService::sharedService() {
    // Created on the first call, and the language makes that creation happen once even when
    // several threads arrive together.
    static MNAccountService service;
    return service;
}

MNAccountService::MNAccountService() {
    auto& defaults = foundation::UserDefaults::standard();
    // Written only when nothing is stored, so the status kept from the previous launch survives
    // the start.
    if (!defaults.hasStoredValue(lastAccountStatusKey)) defaults.setInteger(lastAccountStatusKey, MNAccountStatusNotStarted);
}

std::uint64_t MNAccountService::accountStatus() const {
    foundation::MutexLock lock(mutex_);
    return accountStatus_;
}

void MNAccountService::setAccountStatus(std::uint64_t status) {
    foundation::MutexLock lock(mutex_);
    accountStatus_ = status;
}

std::uint64_t MNAccountService::lastAccountStatus() const {
    foundation::MutexLock lock(mutex_);
    const auto& defaults = foundation::UserDefaults::standard();
    // The defaults may have been emptied since creation (tests, a reset); absent reads 7.
    if (!defaults.objectForKey(lastAccountStatusKey).is_number()) return MNAccountStatusNotStarted;
    const long status = defaults.integerForKey(lastAccountStatusKey);
    // A negative number would turn into a huge unsigned one, -1 into 18446744073709551615, so it
    // reads as 7 instead. Zero and above pass unchanged.
    return status < 0 ? MNAccountStatusNotStarted : static_cast<std::uint64_t>(status);
}

void MNAccountService::setLastAccountStatus(std::uint64_t status) {
    foundation::MutexLock lock(mutex_);
    foundation::UserDefaults::standard().setInteger(lastAccountStatusKey, static_cast<long>(status));
}

// Call it with mutex_ free: an observer that runs during the post may use the getters, which take
// that lock.
void MNAccountService::broadcast(json userInfo) {
    foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification, std::move(userInfo),
                                                         this);
}

std::optional<MNUserInfo> MNAccountService::currentUserInfo() const {
    foundation::MutexLock lock(mutex_);
    return currentUserInfo_;
}

void MNAccountService::setCurrentUserInfo(std::optional<MNUserInfo> user) {
    foundation::MutexLock lock(mutex_);
    currentUserInfo_ = std::move(user);
}

std::optional<MNCompanionInfo> MNAccountService::companionInfo() const {
    foundation::MutexLock lock(mutex_);
    return companionInfo_;
}

void MNAccountService::setCompanionInfo(std::optional<MNCompanionInfo> info) {
    foundation::MutexLock lock(mutex_);
    companionInfo_ = std::move(info);
}

// Although const, a read can write: the first one may move an old copy from the defaults to the
// keychain. It takes no mutex_, as neither store is a guarded field.
std::optional<std::string> MNAccountService::loginToken() const { return secret(onlineBackupTokenKey); }
void MNAccountService::setLoginToken(const std::optional<std::string>& token) { setSecret(onlineBackupTokenKey, token); }

std::string MNAccountService::storedEmail() const {
    return foundation::UserDefaults::standard().stringForKey(onlineBackupEmailKey);
}
std::string MNAccountService::storedPassword() const { return secret(onlineBackupPasswordKey).value_or(""); }

// Splits the pair: the e-mail goes to the defaults, where storedEmail reads it, and the password
// goes by way of setSecret to the keychain.
void MNAccountService::storeCredentials(const std::string& email, const std::string& password) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(onlineBackupEmailKey, email);
    defaults.synchronize();
    storePassword(password);
}

// Hands over a value even for an empty password, so this stores an item and does not remove one;
// removal needs nullopt, as in removeAccountInfoSavedInUserDefaults.
void MNAccountService::storePassword(const std::string& password) { setSecret(onlineBackupPasswordKey, password); }

std::optional<std::string> MNAccountService::companionName() const { return optionalDefault(companionNameKey); }
void MNAccountService::setCompanionName(const std::optional<std::string>& name) {
    setOptionalDefault(companionNameKey, name);
}
std::optional<std::string> MNAccountService::companionEmail() const { return optionalDefault(companionEmailKey); }
void MNAccountService::setCompanionEmail(const std::optional<std::string>& email) {
    setOptionalDefault(companionEmailKey, email);
}

long MNAccountService::companionMessagesUnreadCount() const {
    return foundation::UserDefaults::standard().integerForKey(companionMessagesUnreadCountKey);
}
void MNAccountService::setCompanionMessagesUnreadCount(long count) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(companionMessagesUnreadCountKey, count);
    defaults.synchronize();
}

bool MNAccountService::wasInactiveBeforeInvalid() const {
    return foundation::UserDefaults::standard().boolForKey(wasInactiveBeforeInvalidKey);
}
void MNAccountService::setWasInactiveBeforeInvalid(bool inactive) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(wasInactiveBeforeInvalidKey, inactive);
    defaults.synchronize();
}

std::uint64_t MNAccountService::invalidAccountType() const {
    foundation::MutexLock lock(mutex_);
    return invalidAccountType_;
}
std::int32_t MNAccountService::daysLeftBeforeExpiry() const {
    foundation::MutexLock lock(mutex_);
    return daysLeftBeforeExpiry_;
}
std::int32_t MNAccountService::fitbitStatus() const {
    foundation::MutexLock lock(mutex_);
    return fitbitStatus_;
}
std::string MNAccountService::fitbitAccessToken() const {
    foundation::MutexLock lock(mutex_);
    return fitbitAccessToken_;
}
std::string MNAccountService::fitbitEnabledTypes() const {
    foundation::MutexLock lock(mutex_);
    return fitbitEnabledTypes_;
}
bool MNAccountService::canModerate() const {
    foundation::MutexLock lock(mutex_);
    return canModerate_;
}

std::shared_ptr<MNServiceTask> MNAccountService::loginTask() const {
    foundation::MutexLock lock(mutex_);
    return loginTask_;
}
// Passing null empties the slot and cancels the request that was in it.
void MNAccountService::setLoginTask(std::shared_ptr<MNServiceTask> task) {
    // Declared outside the block so that the old task outlives the lock. Cancelling it, or
    // dropping its last reference, may run code that calls back into this service, which would
    // then need mutex_.
    std::shared_ptr<MNServiceTask> replaced;
    {
        foundation::MutexLock lock(mutex_);
        replaced = replaceTask(loginTask_, std::move(task));
    }
    cancel(replaced);
}
std::shared_ptr<MNServiceTask> MNAccountService::updateTask() const {
    foundation::MutexLock lock(mutex_);
    return updateTask_;
}
// Keeps the order of setLoginTask: swap under the lock, cancel after it.
void MNAccountService::setUpdateTask(std::shared_ptr<MNServiceTask> task) {
    std::shared_ptr<MNServiceTask> replaced;
    {
        foundation::MutexLock lock(mutex_);
        replaced = replaceTask(updateTask_, std::move(task));
    }
    cancel(replaced);
}
std::shared_ptr<MNServiceTask> MNAccountService::registerDeviceTask() const {
    foundation::MutexLock lock(mutex_);
    return registerDeviceTask_;
}
// Same order again; the three slots are independent, so replacing one request leaves the other two
// running.
void MNAccountService::setRegisterDeviceTask(std::shared_ptr<MNServiceTask> task) {
    std::shared_ptr<MNServiceTask> replaced;
    {
        foundation::MutexLock lock(mutex_);
        replaced = replaceTask(registerDeviceTask_, std::move(task));
    }
    cancel(replaced);
}

void MNAccountService::setDeviceToken(std::vector<std::uint8_t> token) {
    foundation::MutexLock lock(mutex_);
    deviceToken_ = std::move(token);
}

std::vector<std::uint8_t> MNAccountService::deviceToken() const {
    foundation::MutexLock lock(mutex_);
    return deviceToken_;
}

// Resets the session only. The stored e-mail, password and token stay, as do invalidAccountType_,
// fitbitStatus_, the device token and the request slots, so requests that are running go on.
void MNAccountService::clearAllAccountInfo() {
    {
        foundation::MutexLock lock(mutex_);
        currentUserInfo_.reset();
        accountStatus_ = MNAccountStatusLoggedOut;
        companionInfo_.reset();
        daysLeftBeforeExpiry_ = 0;
        fitbitAccessToken_.clear();
        fitbitEnabledTypes_.clear();
        canModerate_ = false;
        unreportedLoginFailure_.reset();
    }
    // Called after the block has ended because setLastAccountStatus takes mutex_ itself. This
    // makes the logged-out status the one the next launch reads.
    setLastAccountStatus(MNAccountStatusLoggedOut);
    setWasInactiveBeforeInvalid(false);
}

// The counterpart of clearAllAccountInfo for stored data: it leaves the fields in memory alone, so
// a full sign-out needs both.
void MNAccountService::removeAccountInfoSavedInUserDefaults() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(onlineBackupEmailKey);
    defaults.removeObjectForKey(onlineLastBackupDateKey);
    setSecret(onlineBackupPasswordKey, std::nullopt);
    setSecret(onlineBackupTokenKey, std::nullopt);
    // setSecret synchronizes only when it finds an old copy in the defaults, so this call covers
    // the e-mail and the date removed above.
    defaults.synchronize();
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
}

// Two lowercase digits for each byte, with the leading zero kept: the bytes 10 and 255 give 0aff.
// An empty token gives an empty text.
std::string MNAccountService::hexDeviceTokenStringForToken(const std::vector<std::uint8_t>& token) {
    std::string text;
    text.reserve(token.size() * 2);
    // Room for two digits and the terminator, enough for the largest byte, ff.
    char byte[3];
    for (const auto value : token) {
        std::snprintf(byte, sizeof byte, "%02x", value);
        text += byte;
    }
    return text;
}

std::string MNAccountService::deviceModel() { return device::Device::current().modelName(); }

std::string MNAccountService::deviceOperatingSystem() { return "iOS " + device::Device::current().systemVersion(); }

// Walks the table, not the info, so the table fixes the order of the fields and a key it does not
// list is left out. The two photo keys become file parts; the others become parameters.
MNProfileFields MNAccountService::_postParametersForUserInfo(const json& info) {
    static const std::pair<const char*, const char*> fields[] = {
        {"firstName", "user[first_name]"},
        {"lastName", "user[last_name]"},
        {"companionName", "user[companion_name]"},
        {"gender", "user[gender]"},
        {"city", "user[city]"},
        {"country", "user[country]"},
        {"state", "user[state]"},
        {"biography", "user[biography]"},
        {"twitter", "user[twitter_username]"},
        {"pinterest", "user[pinterest_username]"},
        {"instagram", "user[instagram_username]"},
        {"tumblr", "user[tumblr_username]"},
        {"blog", "user[blog_url]"},
        {"photoData", "user[photo]"},
        {"companionPhotoData", "user[companion_photo]"},
        {"autoConfirm", "user[auto_confirm]"},
        {"userLanguage", "user[language]"},
        {"age", "user[age]"},
        {"birthMonth", "user[birth_month]"},
        {"birthDay", "user[birth_day]"},
        {"showAge", "user[show_age]"},
        {"ageFilter", "user[age_filter]"},
        {"sharedDataTypes", "user[shared_data_types]"},
    };
    MNProfileFields result;
    // Covers a null info as well: both parts of the result stay absent.
    if (!info.is_object()) return result;
    for (const auto& [key, field] : fields) {
        const auto it = info.find(key);
        // A null value counts as missing and sends nothing for its field, whereas an empty text is
        // sent.
        if (it == info.end() || it->is_null()) continue;
        const std::string name = key;
        // Both photos carry the same file name and type; only the form field tells them apart.
        if (name == "photoData" || name == "companionPhotoData") {
            std::string bytes;
            // Binary and text values are both taken byte for byte. A value of another kind skips
            // the photo without an error.
            if (it->is_binary()) bytes.assign(it->get_binary().begin(), it->get_binary().end());
            else if (it->is_string()) bytes = it->get<std::string>();
            else continue;
            // Made on first use, so an info with only photoData yields files and no parameters.
            if (!result.files) result.files.emplace();
            result.files->push_back({field, "photo.jpg", "image/jpg", std::move(bytes)});
            continue;
        }
        if (!result.parameters) result.parameters.emplace();
        // For autoConfirm only the presence of the key counts: a non-null value, even false, goes
        // out as "1", and leaving the key out is the way to omit the field. Other values keep
        // their JSON type, so an age of 30 stays a number.
        result.parameters->emplace_back(field, name == "autoConfirm" ? json("1") : *it);
    }
    return result;
}
