#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The passcode lives only in the keychain stand-in, as a salted PBKDF2-HMAC-SHA256 hash with its
// salt and iteration count beside it (so the count can change); a check compares in constant
// time. Nothing of it goes into the user defaults, the database or a backup.
class PasscodeStore {
public:
    static constexpr const char* kKeychainItem = "PasscodeHash";
    static constexpr int kDefaultIterations = 600000;
    static constexpr std::size_t kSaltLength = 16;
    static constexpr std::size_t kHashLength = 32;

    // Stores the four digits (0-9 each) under a new salt; false when they are no passcode, the
    // random source or the keychain write failed (the stored passcode is then unchanged).
    static bool store(const std::array<std::int64_t, 4>& digits);
    // What the keychain holds of the passcode. Unreadable covers a damaged record and a keychain
    // that failed to answer: a passcode may be set, but nothing can be checked against it.
    enum class Record { Sound, None, Unreadable };
    static Record record();

    // What four digits say against the stored passcode. Without a sound record they say nothing
    // of the person: the lock must not count that as a wrong code.
    enum class Check { Matches, DoesNotMatch, NoRecord, Unreadable };
    static Check check(const std::array<std::int64_t, 4>& digits);
    // The four digits match the stored passcode. False when none can be read.
    static bool matches(const std::array<std::int64_t, 4>& digits) { return check(digits) == Check::Matches; }
    // A sound record is stored.
    static bool hasPasscode() { return record() == Record::Sound; }
    // True when no passcode is stored any more.
    static bool remove();

    // Switches the lock (and biometric unlock) off in the settings and removes the passcode, so
    // that nothing of it outlives the lock. False when the passcode could not be removed; the
    // next launch tries again (reconcileWithSettings).
    static bool switchLockOff();
    // At launch, the stored passcode and the lock's setting are brought to agree: a passcode
    // whose setting is missing or damaged (anything but a boolean) keeps the lock on, even when it
    // cannot be read; one whose setting is a boolean off (left by an older version, or a removal
    // that failed) is removed.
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
