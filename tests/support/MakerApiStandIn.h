#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/CommunityApi.h"
#include "tests/support/LocalHttpServer.h"

namespace testsupport {

class TrackerStandIn;

// A loopback stand-in of the maker's account API: accounts, cookie sessions, profile updates,
// push-device registrations and e-mail campaigns. Replies carry {"response": {"status"}} with
// HTTP 200 also for the inner 401, 403 and 422, as the service does; each path can be made to
// fail in the ways a network does.
class MakerApiStandIn {
public:
    enum class Fault {
        None,
        Http401,       // HTTP 401 with a JSON body
        Http500,       // HTTP 500 with a JSON body
        Held,          // no reply until the server is released or stops
        MalformedJSON, // HTTP 200, a body that does not parse
        CutShort,      // HTTP 200, the body announced in full but cut off halfway
        HtmlPage,      // HTTP 200, a captive portal's sign-in page
        // The request is handled (and announced) as usual, but its reply waits until the
        // server is released or stops.
        HeldAfterHandling,
    };

    struct Account {
        std::string email;
        std::string password;
        // 200 active, 403 waiting for activation.
        int status = 200;
        int daysLeftBeforeExpiry = 7;
        // Members of the user record ("first_name", "language", "companion_status", ...); the
        // log-in reply adds "id", "email", "token", "remote_devices", "status" and
        // "backups_count", the number of backups the account holds.
        nlohmann::json profile = nlohmann::json::object();
        // Members of the log-in reply beside the record ("companion_info", "can_moderate", ...).
        nlohmann::json extra = nlohmann::json::object();
    };

    MakerApiStandIn();
    // Over a server of the caller's (HTTPS, say).
    explicit MakerApiStandIn(LocalHttpServer& server);
    // An own server stops, its thread joined, before the accounts its handlers read go.
    ~MakerApiStandIn();
    MakerApiStandIn(const MakerApiStandIn&) = delete;
    MakerApiStandIn& operator=(const MakerApiStandIn&) = delete;

    std::string baseURL() const { return server_->baseURL(); }
    LocalHttpServer& server() { return *server_; }

    // Adds or replaces an account; its id is given on first addition.
    void addAccount(Account account);
    std::optional<Account> account(const std::string& email) const;
    std::int64_t accountID(const std::string& email) const;

    // `path` without the leading "/" ("sessions.json"). A reply body answered with HTTP 200 as
    // it stands (an inner 418, a reply without a token), or none for the stand-in's own.
    void setReply(const std::string& path, std::optional<nlohmann::json> body);
    void setFault(const std::string& path, Fault fault);
    std::size_t requestCount(const std::string& path) const { return server_->requestCount("/" + path); }

    // Campaigns by id: {"title", "subscribed"}.
    nlohmann::json campaigns() const;

    // ---- Backups ----
    // Where the storage stand-in serves the bucket ("http://127.0.0.1:<port>/<bucket>"); a
    // backup's "url" is that plus "/users/<id>/backups/<name>.xml".
    void setBackupStorage(std::string bucketURL);
    // Registers a backup with an account, as POST "backups.json" does; its id.
    std::int64_t addBackup(const std::string& email, const std::string& name, std::int64_t fileSize,
                           const std::string& deviceName);
    // The account's backups, oldest first: {"id", "name", "item_file_size", "device_name",
    // "created_at", "url"}.
    nlohmann::json backups(const std::string& email) const;
    // The id the next new account gets.
    void setNextAccountID(std::int64_t id);

    // The session cookie's name.
    static constexpr const char* sessionCookie = "_maker_session";

    // ---- Community REST paths -------------------------------------------------------------
    // They share this address and its session cookie.
    CommunityApi& community() { return *community_; }
    // Whether a Cookie header names a live session.
    bool hasSession(const std::string& cookieHeader) const;
    // The e-mail of the account a log-in handed `token` to, while its session lives.
    std::optional<std::string> emailForLoginToken(const std::string& token) const;
    // The fields of a form body, or of a multipart body's text parts.
    static std::map<std::string, std::string> formFields(const LocalHttpServer::Request& request);

private:
    using Request = LocalHttpServer::Request;
    using Reply = LocalHttpServer::Reply;
    void install();
    Reply answer(const std::string& path, const Request& request);
    Reply handle(const std::string& path, const Request& request);
    // The account of the request's session cookie, or none.
    Account* sessionAccount(const Request& request);
    nlohmann::json userRecord(const Account& account) const;

    // Backups.
    Reply handleBackups(const std::string& path, const Request& request, const Account& account);
    nlohmann::json backupLocked(const std::string& email, const nlohmann::json& backup) const;
    std::string backupStorage_;
    std::map<std::string, nlohmann::json> backups_; // e-mail -> array
    std::int64_t nextBackup_ = 1;

    std::unique_ptr<LocalHttpServer> own_;
    LocalHttpServer* server_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::int64_t> ids_;
    std::map<std::string, std::string> sessions_; // session id -> e-mail
    std::map<std::string, nlohmann::json> overrides_;
    std::map<std::string, Fault> faults_;
    nlohmann::json campaigns_;
    std::int64_t nextID_ = 1;
    std::int64_t nextDevice_ = 1;
    std::unique_ptr<CommunityApi> community_;

public:
    // ---- Partner paths ----------------------------------------------------------------------
    // Invitations, sharing and partner-copy registrations of the signed-in account. Refusals
    // are HTTP 422 with {"error": {"code": n}}: -1001 for an address without "@", -1002 for an
    // invited address that has an account of its own.
    struct PartnerRequest {
        std::string path;
        std::string email; // of the session's account
        std::map<std::string, std::string> fields;
    };
    std::vector<PartnerRequest> partnerRequests() const;
    // The account's registered partner copies, oldest first: {"id", "name", "file_size"}.
    nlohmann::json companionDataItems(const std::string& email) const;
    // The next requests of `path` are answered 422 with that code (none: a body without one),
    // until cleared with clearPartnerError.
    void setPartnerError(const std::string& path, std::optional<std::int64_t> code);
    void clearPartnerError(const std::string& path);
    // The partner copy that GET "api/v2/companion_data_items/latest.json" names for any signed-in
    // account: {"name", "url"}, the bytes served as stored at "companion_data/<name>.xml" here.
    // Without one the latest request is answered 404. A copy an account uploads later (its item
    // posted, with the backup storage set) is the latest from then on, named by its place in the
    // storage.
    void setLatestCompanionData(const std::string& name, const std::string& bytes);
    // ---- Partner messages: a conversation per pair of partners, oldest first ----
    // GET "api/v2/companion_messages.json?after_id=&before_id=", POST it, PUT and DELETE
    // "api/v2/companion_messages/<id>.json", each within the conversation of the session's
    // account and its partner (the account's "companion_info" e-mail, or the account that names
    // it as partner). The newest page and older pages hold at most kMessagePage messages;
    // "previous" says whether older ones exist beyond the page. GET requests are recorded with
    // their query.
    static constexpr std::size_t kMessagePage = 20;
    // Adds a message as written by `fromEmail` to its partner; the stored message object. Not
    // announced.
    nlohmann::json addCompanionMessage(const std::string& fromEmail, const std::string& content);
    // Every stored message, of every conversation, in the order they were written.
    nlohmann::json companionMessages() const;
    // The conversation `email` takes part in, oldest first.
    nlohmann::json conversationOf(const std::string& email) const;
    // The partner of an account as the conversations pair them; "" when it has none.
    std::string partnerOf(const std::string& email) const;
    // Told of each message posted through the API, with the channel it goes to and the event's
    // data ({"companion_message": ...}): first on the partner's channel, then echoed on the
    // writer's own ("private-channel-user-<id>"). Called on the server's thread; it must not call
    // back into the server.
    using Announcer = std::function<void(const std::string& channel, const nlohmann::json& data)>;
    void setMessageAnnouncer(Announcer announcer);
    static std::string channelOfUser(std::int64_t id) { return "private-channel-user-" + std::to_string(id); }

private:
    void installPartner();
    Reply handlePartner(const std::string& path, const Request& request, Account& account);
    std::vector<PartnerRequest> partnerRequests_;
    std::map<std::string, nlohmann::json> companionDataItems_; // e-mail -> array
    std::map<std::string, std::optional<std::int64_t>> partnerErrors_;
    std::int64_t nextCompanionDataItem_ = 1;
    std::string latestCompanionData_;
    std::string latestCompanionURL_; // in the storage; empty: served here
    nlohmann::json companionMessages_ = nlohmann::json::array();
    std::int64_t nextCompanionMessage_ = 1;
    nlohmann::json addCompanionMessageLocked(const std::string& fromEmail, const std::string& content,
                                             const nlohmann::json& mediaItem);
    std::string partnerOfLocked(const std::string& email) const;
    // Whether a stored message belongs to the conversation of `email` and `partner`.
    static bool inConversation(const nlohmann::json& message, const std::string& email, const std::string& partner);
    Announcer announcer_;
    Reply handleMessages(const std::string& path, const Request& request, Account& account);

public:
    // ---- Requests for new catalogue exercises ----
    // POST "api/v2/custom_exercise_requests.json" of a signed-in account: HTTP 201 and the form
    // kept here; HTTP 422 for an empty "custom_exercise_request[name]"; HTTP 401 without a session.
    std::vector<std::map<std::string, std::string>> customExerciseRequests() const;

private:
    Reply handleCustomExerciseRequest(const Request& request);

public:
    // ---- Realtime channel authorisation ----
    // POST "auth_pusher" ("socket_id", "channel_name"): {"auth": "<key>:<signature>"} signed as
    // RealtimePeer::authorization does, for the channel "private-channel-user-<id>" of the
    // account whose log-in token is in "X-Qvbackup-Auth-Token"; 403 for anything else.
    void setRealtimeCredentials(std::string key, std::string secret);
    std::size_t realtimeAuthorizations() const;

private:
    Reply handleRealtimeAuthorization(const Request& request);
    std::string realtimeKey_, realtimeSecret_;
    std::size_t realtimeAuthorizations_ = 0;
    std::vector<std::map<std::string, std::string>> customExerciseRequests_;

public:
    // ---- The fitness-tracker link ----
    // Installs "api/v2/fitbit/authorize.json" (its reply's "url" is the tracker's authorisation
    // page, which sends the browser back to "api/v2/fitbit/callback" here), the callback (it
    // exchanges the code and redirects to "tovanimenoliafitbit://fitbit?status=..."), "disable.json"
    // and "disable/all.json"; log-in replies then carry "fitbit_account_info", with an access
    // token renewed through the refresh grant once the tracker stops accepting it.
    void linkTracker(TrackerStandIn& tracker);
    struct TrackerLink {
        std::string trackerUser, accessToken, refreshToken, enabledTypes;
    };
    // Links an account's tracker directly, as a finished authorisation leaves it.
    void setTrackerLink(const std::string& email, const std::string& enabledTypes);
    std::optional<TrackerLink> trackerLink(const std::string& email) const;
    static constexpr const char* FitbitReturnScheme = "tovanimenoliafitbit";

private:
    Reply handleTracker(const std::string& path, const Request& request);
    nlohmann::json trackerAccountInfo(const std::string& email);
    TrackerStandIn* tracker_ = nullptr;
    std::map<std::string, TrackerLink> trackerLinks_;                                // e-mail -> link
    std::map<std::string, std::pair<std::string, std::string>> trackerStates_;     // state -> e-mail, types
    std::int64_t nextTrackerState_ = 1;
};

} // namespace testsupport
