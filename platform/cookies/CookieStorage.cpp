/*
 * Keeps cookies in memory behind one mutex and mirrors the lasting ones to a tab-separated text
 * file. The methods that read or change cookies first call loadIfNeeded, and those that change
 * them then raise the generation and rewrite the whole file through save. That order matters:
 * saving before loading would overwrite the file with an incomplete list. Expired cookies may
 * linger in memory, so they are filtered out whenever cookies are handed out or written.
 */
#include "platform/cookies/CookieStorage.h"

#include <algorithm>
#include <ctime>
#include <sstream>

#include "platform/foundation/Folders.h"

namespace cookies {

namespace {

constexpr const char* HttpOnlyPrefix = "#HttpOnly_";

// An expiry of 0 marks a session cookie and does not expire; an expiry equal to the current second
// already counts as past.
bool expired(const Cookie& cookie) {
    // Both network engines judge expiry on the real clock.
    return cookie.expires != 0 && cookie.expires <= static_cast<long long>(std::time(nullptr));
}

} // namespace

std::string netscapeLine(const Cookie& cookie) {
    std::string line = cookie.httpOnly ? HttpOnlyPrefix : "";
    bool subdomains = !cookie.domain.empty() && cookie.domain[0] == '.';
    line += cookie.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
            (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" + cookie.name + "\t" +
            cookie.value;
    return line;
}

std::optional<Cookie> cookieFromNetscapeLine(const std::string& text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    Cookie cookie;
    // Tested before the comment check, because the prefix itself begins with "#". The 10 is its
    // length and must change with it.
    if (line.compare(0, 10, HttpOnlyPrefix) == 0) {
        cookie.httpOnly = true;
        line.erase(0, 10);
    } else if (line.empty() || line[0] == '#') {
        return std::nullopt;
    }
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // std::getline yields no field after a final tab, so a line ending in one splits into six
    // fields, and this adds the seventh.
    if (line.back() == '\t') fields.push_back(""); // an empty value
    // A value containing a tab would give eight fields and is refused. The second field is not
    // used: the leading dot of the domain already says whether subdomains are included.
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) return std::nullopt;
    cookie.domain = fields[0];
    cookie.path = fields[2].empty() ? "/" : fields[2];
    cookie.secure = fields[3] == "TRUE";
    try {
        // std::stoll throws for text that is not a number or does not fit, and such a line is
        // skipped as unreadable.
        cookie.expires = std::stoll(fields[4]);
    } catch (...) {
        return std::nullopt;
    }
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

CookieStorage& CookieStorage::shared() {
    static CookieStorage storage;
    return storage;
}

AcceptPolicy CookieStorage::cookieAcceptPolicy() const {
    foundation::MutexLock lock(mutex_);
    return policy_;
}

void CookieStorage::setCookieAcceptPolicy(AcceptPolicy policy) {
    foundation::MutexLock lock(mutex_);
    policy_ = policy;
}

std::filesystem::path CookieStorage::cookieFile() { return foundation::Folders::data() / "Cookies.txt"; }

void CookieStorage::loadIfNeeded() {
    auto file = cookieFile();
    // Compares paths rather than a flag, so a changed data folder drops the cookies in memory,
    // session cookies included, and loads the new file. The path is noted before reading, so a
    // missing file is not tried again on each call.
    if (loadedFrom_ == file) return;
    loadedFrom_ = file;
    cookies_.clear();
    ++generation_;
    auto text = foundation::readFile(file);
    if (!text) return;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line))
        if (auto cookie = cookieFromNetscapeLine(line); cookie && !expired(*cookie)) cookies_.push_back(*cookie);
}

void CookieStorage::save() {
    std::string text = "# Netscape HTTP Cookie File\n";
    // Session cookies stay out of the file, which is why a restart loses them.
    for (auto& cookie : cookies_)
        if (cookie.expires != 0 && !expired(cookie)) text += netscapeLine(cookie) + "\n";
    auto file = cookieFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    foundation::writeFileAtomically(file, text);
}

std::vector<Cookie> CookieStorage::cookies() {
    foundation::MutexLock lock(mutex_);
    loadIfNeeded();
    std::vector<Cookie> live;
    for (auto& cookie : cookies_)
        if (!expired(cookie)) live.push_back(cookie);
    return live;
}

void CookieStorage::setCookie(const Cookie& cookie) {
    foundation::MutexLock lock(mutex_);
    loadIfNeeded();
    std::erase_if(cookies_, [&](const Cookie& c) { return c.sameKey(cookie); });
    if (!expired(cookie)) cookies_.push_back(cookie);
    ++generation_;
    save();
}

void CookieStorage::deleteCookie(const Cookie& cookie) {
    foundation::MutexLock lock(mutex_);
    loadIfNeeded();
    // Nothing matched, so the generation stays put and clients need not refresh their copies.
    if (std::erase_if(cookies_, [&](const Cookie& c) { return c.sameKey(cookie); }) == 0) return;
    ++generation_;
    save();
}

void CookieStorage::applyChanges(const std::vector<Cookie>& before, const std::vector<Cookie>& after) {
    foundation::MutexLock lock(mutex_);
    loadIfNeeded();
    bool changed = false;
    for (auto& old : before) {
        bool kept = std::any_of(after.begin(), after.end(), [&](const Cookie& c) { return c.sameKey(old); });
        // Deletes only if the stored cookie still equals the one handed out. If a client was given
        // a=1 and dropped it while another set a=3, the a=3 stays.
        if (!kept && std::erase_if(cookies_, [&](const Cookie& c) { return c.sameKey(old) && c == old; }) > 0)
            changed = true;
    }
    for (auto& now : after) {
        bool same = std::any_of(before.begin(), before.end(), [&](const Cookie& c) { return c == now; });
        // Unchanged cookies are passed over, so a client's old copy cannot undo a newer value set
        // by someone else. With a=1 before and a=2 after, the stored cookie is replaced.
        if (same) continue;
        std::erase_if(cookies_, [&](const Cookie& c) { return c.sameKey(now); });
        if (!expired(now)) cookies_.push_back(now);
        changed = true;
    }
    if (!changed) return;
    ++generation_;
    save();
}

unsigned long CookieStorage::generation() const {
    foundation::MutexLock lock(mutex_);
    return generation_;
}

void CookieStorage::reset() {
    foundation::MutexLock lock(mutex_);
    policy_ = AcceptPolicy::OnlyFromMainDocumentDomain;
    // Forgetting the path makes the next access read the file again; the file itself is left
    // untouched.
    loadedFrom_.reset();
    cookies_.clear();
    ++generation_;
}

} // namespace cookies
