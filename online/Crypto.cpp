/*
 * Wraps OpenSSL for random bytes, AES-128 in CBC mode and HMAC-SHA256, and converts between text
 * and hexadecimal. decrypt() ties these together: it decodes Base64, splits off the IV, turns the
 * key text into bytes and passes all three to the shared aes128(). Failures come back as an empty
 * optional or, where a plain string is returned, as an empty string.
 */
#include "online/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>
#include <memory>

#include "platform/encoding/Base64.h"
#include "platform/encoding/Hex.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Utf8.h"

namespace {

constexpr std::size_t kBlock = 16;

// Lets unique_ptr free the context on each of the early returns in aes128().
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// One routine for both directions; key and IV must be 16 bytes each.
std::optional<std::string> aes128(bool encrypt, const std::string& input, const std::string& key, const std::string& iv) {
    if (key.size() != kBlock || iv.size() != kBlock) return std::nullopt;
    // CBC output comes in whole blocks, so other lengths cannot be decrypted. Encryption takes any
    // length, as padding fills the last block.
    if (!encrypt && (input.empty() || input.size() % kBlock != 0)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes encrypt to 32, and 16
    // bytes also to 32.
    std::string output(input.size() + kBlock, '\0');
    int written = 0, last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // When decrypting, this step checks and removes the padding, so a wrong key usually fails
    // here.
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) return std::nullopt;
    output.resize(static_cast<std::size_t>(written + last));
    return output;
}

} // namespace

// The count must not be negative, since it is converted to an unsigned size.
std::optional<std::string> Crypto::randomBytes(int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) return std::nullopt;
    return bytes;
}

std::string Crypto::generateRandomString() {
    const auto bytes = randomBytes(16);
    // An empty string means that no random bytes were to be had, so callers need to test for it.
    return bytes ? encoding::hexEncode(*bytes) : std::string();
}

std::string Crypto::hexEncode(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Bytes that are no UTF-8 are repaired first, as every text from outside is.
    const std::u16string units = foundation::utf16FromUtf8(foundation::utf8AsShown(text)).value_or(u"");
    for (const char16_t unit : units) {
        std::string hex;
        for (unsigned u = unit; u != 0; u >>= 4) hex.insert(hex.begin(), digits[u & 15]);
        // Keeps small units at two digits: a line feed, 10, gives "a" and then "0a", while "A"
        // gives "41".
        if (unit < 16) hex.insert(hex.begin(), '0');
        out += hex;
    }
    return out;
}

std::string Crypto::hexDecode(const std::string& text) {
    std::string bytes;
    // A single character left at the end is ignored: "414" gives one byte, 0x41. A pair such as
    // "4g" gives 4.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Read as a number: leading hexadecimal digits count, the rest of the pair stops it.
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const int digit = encoding::hexDigitValue(text[k]);
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::optional<std::string> Crypto::aes128Decrypt(const std::string& ciphertext, const std::string& key,
                                                 const std::string& iv) {
    return aes128(false, ciphertext, key, iv);
}

std::optional<std::string> Crypto::aes128Encrypt(const std::string& plaintext, const std::string& key,
                                                 const std::string& iv) {
    return aes128(true, plaintext, key, iv);
}

std::optional<std::string> Crypto::decrypt(const std::string& base64Body, const std::string& keyText) {
    auto data = encoding::base64Decode(base64Body);
    // The IV and at least one block.
    if (!data || data->size() < 2 * kBlock) return std::nullopt;
    // The key text needs 32 hexadecimal digits to give 16 bytes.
    const std::string key = hexDecode(keyText);
    if (key.size() != kBlock) return std::nullopt;
    // The first 16 bytes are the IV: of 48 decoded bytes, 32 are ciphertext.
    return aes128Decrypt(data->substr(kBlock), key, data->substr(0, kBlock));
}

std::string Crypto::hmacSHA256(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), digest, &length))
        return {};
    // Returns the 32 raw digest bytes, not hexadecimal text; the length is passed because they may
    // contain zeros.
    return std::string(reinterpret_cast<const char*>(digest), length);
}
