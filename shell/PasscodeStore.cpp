#include "shell/PasscodeStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "shell/PasscodeViewController.h"

namespace {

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
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> unhex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

struct HashRecord {
    std::vector<std::uint8_t> salt, hash;
    int iterations = 0;
};

struct Stored {
    PasscodeStore::Record state = PasscodeStore::Record::None;
    HashRecord record;
};

Stored storedRecord() {
    std::string text;
    switch (keychain::Keychain::shared().lookup(PasscodeStore::kKeychainItem, text)) {
    case keychain::StatusSuccess: break;
    case keychain::StatusItemNotFound: return {PasscodeStore::Record::None, {}};
    default: return {PasscodeStore::Record::Unreadable, {}};
    }
    const Stored unreadable{PasscodeStore::Record::Unreadable, {}};
    auto file = nlohmann::json::parse(text, nullptr, false);
    if (!file.is_object()) return unreadable;
    auto salt = file.find("salt"), hash = file.find("hash"), count = file.find("iterations");
    if (salt == file.end() || hash == file.end() || count == file.end() || !salt->is_string() ||
        !hash->is_string() || !count->is_number_integer())
        return unreadable;
    const std::int64_t n = count->get<std::int64_t>();
    auto s = unhex(salt->get<std::string>()), h = unhex(hash->get<std::string>());
    if (!s || !h || s->empty() || h->size() != PasscodeStore::kHashLength || n < 1 || n > kMaxIterations)
        return unreadable;
    return {PasscodeStore::Record::Sound, HashRecord{*s, *h, static_cast<int>(n)}};
}

const char* const kLegacyKeys[] = {PasscodeKey0, PasscodeKey1, PasscodeKey2, PasscodeKey3};

} // namespace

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
    nlohmann::json record = {{"salt", hex(salt)}, {"iterations", count}, {"hash", hex(*hash)}};
    return keychain::Keychain::shared().store({{kKeychainItem, record.dump()}}) == keychain::StatusSuccess;
}

PasscodeStore::Record PasscodeStore::record() { return storedRecord().state; }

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
    const auto status = keychain::Keychain::shared().remove(kKeychainItem);
    return status == keychain::StatusSuccess || status == keychain::StatusItemNotFound;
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
        // Only the application writes a boolean here: its "off" takes the passcode with it.
        if (!setting.get<bool>() && keychain::Keychain::shared().value(kKeychainItem)) remove();
        return;
    }
    // Missing (settings lost with a damaged file) or damaged (null, a text, a number, ...): a
    // stored passcode keeps the lock on, and the setting is written again as the application
    // writes it. One that cannot be read may still be the person's: the lock stays on for it.
    if (record() == Record::None) return;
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
