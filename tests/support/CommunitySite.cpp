/*
 * Serves a small web site on loopback from a background thread so that tests can browse it, sign
 * in and inspect what was sent. One handler takes every request: it logs it, resolves the cookie
 * to a session, then tries the paths with behaviour of their own and last the table of plain
 * pages. Sessions start at sign-in or an account switch, and from the first one on the plain pages
 * demand a live session. Handler, setters and log readers share their state under one mutex, so a
 * test can change the site between requests.
 */
#include "tests/support/CommunitySite.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <utility>

#include "tests/support/LocalHttpServer.h"

namespace testsupport {

namespace {

// Every page counts the application's calls of disconnectPusher(), and postSamples() posts to
// the application a text message for the menu, the same as an object, and a text that is no
// JSON (on load too).
const char* const kPageScript =
    "<script>window.pusherDisconnects = 0;"
    "function disconnectPusher() { window.pusherDisconnects++;"
    " try { fetch('/pusher_disconnected.php'); } catch (e) {} }"
    "function postSamples() {"
    " var h = window.webkit && webkit.messageHandlers && webkit.messageHandlers.NativeAppInterface;"
    " if (!h) return false;"
    " h.postMessage('{\"to\": \"menu_webview\", \"body\": \"text from ' + document.title + '\"}');"
    " h.postMessage({to: 'menu_webview', body: 'object from ' + document.title});"
    " h.postMessage('{\"to\": \"menu_webview\", body: invalid');"
    " return true; }"
    "window.addEventListener('load', postSamples);</script>";

// Title and body go in as raw markup, so callers pass finished HTML. The title also reaches the
// application, since postSamples() puts document.title into its messages and so tells which page
// sent them.
std::string html(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><meta name=\"viewport\" content=\"width=device-width\">" + kPageScript + "</head>"
           "<body style=\"margin: 16px; font: 17px sans-serif\">" + body + "</body></html>";
}

// The 36-point menu bar in the bar colour named by the query (six hex digits, else a grey); a
// moderator's has the switch to the other account.
std::string menuPage(const std::string& color, bool canModerate, bool forModerator) {
    // The colour ends up inside a style attribute, so only exactly six hex digits pass: "1a2b3c"
    // gives "#1a2b3c", while "fff" falls back to "#888888". The cast matters because isxdigit() is
    // undefined for negative char values.
    bool hex = color.size() == 6;
    for (char c : color) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    const std::string background = hex ? "#" + color : "#888888";
    std::string items;
    for (const auto& [path, label] : {std::pair{"following.php", "Following"}, std::pair{"chats.php", "Chats"},
                                      std::pair{"group_menu.php", "Groups"}, std::pair{"more_menu.php", "More"},
                                      std::pair{"menolia://switch_to_moderator_account", canModerate ? "Mod" : ""},
                                      std::pair{"menolia://switch_to_user_account", forModerator ? "User" : ""}}) {
        // An empty label marks a switch that does not apply, and its link is left out. The two
        // flags are independent: with both set, "Mod" and "User" both show.
        if (!*label) continue;
        items += std::string("<a href=\"") + path + "\" style=\"flex: 1; text-align: center; color: white; "
                 "text-decoration: none; line-height: 36px\">" + label + "</a>";
    }
    // The menu keeps what the application relays to it.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Menu</title>"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<script>window.received = []; function postMessage(message) { window.received.push(message); }</script></head>"
           "<body style=\"margin: 0; height: 36px; overflow: hidden; font: bold 15px sans-serif; background: " +
           background + "\"><nav style=\"display: flex; height: 36px\">" + items + "</nav></body></html>";
}

} // namespace

// Pages and handlers are in place before serveOnLoopback() runs, because requests can arrive from
// then on; that is why the table is filled without the lock. The handler captures this, so the
// server has to be stopped before the members go away.
CommunitySite::CommunitySite() : server_(std::make_unique<httplib::Server>()) {
    const std::string links = "<p><a href=\"following.php\">Following</a> · <a href=\"chats.php\">Chats</a></p>"
                              "<p><a href=\"" + std::string(kOtherOrigin) + "\">Elsewhere</a></p>";
    // Keys carry the leading slash, as request.path does, since the handler looks the path up
    // unchanged.
    pages_["/following.php"] = {"Following", "<h1>Following</h1>" + links +
                                                 "<p><a href=\"menolia:settings\" title=\"Open settings\">Settings</a></p>"
                                                 "<p><a href=\"away.php\">Away</a></p>"
                                                 "<p><a href=\"mailto:team@example.com\">Mail us</a></p>"
                                                 "<p><a href=\"menolia://login_in\">Log in</a> · <a href=\"menolia://sign_up\">Sign up</a>"
                                                 " · <a href=\"menolia://login_in_or_sign_up\">Log in or sign up</a>"
                                                 " · <a href=\"menolia://resend_activation\">Resend activation</a>"
                                                 " · <a href=\"menolia://login_with_different_account\">Different account</a>"
                                                 " · <a href=\"menolia://logout\">Log out</a>"
                                                 " · <a href=\"menolia://hide_following_onboarding\">Hide following tips</a>"
                                                 " · <a href=\"menolia://hide_groups_onboarding\">Hide group tips</a>"
                                                 " · <a href=\"menolia://hide_chats_onboarding\">Hide chat tips</a>"
                                                 " · <a href=\"menolia://invite_friends\">Invite friends</a>"
                                                 " · <a href=\"menolia://open_push_settings\">Push settings</a></p>"
                                                 "<p>Posts of the people you follow.</p>"};
    pages_["/chats.php"] = {"Chats", "<h1>Chats</h1>" + links + "<p>Your conversations.</p>"};
    pages_["/group_menu.php"] = {"Groups", "<h1>Groups</h1>" + links + "<p>Groups to join.</p>"};
    pages_["/more_menu.php"] = {"More", "<h1>More</h1>" + links + "<p>Settings of the community.</p>"};
    pages_["/abuse_report.php"] = {"Report Abuse", "<h1>Report Abuse</h1><p>Tell us what is wrong.</p>"};
    pages_["/post.php"] = {"Post", "<h1>Post</h1><p>A post of the community and its answers.</p>"};
    pages_["/profile.php"] = {"Profile", "<h1>Profile</h1><p>A member of the community.</p>"};
    pages_["/invited.php"] = {"Friends Invited", "<h1>Friends invited</h1><p>Your friends will get an e-mail from us.</p>"};

    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        // A server too slow for a short time-out.
        if (request.path == "/slow.php") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Taken only after the sleep, so a slow request does not hold up other requests or the
        // setters. It is then held until the reply is complete, as the branches below read and
        // change sessions, pages and flags.
        std::lock_guard lock(mutex_);
        // The empty query is a placeholder; query, content type and form fields are filled in
        // below, before the entry is stored.
        Request logged{request.method, request.path, "", request.get_header_value("Cookie"),
                       request.get_header_value("User-Agent"), request.body, {}, {}};
        // Cut from the raw target, so the query stays percent-encoded as sent: "/post.php?id=11"
        // logs "id=11".
        if (auto question = request.target.find('?'); question != std::string::npos)
            logged.query = request.target.substr(question + 1);
        logged.contentType = request.get_header_value("Content-Type");
        // A prefix test, so a content type followed by "; charset=utf-8" still counts as a form.
        if (request.method == "POST" && logged.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            httplib::Params fields;
            httplib::detail::parse_query_text(request.body, fields);
            // The parsed form may hold a name several times, but the map keeps a single value for
            // it, each assignment replacing the one before.
            for (const auto& [name, value] : fields) logged.fields[name] = value;
        }
        // Parts of a multipart body join the same map under their part names; only their content
        // is kept.
        for (const auto& [name, part] : request.files) logged.fields[name] = part.content;
        // Stored before any branch can return, so requests answered with 401, 404 or 500 are in
        // the log too.
        log_.push_back(logged);
        // A copy, not a reference into sessions_: the account switch below erases the old entry
        // and still reads the e-mail from here.
        const auto session = sessionOf(logged.cookie);
        if (!logFile_.empty()) {
            // The sign-in form carries the login token: its body stays out of the file.
            const bool secret = request.path == "/authenticate.php";
            // Only the file is blanked. The entry in log_ keeps body and fields whole, so a test
            // can still check the token that was posted.
            const nlohmann::json line = {{"method", logged.method}, {"path", logged.path}, {"query", logged.query},
                                         {"body", secret ? "" : logged.body},
                                         {"fields", secret ? std::map<std::string, std::string>{} : logged.fields},
                                         {"session", session.has_value()}};
            std::ofstream(logFile_, std::ios::app) << line.dump() << "\n";
        }
        if (request.path == "/authenticate.php") {
            const auto field = [&logged](const char* name) {
                const auto found = logged.fields.find(name);
                return found == logged.fields.end() ? std::string() : found->second;
            };
            const std::string token = field("authentication_token");
            std::optional<std::string> email;
            // Tokens registered by acceptToken() win; the check is asked only about other,
            // non-empty tokens. It runs with mutex_ held, so it should not call back into the
            // site's locking methods, and a slow one delays other requests.
            if (auto known = tokens_.find(token); known != tokens_.end()) email = known->second;
            else if (tokenCheck_ && !token.empty()) email = tokenCheck_(token);
            // The refusal leaves the status unset, which httplib sends as 200. A client recognises
            // it by the absence of a redirect and a session cookie, not by an error status.
            if (!email) {
                response.set_content(html("Not Signed In", "<h1>Not signed in</h1><p>The token is not known.</p>"), "text/html");
                return;
            }
            const std::string cookie = startSession({*email, field("for_moderator") == "1"});
            response.status = 302;
            response.set_header("Set-Cookie", std::string(kSessionCookieName) + "=" + cookie + "; Path=/; HttpOnly");
            // A redirect set by the test takes precedence over the redirect_url field, and is used
            // as it stands, without baseURL() in front.
            response.set_header("Location", authenticateRedirect_ ? *authenticateRedirect_ : field("redirect_url"));
            return;
        }
        if (request.path == "/switch_account.php") {
            if (!session) {
                response.status = 401;
                response.set_content(html("Sign In", "<h1>Sign in first</h1>"), "text/html");
                return;
            }
            const bool moderator = request.get_param_value("for_moderator") == "1";
            // The flag lives in the cookie: a new one replaces the old session.
            const auto old = logged.cookie.find(std::string(kSessionCookieName) + "=");
            if (old != std::string::npos) {
                const auto start = old + std::string(kSessionCookieName).size() + 1;
                // Skips the name and its "=", then reads up to the next ";" or the end. With a
                // cookie named N, "a=b; N=s1-m0" has the name at 5, so the value starts at 7 and
                // is "s1-m0". Erasing a value that is not in the map, such as the hand-set
                // "signed-in", does nothing.
                sessions_.erase(logged.cookie.substr(start, logged.cookie.find(';', start) - start));
            }
            const std::string cookie = startSession({session->email, moderator});
            response.status = 302;
            response.set_header("Set-Cookie", std::string(kSessionCookieName) + "=" + cookie + "; Path=/; HttpOnly");
            // Each account lands on its own page, so the Location alone shows which side the
            // switch went to.
            response.set_header("Location", baseURL() + (moderator ? "abuse_report.php" : "following.php"));
            return;
        }
        if (request.path == "/open_page.php") {
            // The page a push message names, by its type and ids, for a signed-in visitor.
            if ((requiresSession_ || signedIn_) && !session) {
                response.status = 401;
                response.set_content(html("Sign In", "<h1>Sign in first</h1>"), "text/html");
                return;
            }
            const std::string type = request.get_param_value("type");
            const auto id = [&request](const char* name) { return request.get_param_value(name); };
            // Types that match neither test below lead here.
            std::string target = "following.php";
            if (type == "profile") target = "profile.php?id=" + id("user_id");
            else if (type.rfind("post", 0) == 0) {
                // Any type beginning with "post" counts. The optional ids are added only when
                // present: type=post, post_id=11 and comment_id=21 give
                // "post.php?id=11&comment_id=21".
                target = "post.php?id=" + id("post_id");
                for (const char* key : {"answer_id", "comment_id", "conversation_id"})
                    if (request.has_param(key)) target += std::string("&") + key + "=" + id(key);
            }
            response.status = 302;
            response.set_header("Location", baseURL() + target);
            return;
        }
        if (request.path == "/show_invite_friends.php") {
            // The lists as posted; the page names how many were invited.
            const auto field = [&logged](const char* name) {
                const auto found = logged.fields.find(name);
                return found == logged.fields.end() ? std::string() : found->second;
            };
            const std::string emails = field("emails");
            // One more than the commas: "a,b,c" has two and counts 3. The empty list needs its own
            // case, or it would count as 1.
            const size_t count = emails.empty() ? 0 : std::count(emails.begin(), emails.end(), ',') + 1;
            if (!inviteRedirects_) {
                response.set_content(html("Invitations", "<h1>Invitations</h1><p>No redirect.</p>"), "text/html");
                return;
            }
            response.status = 302;
            response.set_header("Location", baseURL() + "invited.php?count=" + std::to_string(count));
            return;
        }
        // This branch and the ones down to the sign-out do not consult the session, so they answer
        // alike whether or not sign-in is required.
        if (request.path == "/away.php") {
            response.status = 302;
            response.set_header("Location", kOtherOrigin);
            return;
        }
        if (request.path == "/missing.php") {
            response.status = 404;
            response.set_content(html("Not Found", "<h1>Not Found</h1>"), "text/html");
            return;
        }
        if (request.path == "/broken.php") {
            response.status = 500;
            response.set_content(html("Server Error", "<h1>Server Error</h1>"), "text/html");
            return;
        }
        if (request.path == "/menu.php") {
            response.set_content(menuPage(request.get_param_value("color"), request.get_param_value("can_moderate") == "1",
                                          request.get_param_value("for_moderator") == "1"),
                                 "text/html");
            return;
        }
        // Only action=logout is handled here; any other request for this path goes on to the page
        // table.
        if (request.path == "/login.php" && request.get_param_value("action") == "logout") {
            // Ends the web session: the browser drops its cookie, the site forgets it.
            if (const auto at = logged.cookie.find(std::string(kSessionCookieName) + "="); at != std::string::npos) {
                const auto start = at + std::string(kSessionCookieName).size() + 1;
                sessions_.erase(logged.cookie.substr(start, logged.cookie.find(';', start) - start));
            }
            // The browser removes a cookie only if name and path match the ones it was set with,
            // hence the same Path=/. signedIn_ stays true, so after signing out the plain pages
            // answer 401 rather than opening up again.
            response.set_header("Set-Cookie", std::string(kSessionCookieName) + "=; Path=/; Max-Age=0");
            response.set_content(html("Signed Out", "<h1>Signed out</h1>"), "text/html");
            return;
        }
        auto page = pages_.find(request.path);
        // Checked ahead of the session, so an unknown path is 404 for signed-out visitors too.
        if (page == pages_.end()) {
            response.status = 404;
            response.set_content(html("Not Found", "<h1>Not Found</h1>"), "text/html");
            return;
        }
        // Either query flag opens a page to a visitor without a session, even while sign-in is
        // required.
        const bool open = request.get_param_value("logged_out") == "1" || request.get_param_value("inactive") == "1";
        if ((requiresSession_ || signedIn_) && !open && !session) {
            response.status = 401;
            response.set_content(html("Sign In", "<h1>Sign in first</h1>"), "text/html");
            return;
        }
        // Copied because the line inserted below belongs to this visitor only; the stored page
        // must stay as it was.
        std::string body = page->second.body;
        // The hand-set cookie yields a session with an empty e-mail, which gets no line.
        if (session && !session->email.empty()) {
            // After the heading.
            const auto heading = body.find("</h1>");
            const std::string line = "<p>Signed in as " + session->email + (session->moderator ? " (moderator)" : "") + "</p>";
            // The 5 is the length of the closing h1 tag. On the Chats page that tag starts at 9,
            // so the line goes in at 14; a body without a heading gets it at the front.
            body.insert(heading == std::string::npos ? 0 : heading + 5, line);
        }
        response.set_content(html(page->second.title, body), "text/html");
    };
    // One request a connection: stop() then closes at once instead of waiting out a kept-alive one.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handler);
    answerWholeBodies(*server_, handler);
    // Last step, since the handler may run on another thread from here on. baseURL() depends on
    // the port returned.
    port_ = serveOnLoopback(*server_, thread_);
}

CommunitySite::~CommunitySite() { stop(); }

// Can be called again, as the destructor does after an explicit stop: a joined thread is no longer
// joinable. It takes no lock, because a request still being answered needs mutex_ and the join
// would wait for it forever.
void CommunitySite::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

// Ends in a slash, so paths are appended without one. The handler calls this with mutex_ held, so
// it must not lock.
std::string CommunitySite::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Switching this off does not reopen the pages once signedIn_ is set, since either flag demands a
// session.
void CommunitySite::setRequiresSession(bool on) {
    std::lock_guard lock(mutex_);
    requiresSession_ = on;
}

cookies::Cookie CommunitySite::sessionCookie() const {
    cookies::Cookie cookie;
    cookie.name = kSessionCookieName;
    // Must equal the value sessionOf() accepts by hand. It works only until a real session starts
    // or dropSessions() is called.
    cookie.value = "signed-in";
    cookie.domain = "127.0.0.1";
    cookie.path = "/";
    return cookie;
}

// Reads sessions_ and signedIn_ without locking, so the caller must hold mutex_. A cookie with an
// unknown value does not end the search; a later one of the same name may still match.
std::optional<CommunitySite::Session> CommunitySite::sessionOf(const std::string& cookieHeader) const {
    const std::string name = std::string(kSessionCookieName) + "=";
    for (size_t at = cookieHeader.find(name); at != std::string::npos; at = cookieHeader.find(name, at + 1)) {
        // Rejects a hit inside a longer cookie name. With the name N, "xN=a; N=b" hits first at 1,
        // after an "x", and is skipped; the hit at 6 follows a space and gives "b".
        if (at > 0 && cookieHeader[at - 1] != ' ' && cookieHeader[at - 1] != ';') continue;
        const auto start = at + name.size();
        const std::string value = cookieHeader.substr(start, cookieHeader.find(';', start) - start);
        if (auto found = sessions_.find(value); found != sessions_.end()) return found->second;
        // The cookie the tests set by hand, while the site has not dropped its sessions.
        if (value == "signed-in" && !signedIn_) return Session{};
    }
    return std::nullopt;
}

std::string CommunitySite::startSession(Session session) {
    // The counter keeps values from repeating within one site: number 3 for a moderator gives
    // "s3-m1". The suffix is only for the reader; the account type is taken from the stored
    // session. The caller holds mutex_.
    const std::string cookie = "s" + std::to_string(nextSession_++) + "-m" + (session.moderator ? "1" : "0");
    sessions_[cookie] = std::move(session);
    signedIn_ = true;
    return cookie;
}

void CommunitySite::acceptToken(const std::string& token, const std::string& email) {
    std::lock_guard lock(mutex_);
    // Signing in does not use the token up, and registering it again replaces the e-mail.
    tokens_[token] = email;
}

void CommunitySite::setTokenCheck(std::function<std::optional<std::string>(const std::string&)> check) {
    std::lock_guard lock(mutex_);
    // Returning no value refuses the token; an empty function turns the check off.
    tokenCheck_ = std::move(check);
}

void CommunitySite::setAuthenticateRedirect(std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    authenticateRedirect_ = std::move(url);
}

void CommunitySite::dropSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
    // Set even though nobody is signed in any more: it makes the pages demand a session and stops
    // the hand-set cookie from counting.
    signedIn_ = true;
}

void CommunitySite::addPage(const std::string& path, const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    // Takes the path without its slash: "post.php" is stored as "/post.php" and replaces the
    // built-in page. Paths the handler answers itself do not reach this table.
    pages_["/" + path] = {title, body};
}

void CommunitySite::setInviteRedirects(bool on) {
    std::lock_guard lock(mutex_);
    inviteRedirects_ = on;
}

void CommunitySite::setLogFile(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    // An empty path turns file logging off. Lines are appended, so what the file already holds is
    // kept.
    logFile_ = std::move(file);
}

std::vector<CommunitySite::Request> CommunitySite::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which later requests do not change.
    return log_;
}

std::optional<CommunitySite::Request> CommunitySite::lastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Searches from the newest entry back. The path needs its leading slash here, as logged,
    // unlike in addPage().
    for (auto it = log_.rbegin(); it != log_.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

} // namespace testsupport
