/*
 * Follows a chain of web redirects one page at a time with libcurl. The loop in follow calls load
 * for each address and decides from the status and target whether to go on, to return the target
 * or to fail. A non-empty problem text is what marks failure throughout.
 */
#include "platform/ui/SystemBrowser.h"

#include <memory>

#include <curl/curl.h>

namespace ui {

namespace {

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Must report every byte as taken, or libcurl aborts the transfer; without this callback it would
// write the page to standard output.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// One page load without following: the status and the redirect target, if any.
bool load(const std::string& url, long& status, std::string& location, std::string& error) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        error = "the browser cannot start";
        return false;
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // Each redirect has to come back to follow, which counts it and looks at its scheme.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Seconds for one page, not for the whole chain.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        error = std::string("the page did not load: ") + curl_easy_strerror(result);
        return false;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // The raw Location, so that a target of another scheme comes back as the page wrote it.
    struct curl_header* header = nullptr;
    location.clear();
    // The header belongs to the curl handle, so its value is copied before the handle is released
    // on return.
    if (curl_easy_header(curl.get(), "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header)
        location = header->value;
    // On a page at /a/b, a target of "c" becomes /a/c on the same host.
    if (!location.empty() && !isWebAddress(location) && location.find("://") == std::string::npos) {
        // A relative target: resolved against the page.
        char* resolved = nullptr;
        CURLU* base = curl_url();
        if (base && curl_url_set(base, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_set(base, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
            curl_url_get(base, CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
            location = resolved;
        }
        curl_free(resolved);
        curl_url_cleanup(base);
    }
    return true;
}

} // namespace

std::optional<std::string> SystemBrowser::follow(const std::string& url, std::string* error) {
    std::string problem;
    std::string current = url;
    if (!isWebAddress(current)) problem = "the browser opens only http and https addresses";
    for (int hop = 0; problem.empty(); ++hop) {
        // Hops 0 to 20 each load a page, so 21 pages may load; a further web redirect makes hop 21
        // and ends the visit.
        if (hop > MaxRedirects) {
            problem = "too many redirects";
            break;
        }
        long status = 0;
        std::string location;
        if (!load(current, status, location, problem)) break;
        if (status < 300 || status > 399 || location.empty()) {
            problem = "the page at " + current + " did not send the browser on (HTTP " + std::to_string(status) + ")";
            break;
        }
        if (!isWebAddress(location)) return location;
        current = location;
    }
    // Written only on failure; a successful visit leaves the caller's string untouched.
    if (error) *error = problem;
    return std::nullopt;
}

} // namespace ui
