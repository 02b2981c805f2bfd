#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The passcode lives in a file of its own in the data folder, beside the settings that switch the
// lock on, as a salted PBKDF2-HMAC-SHA256 hash with its salt and iteration count (so the count can
// change); a check compares in constant time. It goes wherever the folder goes, and no keyring,
// locked, refused, reset or shared by a copy, can tell the lock otherwise. Nothing of it goes into
// the documents folder, the database or a backup.
class PasscodeStore {
public:
    // "passcode.json" in the data folder: the owner's alone (0600), replaced whole on each write.
    static std::filesystem::path file();
    // Where older versions kept the record: an item of the keychain. It moves into the folder at
    // the first start whose keychain can read it, and only for a folder whose lock is switched on;
    // a keyring's item, which copies an older version made share until they first start, stays
    // until the lock is switched off.
    static constexpr const char* kKeychainItem = "PasscodeHash";
    static constexpr int kDefaultIterations = 600000;
    static constexpr std::size_t kSaltLength = 16;
    static constexpr std::size_t kHashLength = 32;

    // Stores the four digits (0-9 each) under a new salt; false when they are no passcode, the
    // random source or the write failed (the stored passcode is then unchanged).
    [[nodiscard]] static bool store(const std::array<std::int64_t, 4>& digits);
    // The passcode record. Unreadable covers a damaged record file and, for a folder whose lock is
    // on and that has none yet, a keychain that could not answer for an older version's record:
    // a passcode may be set, but nothing can be checked against it.
    enum class Record { Sound, None, Unreadable };
    static Record record();
    // The record is still one of an older version, in a keychain that did not answer.
    static bool waitsInTheKeychain();

    // What four digits say against the stored passcode. Without a sound record they say nothing
    // of the person: the lock must not count that as a wrong code.
    enum class Check { Matches, DoesNotMatch, NoRecord, Unreadable };
    static Check check(const std::array<std::int64_t, 4>& digits);
    // The four digits match the stored passcode. False when none can be read.
    static bool matches(const std::array<std::int64_t, 4>& digits) { return check(digits) == Check::Matches; }
    // A sound record is stored.
    static bool hasPasscode() { return record() == Record::Sound; }
    // True when no passcode is stored any more, neither in the folder nor as an older version's
    // keychain item.
    static bool remove();

    // Switches the lock (and biometric unlock) off in the settings and removes the passcode, so
    // that nothing of it outlives the lock. False when the passcode could not be removed; the
    // next launch tries again (reconcileWithSettings).
    static bool switchLockOff();
    // At launch, the stored passcode and the lock's setting are brought to agree. A record in the
    // folder whose setting is missing or damaged (anything but a boolean) keeps the lock on, even
    // when it cannot be read; one whose setting is a boolean off (left by an older version, or a
    // removal that failed) is removed. Without a record in the folder nothing switches the lock
    // on: a missing setting is also everyone's who never set a passcode. A folder whose lock is
    // on takes an older version's record from the keychain here, once it can be read.
    static void reconcileWithSettings();

    // Older versions kept the digits as PasscodeKey0..3 in the user defaults: turns them into the
    // hash and removes them. They stay when the hash could not be stored. True when it migrated.
    static bool migrateLegacyDigits();

    // The count new passcodes are stored with (kDefaultIterations unless set; tests lower it).
    static int iterations();
    static void setIterations(int iterations);

    // PBKDF2-HMAC-SHA256; nullopt when the library refuses.
    static std::optional<std::vector<std::uint8_t>> derive(const std::string& password,
                                                           const std::vector<std::uint8_t>& salt, int iterations,
                                                           std::size_t length);
};
