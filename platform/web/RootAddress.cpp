/*
 * Decides whether one http(s) address lies under another, and gives an address's host. Both go
 * through parse, which has libcurl split the text and then evens out letter case, port and empty
 * path, so plain string comparison is enough afterwards. Text that does not parse gives false or
 * an empty string.
 */
#include "platform/web/RootAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace web {

namespace {

struct Parts {
    std::string scheme, host, port, path;
    bool userInfo = false;
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out = text ? text : "";
    curl_free(text);
    return out;
}

std::optional<Parts> parse(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    // With flags 0 curl also resolves dot segments: "/community/../admin" is already "/admin" when
    // paths are compared.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    Parts parts;
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    auto host = part(url.get(), CURLUPART_HOST);
    auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = part(url.get(), CURLUPART_PATH);
    if (!scheme || !host || !port || !path) return std::nullopt;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    parts.scheme = lower(*scheme);
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    parts.host = lower(*host);
    parts.port = *port;
    parts.path = path->empty() ? "/" : *path;
    parts.userInfo = part(url.get(), CURLUPART_USER).has_value() || part(url.get(), CURLUPART_PASSWORD).has_value();
    return parts;
}

} // namespace

bool isUnderRoot(const std::string& address, const std::string& root) {
    auto a = parse(address), r = parse(root);
    if (!a || !r || a->userInfo || r->userInfo) return false;
    if (a->scheme != r->scheme || a->host != r->host || a->port != r->port) return false;
    // "/community" holds "/community" and "/community/..." but not "/community-old".
    std::string base = r->path;
    // parse turns an empty path into "/", so back() has a character to read.
    if (base.back() != '/') {
        if (a->path == base) return true;
        base += '/';
    }
    // Root "/community" makes base "/community/", 11 characters, held against the first 11 of the
    // address's path.
    return a->path.compare(0, base.size(), base) == 0;
}

std::string siteHost(const std::string& address) {
    auto parts = parse(address);
    return parts ? parts->host : std::string();
}

} // namespace web
