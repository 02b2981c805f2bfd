#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"

namespace cookies {

// Which cookies the shared cookie storage accepts.
enum class AcceptPolicy : long {
    Always = 0,
    Never = 1,
    OnlyFromMainDocumentDomain = 2,
};

struct Cookie {
    std::string name;
    std::string value;
    // A leading dot: the domain and its subdomains; none: that host only.
    std::string domain;
    std::string path = "/";
    long long expires = 0; // seconds since 1970; 0 is a session cookie
    bool secure = false;
    bool httpOnly = false;

    bool sameKey(const Cookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
    bool operator==(const Cookie&) const = default;
};

// The cookie file format the HTTP client reads and writes (tab-separated, "#HttpOnly_" prefix).
std::string netscapeLine(const Cookie& cookie);
std::optional<Cookie> cookieFromNetscapeLine(const std::string& line);

// The process's one cookie store, shared by the web service and the web pages: both read it
// before a request or a page load and hand back what changed after. Cookies with an expiry
// are kept in "Cookies.txt" in the data folder and survive a restart; session cookies live
// as long as the process. Thread-safe.
class CookieStorage {
public:
    static CookieStorage& shared();

    AcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(AcceptPolicy policy);

    // The unexpired cookies, read from the data folder's file on first use.
    std::vector<Cookie> cookies();
    // Adds or replaces the cookie of the same name, domain and path; an expired one removes it.
    void setCookie(const Cookie& cookie);
    void deleteCookie(const Cookie& cookie);
    // What a client's own jar did between `before` (as it was handed the store's cookies) and
    // `after`: cookies gone from it are deleted here, new and changed ones set; cookies others
    // changed meanwhile stay as they are.
    void applyChanges(const std::vector<Cookie>& before, const std::vector<Cookie>& after);
    // Counts every change, so that a client sees whether its copy is current.
    unsigned long generation() const;

    static std::filesystem::path cookieFile();

    // Tests: back to the platform's policy; cookies are read from the file again (a restart).
    void reset();

private:
    CookieStorage() = default;
    void loadIfNeeded() REQUIRES(mutex_);
    void save() REQUIRES(mutex_);
    mutable foundation::Mutex mutex_;
    AcceptPolicy policy_ GUARDED_BY(mutex_) = AcceptPolicy::OnlyFromMainDocumentDomain;
    std::optional<std::filesystem::path> loadedFrom_ GUARDED_BY(mutex_);
    std::vector<Cookie> cookies_ GUARDED_BY(mutex_);
    unsigned long generation_ GUARDED_BY(mutex_) = 0;
};

} // namespace cookies
