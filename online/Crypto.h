#pragma once
#include <optional>
#include <string>

// The cryptography of the token-vending exchange, over OpenSSL. Byte strings are std::string.
class Crypto {
public:
    // 32 lower-case hexadecimal digits from 16 secure random bytes; "" when the generator fails.
    static std::string generateRandomString();
    // Each UTF-16 unit of the UTF-8 text as lower-case hexadecimal without leading zeros, with
    // one "0" before a unit below 16 (10 -> "0a", 255 -> "ff", 4096 -> "1000"); a byte that is
    // no UTF-8 is a U+FFFD (foundation::utf8AsShown).
    static std::string hexEncode(const std::string& text);
    // Each successive pair of characters as one base-16 byte; an odd last character is ignored.
    static std::string hexDecode(const std::string& text);
    // AES-128-CBC with PKCS#7 padding; nothing unless the key and the IV are 16 bytes, the
    // ciphertext whole blocks, and the padding sound.
    static std::optional<std::string> aes128Decrypt(const std::string& ciphertext, const std::string& key,
                                                    const std::string& iv);
    static std::optional<std::string> aes128Encrypt(const std::string& plaintext, const std::string& key,
                                                    const std::string& iv);
    // A token-vending reply: Base64 of a 16-byte IV followed by the ciphertext, under the
    // hex-decoded device key. Nothing when any part of it does not fit.
    static std::optional<std::string> decrypt(const std::string& base64Body, const std::string& keyText);
    // The 32-byte HMAC-SHA256 of `data` under `key`.
    static std::string hmacSHA256(const std::string& key, const std::string& data);
    // `count` secure random bytes; nothing when the generator fails.
    static std::optional<std::string> randomBytes(int count);
};
