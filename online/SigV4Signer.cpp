/*
 * Signs S3 requests with AWS Signature Version 4. The request is reduced to one canonical text,
 * whose hash goes into a second text together with the time and scope; a key derived from the
 * secret then signs that. The functions keep no state between calls, so the same request,
 * credentials, region and time give the same headers. The request that is sent must match what was
 * signed, down to the encoding of path and query.
 */
#include "online/SigV4Signer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/encoding/Percent.h"

namespace sigv4 {

namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
constexpr std::string_view kService = "s3";

// Two lower-case digits per byte, high half first, so 0x0a gives "0a"; the signature format
// requires lower case.
std::string toHex(const unsigned char* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0f];
    }
    return hex;
}

// Returns the 32 raw bytes, not hex, because sign feeds them back in as the next key. They may
// contain zero bytes, hence the string built with an explicit length.
std::string hmacSHA256(std::string_view key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac, &length);
    return std::string(reinterpret_cast<const char*>(mac), length);
}

// Changes A to Z only, independent of the locale; all other bytes stay as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
    return out;
}

// Header values are signed trimmed, with inner runs of white space as one space.
std::string trimmedValue(std::string_view value) {
    // A space is only noted when met and written before the next visible character, so leading and
    // trailing ones vanish: "  a \t b " becomes "a b".
    std::string out;
    bool space = false;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

} // namespace

std::string hexSHA256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(digest, length);
}

std::string encodeComponent(std::string_view text) { return encoding::percentEncode(text); }

// Encodes the path piece by piece so that its slashes stay separators. Empty pieces survive, as
// "a//b" gives "/a//b", and an empty path gives "/".
std::string encodePath(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        // Without a further slash the length is npos, which takes the rest of the text.
        out += encodeComponent(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

std::string canonicalQuery(const HeaderList& query) {
    std::vector<std::pair<std::string, std::string>> encoded;
    encoded.reserve(query.size());
    for (const auto& [name, value] : query) encoded.emplace_back(encodeComponent(name), encodeComponent(value));
    // Sorted after encoding, since the order must be that of the encoded names; equal names are
    // ordered by value.
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out += '&';
        out += name + '=' + value;
    }
    return out;
}

std::string amzDate(foundation::Date time) {
    // Rounds down before the cast, which would cut towards zero: -0.5 becomes -1, not 0. Time 0
    // gives "19700101T000000Z".
    std::time_t seconds = static_cast<std::time_t>(std::floor(time.timeIntervalSince1970()));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Returns only the headers to add. The host and the request's own headers are signed too, so the
// caller must send them with the same values.
HeaderList sign(const Request& request, const Credentials& credentials, const std::string& region,
                foundation::Date time) {
    const std::string date = amzDate(time);
    // These go in before signing so that they are covered by the signature.
    HeaderList added{{"x-amz-date", date}, {"x-amz-content-sha256", request.payloadHash}};
    if (!credentials.securityToken.empty()) added.emplace_back("x-amz-security-token", credentials.securityToken);
    if (request.publicRead) added.emplace_back("x-amz-acl", "public-read");

    // Lower-case names in order; a repeated header is signed as its values joined by ",".
    std::map<std::string, std::string> signedValues;
    auto add = [&signedValues](const std::string& name, const std::string& value) {
        // Names differing only in case share one entry: "X-A: 1" and "x-a: 2" are signed as
        // "x-a:1,2".
        auto [at, fresh] = signedValues.try_emplace(lower(name), trimmedValue(value));
        if (!fresh) at->second += "," + trimmedValue(value);
    };
    add("host", request.host);
    for (const auto& [name, value] : request.headers) add(name, value);
    for (const auto& [name, value] : added) add(name, value);

    std::string canonicalHeaders;
    std::string signedHeaders;
    for (const auto& [name, value] : signedValues) {
        canonicalHeaders += name + ':' + value + '\n';
        if (!signedHeaders.empty()) signedHeaders += ';';
        signedHeaders += name;
    }
    // Each header line already ends in a line break, so the one added after them makes the blank
    // line the format requires.
    const std::string canonical = request.method + '\n' + encodePath(request.path) + '\n' +
                                  canonicalQuery(request.query) + '\n' + canonicalHeaders + '\n' + signedHeaders +
                                  '\n' + request.payloadHash;

    // The day is the first 8 characters of the same timestamp, so header, scope and key cannot
    // disagree around midnight.
    const std::string day = date.substr(0, 8);
    const std::string scope = day + '/' + region + '/' + std::string(kService) + "/aws4_request";
    const std::string stringToSign =
        std::string(kAlgorithm) + '\n' + date + '\n' + scope + '\n' + hexSHA256(canonical);
    // Each result keys the next step, which ties the final key to one day, region and service; the
    // order of the steps is fixed by the standard.
    std::string key = hmacSHA256("AWS4" + credentials.secretKey, day);
    key = hmacSHA256(key, region);
    key = hmacSHA256(key, kService);
    key = hmacSHA256(key, "aws4_request");
    const std::string signature = hmacSHA256(key, stringToSign);

    // Added last, as it carries the signature and so cannot be part of what is signed.
    added.emplace_back("Authorization", std::string(kAlgorithm) + " Credential=" + credentials.accessKey + '/' + scope +
                                            ", SignedHeaders=" + signedHeaders + ", Signature=" +
                                            toHex(reinterpret_cast<const unsigned char*>(signature.data()),
                                                  signature.size()));
    return added;
}

} // namespace sigv4
