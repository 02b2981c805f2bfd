#include "shell/PasscodeStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/encoding/Hex.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "shell/PasscodeViewController.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int> gIterations{PasscodeStore::kDefaultIterations};
// The most a stored record may ask for: a damaged count must not stall the lock for minutes.
constexpr std::int64_t kMaxIterations = 10000000;

std::optional<std::string> passwordOf(const std::array<std::int64_t, 4>& digits) {
    std::string password;
    for (std::int64_t digit : digits) {
        if (digit < 0 || digit > 9) return std::nullopt;
        password += static_cast<char>('0' + digit);
    }
    return password;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    return encoding::hexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> unhex(const std::string& text) {
    const auto bytes = encoding::hexDecode(text);
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

struct HashRecord {
    std::vector<std::uint8_t> salt, hash;
    int iterations = 0;
};

std::string textOf(const HashRecord& record) {
    return nlohmann::json{{"salt", hex(record.salt)}, {"iterations", record.iterations}, {"hash", hex(record.hash)}}.dump();
}

std::optional<HashRecord> parsed(const std::string& text) {
    auto file = nlohmann::json::parse(text, nullptr, false);
    if (!file.is_object()) return std::nullopt;
    auto salt = file.find("salt"), hash = file.find("hash"), count = file.find("iterations");
    if (salt == file.end() || hash == file.end() || count == file.end() || !salt->is_string() ||
        !hash->is_string() || !count->is_number_integer())
        return std::nullopt;
    const std::int64_t n = count->get<std::int64_t>();
    auto s = unhex(salt->get<std::string>()), h = unhex(hash->get<std::string>());
    if (!s || !h || s->empty() || h->size() != PasscodeStore::kHashLength || n < 1 || n > kMaxIterations)
        return std::nullopt;
    return HashRecord{*s, *h, static_cast<int>(n)};
}

struct Stored {
    PasscodeStore::Record state = PasscodeStore::Record::None;
    HashRecord record;
    // The record is an older version's, in a keychain that did not answer.
    bool inKeychain = false;
};

// Something is at the record's place, readable or not.
bool recordFilePresent() {
    std::error_code ec;
    const auto status = fs::symlink_status(PasscodeStore::file(), ec);
    return status.type() != fs::file_type::not_found;
}

// Only the application writes a boolean here, and only its true says a passcode was set.
bool lockSwitchedOn() {
    auto& d = foundation::UserDefaults::standard();
    return d.hasStoredValue(PasscodeEnabledKey) && d.objectForKey(PasscodeEnabledKey) == nlohmann::json(true);
}

// An older version's record, copied into the folder once the keychain gives it; the keychain's
// goes only after the folder's is written.
Stored fromKeychain() {
    auto& keychain = keychain::Keychain::shared();
    std::string text;
    switch (keychain.lookup(PasscodeStore::kKeychainItem, text)) {
    case keychain::StatusSuccess: break;
    case keychain::StatusItemNotFound: return {};
    default: return {PasscodeStore::Record::Unreadable, {}, true};
    }
    auto record = parsed(text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!record) return {PasscodeStore::Record::Unreadable, {}, false};
    // In the keyring the item is also that of every copy of this folder an older version made,
    // until the copy's first start takes its own items: it stays there until the lock goes. The
    // folder's own file is this folder's alone.
    if (foundation::writeFileAtomically(PasscodeStore::file(), textOf(*record)) && !keychain.usesSecretService())
        keychain.remove(PasscodeStore::kKeychainItem);
    return {PasscodeStore::Record::Sound, *record, false};
}

Stored storedRecord() {
    if (!recordFilePresent()) {
        // Records of older versions wait in the keychain only for a folder whose lock is on: a
        // folder without one (made new where another was, say) takes nothing from it.
        return lockSwitchedOn() ? fromKeychain() : Stored{};
    }
    const Stored unreadable{PasscodeStore::Record::Unreadable, {}, false};
    auto text = foundation::readFile(PasscodeStore::file());
    if (!text) return unreadable;
    auto record = parsed(*text);
    if (!record) return unreadable;
    return {PasscodeStore::Record::Sound, *record, false};
}

const char* const kLegacyKeys[] = {PasscodeKey0, PasscodeKey1, PasscodeKey2, PasscodeKey3};

} // namespace

fs::path PasscodeStore::file() { return foundation::Folders::data() / "passcode.json"; }

int PasscodeStore::iterations() { return gIterations.load(); }

void PasscodeStore::setIterations(int iterations) { gIterations = iterations > 0 ? iterations : kDefaultIterations; }

std::optional<std::vector<std::uint8_t>> PasscodeStore::derive(const std::string& password,
                                                               const std::vector<std::uint8_t>& salt, int iterations,
                                                               std::size_t length) {
    std::vector<std::uint8_t> out(length);
    if (iterations < 1 ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(length), out.data()) != 1)
        return std::nullopt;
    return out;
}

bool PasscodeStore::store(const std::array<std::int64_t, 4>& digits) {
    auto password = passwordOf(digits);
    if (!password) return false;
    std::vector<std::uint8_t> salt(kSaltLength);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return false;
    const int count = iterations();
    auto hash = derive(*password, salt, count, kHashLength);
    OPENSSL_cleanse(password->data(), password->size());
    if (!hash) return false;
    return foundation::writeFileAtomically(file(), textOf({salt, *hash, count}));
}

PasscodeStore::Record PasscodeStore::record() { return storedRecord().state; }

bool PasscodeStore::waitsInTheKeychain() {
    const Stored stored = storedRecord();
    return stored.state == Record::Unreadable && stored.inKeychain;
}

PasscodeStore::Check PasscodeStore::check(const std::array<std::int64_t, 4>& digits) {
    const Stored stored = storedRecord();
    if (stored.state == Record::None) return Check::NoRecord;
    if (stored.state == Record::Unreadable) return Check::Unreadable;
    auto password = passwordOf(digits);
    if (!password) return Check::DoesNotMatch;
    auto hash = derive(*password, stored.record.salt, stored.record.iterations, kHashLength);
    OPENSSL_cleanse(password->data(), password->size());
    return hash && CRYPTO_memcmp(hash->data(), stored.record.hash.data(), kHashLength) == 0 ? Check::Matches
                                                                                          : Check::DoesNotMatch;
}

bool PasscodeStore::remove() {
    std::error_code ec;
    fs::remove(file(), ec);
    const bool gone = !recordFilePresent();
    // An older version's record goes with it, where the keychain answers.
    const auto status = keychain::Keychain::shared().remove(kKeychainItem);
    return gone && (status == keychain::StatusSuccess || status == keychain::StatusItemNotFound);
}

bool PasscodeStore::switchLockOff() {
    auto& d = foundation::UserDefaults::standard();
    d.setBool(PasscodeEnabledKey, false);
    d.setBool(TouchIDEnabledKey, false);
    d.synchronize();
    return remove();
}

void PasscodeStore::reconcileWithSettings() {
    auto& d = foundation::UserDefaults::standard();
    const nlohmann::json setting = d.hasStoredValue(PasscodeEnabledKey) ? d.objectForKey(PasscodeEnabledKey) : nlohmann::json();
    if (setting.is_boolean()) {
        // Only the application writes a boolean here: its "off" takes the passcode with it, and its
        // "on" lets an older version's record into the folder.
        if (setting.get<bool>()) record();
        else if (recordFilePresent() || keychain::Keychain::shared().value(kKeychainItem)) remove();
        return;
    }
    // Missing (settings lost with a damaged file, or never written by someone who never opened
    // Security) or damaged (null, a text, a number, ...): only a record in this folder, even one
    // that cannot be read, says a passcode was set here. It keeps the lock on, and the setting is
    // written again as the application writes it. The keychain is not asked: what it keeps may
    // be another folder's, and a keychain that does not answer says nothing of a passcode.
    if (!recordFilePresent()) return;
    d.setBool(PasscodeEnabledKey, true);
    d.synchronize();
}

bool PasscodeStore::migrateLegacyDigits() {
    auto& d = foundation::UserDefaults::standard();
    std::array<std::int64_t, 4> digits{};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const auto value = d.objectForKey(kLegacyKeys[i]);
        if (!value.is_null()) any = true;
        digits[i] = value.is_number_integer() ? value.get<std::int64_t>() : -1;
    }
    if (!any) return false;
    // Digits that are no passcode cannot be turned into one; they are dropped all the same, so
    // that nothing of a passcode stays in the defaults.
    const bool valid = passwordOf(digits).has_value();
    if (valid && !store(digits)) return false;
    for (const char* key : kLegacyKeys) d.removeObjectForKey(key);
    d.synchronize();
    return valid;
}
