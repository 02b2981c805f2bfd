#pragma once
#include <string>

// The account of the older contacts-based sync. The user name is a plain user default; the
// password lives in the keychain. Releases that kept the password in user defaults are moved
// over the first time the account is read.
inline constexpr const char* usernameKey = "usernameKey";
inline constexpr const char* passwordKey = "passwordKey"; // legacy place of the password only

struct GContactsAccount {
    std::string username;
    std::string password;

    // Moves a legacy password into the keychain once (and out of user defaults).
    static GContactsAccount load();
    // False when the keychain could not be written (the stored account is then unchanged).
    static bool store(const std::string& username, const std::string& password);
};
