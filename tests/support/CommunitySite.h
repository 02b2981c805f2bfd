#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cookies/CookieStorage.h"

namespace httplib {
class Server;
}

namespace testsupport {

// A stand-in of the community web site on 127.0.0.1 (a free port): small pages of our own with
// titles and links to each other, to another origin and to the application's scheme.
//   following.php "Following", chats.php "Chats" (pages linking to each other)
//   away.php      302 to another origin
//   group_menu.php, more_menu.php, abuse_report.php
//   menu.php      the menu bar (following, chats, groups, more) in the colour of its "color"
//   login.php?action=logout  drops the session cookie
//   missing.php   404, broken.php 500
// In the session mode a page answers 401 unless the request carries the site's session cookie.
// Every request is logged.
class CommunitySite {
public:
    // Its own name: cookies ignore the port, and other stand-ins share 127.0.0.1 and the store.
    static constexpr const char* kSessionCookieName = "community_site_session";
    static constexpr const char* kOtherOrigin = "http://elsewhere.invalid/";

    struct Request {
        std::string method, path, query, cookie, userAgent, body;
    };

    CommunitySite();
    ~CommunitySite();
    CommunitySite(const CommunitySite&) = delete;
    CommunitySite& operator=(const CommunitySite&) = delete;

    // "http://127.0.0.1:<port>/".
    std::string baseURL() const;
    std::string url(const std::string& path) const { return baseURL() + path; }

    void setRequiresSession(bool on);
    // The session cookie as the web pages' store keeps it.
    cookies::Cookie sessionCookie() const;
    // Adds a page (later pages of the site): `path` without the leading "/".
    void addPage(const std::string& path, const std::string& title, const std::string& body);

    // No more answers: the port is closed.
    void stop();

    std::vector<Request> requests() const;
    std::optional<Request> lastRequest(const std::string& path) const;

private:
    struct Page {
        std::string title, body;
    };
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    bool requiresSession_ = false;
    std::map<std::string, Page> pages_;
    std::vector<Request> log_;
};

} // namespace testsupport
