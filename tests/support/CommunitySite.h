#pragma once
#include <filesystem>
#include <functional>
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
//   following.php "Following", chats.php "Chats" (pages linking to each other); following.php
//                 also links each application action ("Log in" menolia://login_in, "Log out",
//                 "Invite friends", ...), another origin ("Elsewhere") and a mailto: address
// Each page counts its disconnectPusher() calls in window.pusherDisconnects (and asks for
// pusher_disconnected.php, so a road outside the page sees them in the log), and its
// postSamples() (run on load) posts a text message for the menu, an object and an invalid text.
//   away.php      302 to another origin
//   group_menu.php, more_menu.php, abuse_report.php
//   menu.php      the menu bar (following, chats, groups, more) in the colour of its "color",
//                 with "Mod" (can_moderate=1) or "User" (for_moderator=1) switching accounts;
//                 its postMessage(obj) keeps obj in window.received
//   login.php?action=logout  drops the session cookie and ends the session
//   missing.php   404, broken.php 500, slow.php answers after 1.5 s
//   authenticate.php  (POST authentication_token, redirect_url, for_moderator) a known token:
//                 302 to redirect_url with a new session whose cookie holds the moderator
//                 flag; an unknown one: 200 "Not signed in", no redirect
//   switch_account.php?for_moderator=0|1  302 to following.php or abuse_report.php, the
//                 session's flag changed
//   open_page.php?type=...&post_id=...  302 to post.php?id=<post_id> (with any answer,
//                 comment and conversation ids), profile.php?id=<user_id> for "profile",
//                 following.php for another type; post.php "Post", profile.php "Profile"
//   show_invite_friends.php  (POST emails, first_names, last_names) 302 to
//                 invited.php?count=<number of e-mails> "Friends Invited"; the request log
//                 keeps the raw body and the parsed fields
//                 (or, after setInviteRedirects(false), 200 "Invitations" and no redirect)
// A page shown with a session reads "Signed in as <e-mail>". Once signed in (or in the session
// mode) a page answers 401 unless the request carries a live session; the pages for signed-out
// and inactive visitors (logged_out=1, inactive=1) stay open. Every request is logged.
class CommunitySite {
public:
    // Its own name: cookies ignore the port, and other stand-ins share 127.0.0.1 and the store.
    static constexpr const char* kSessionCookieName = "community_site_session";
    static constexpr const char* kOtherOrigin = "http://elsewhere.invalid/";

    struct Request {
        std::string method, path, query, cookie, userAgent, body;
        std::string contentType;
        // Of a POST form, urlencoded or multipart (whose body is then not kept whole).
        std::map<std::string, std::string> fields;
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
    // Login tokens the site accepts, with the e-mail of their account: the given ones, then
    // those the check names (the maker API's, say; it runs on the site's thread).
    void acceptToken(const std::string& token, const std::string& email);
    void setTokenCheck(std::function<std::optional<std::string>(const std::string& token)> check);
    // Where authenticate.php sends a known token instead of its redirect_url (another origin).
    void setAuthenticateRedirect(std::optional<std::string> url);
    // Forgets every session: their cookies answer 401 from now on.
    void dropSessions();

    // Adds a page (later pages of the site): `path` without the leading "/".
    void addPage(const std::string& path, const std::string& title, const std::string& body);

    // No more answers: the port is closed.
    void stop();

    // Whether show_invite_friends.php answers with its redirect (the default) or a plain page.
    void setInviteRedirects(bool on);
    // Also appends each request to `file`, one JSON object a line: method, path, query, body,
    // fields and whether it carried a live session (the cookie itself is not written).
    void setLogFile(std::filesystem::path file);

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
    struct Session {
        std::string email;
        bool moderator = false;
    };
    // The session a Cookie header carries, if it is live.
    std::optional<Session> sessionOf(const std::string& cookieHeader) const;
    std::string startSession(Session session);
    std::map<std::string, Session> sessions_; // cookie value -> session
    bool signedIn_ = false;                   // a session was ever started
    int nextSession_ = 1;
    std::map<std::string, std::string> tokens_;
    std::function<std::optional<std::string>(const std::string&)> tokenCheck_;
    std::optional<std::string> authenticateRedirect_;
    std::map<std::string, Page> pages_;
    std::vector<Request> log_;
    std::filesystem::path logFile_;
    bool inviteRedirects_ = true;
};

} // namespace testsupport
