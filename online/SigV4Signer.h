#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"

// AWS Signature Version 4 for the object storage ("AWS4-HMAC-SHA256", service "s3"). A pure
// function of the request, the credentials, the region and the time: the caller passes the device
// time minus the storage clock skew, and sends the headers it gets back. A client without
// credentials does not call it and sends its requests unsigned.
namespace sigv4 {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Credentials {
    std::string accessKey;
    std::string secretKey;
    std::string securityToken; // "" for long-lived keys
};

struct Request {
    std::string method = "GET";
    // As the Host header carries it, with ":port" when not the scheme's default.
    std::string host;
    // Not yet encoded: "/bucket/users/42/a b.xml". Each segment is encoded once when signed
    // and must be sent as `encodePath` writes it.
    std::string path = "/";
    // Not yet encoded; sent as `canonicalQuery` writes it.
    HeaderList query;
    // Further headers to sign and send (Content-Type, Content-Length, Range, ...).
    HeaderList headers;
    // Hex SHA-256 of the body (`hexSHA256`); the body itself is not needed.
    std::string payloadHash;
    // Canned access "public-read".
    bool publicRead = false;
};

// The headers to add to the request: x-amz-date, x-amz-content-sha256, x-amz-security-token
// (when the credentials have one), x-amz-acl (when public) and Authorization.
HeaderList sign(const Request& request, const Credentials& credentials, const std::string& region,
                foundation::Date time);

// The parts, for the sender and the tests.
std::string hexSHA256(std::string_view bytes);
// Every byte but RFC 3986's unreserved characters as "%XX".
std::string encodeComponent(std::string_view text);
// Each "/"-separated segment encoded once; "/" kept.
std::string encodePath(std::string_view path);
// Names and values encoded, ordered by name and then value, joined by "&".
std::string canonicalQuery(const HeaderList& query);
// "20130524T000000Z"
std::string amzDate(foundation::Date time);

} // namespace sigv4
