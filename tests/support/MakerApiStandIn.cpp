#include "tests/support/MakerApiStandIn.h"

#include "tests/support/RealtimePeer.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/TrackerStandIn.h"

using nlohmann::json;

namespace testsupport {

namespace {

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of a form body, or of a multipart body's text parts.
std::map<std::string, std::string> fieldsOf(const LocalHttpServer::Request& request) {
    std::map<std::string, std::string> fields;
    for (const auto& part : request.parts)
        if (part.fileName.empty()) fields[part.name] = part.content;
    if (!request.parts.empty()) return fields;
    std::size_t start = 0;
    while (start <= request.body.size()) {
        auto end = request.body.find('&', start);
        if (end == std::string::npos) end = request.body.size();
        const std::string pair = request.body.substr(start, end - start);
        const auto equals = pair.find('=');
        if (!pair.empty())
            fields[percentDecoded(pair.substr(0, equals))] =
                equals == std::string::npos ? "" : percentDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

// A member of an object; null for anything else.
const json& memberOf(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

LocalHttpServer::Reply jsonReply(const json& body, int status = 200) {
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

LocalHttpServer::Reply inner(int status, json members = json::object()) {
    members["status"] = status;
    return jsonReply({{"response", members}});
}

std::string cookieValue(const std::string& header, const std::string& name) {
    const std::string key = name + "=";
    std::size_t at = 0;
    while ((at = header.find(key, at)) != std::string::npos) {
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') {
            const auto end = header.find(';', at);
            return header.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
        }
        at += key.size();
    }
    return {};
}

const char* const kPaths[] = {"sessions.json",
                              "logout.json",
                              "users.json",
                              "users/me.json",
                              "users/remove.json",
                              "users/send_activation.json",
                              "users/email_lookup.json",
                              "users/change_password.json",
                              "password_resets.json",
                              "email_changes.json",
                              "heartbeat",
                              "api/v2/email_campaigns/preferences.json",
                              "api/v2/email_campaigns/*",
                              "api/v2/remote_devices.json",
                              "api/v2/remote_devices/*"};

} // namespace

MakerApiStandIn::MakerApiStandIn() : own_(std::make_unique<LocalHttpServer>()), server_(own_.get()) { install(); }

MakerApiStandIn::MakerApiStandIn(LocalHttpServer& server) : server_(&server) { install(); }

MakerApiStandIn::~MakerApiStandIn() { own_.reset(); }

void MakerApiStandIn::install() {
    campaigns_ = {{"1", {{"title", "Cycle tips"}, {"subscribed", true}}},
                  {"2", {{"title", "News"}, {"subscribed", false}}}};
    for (const char* path : kPaths) {
        const std::string key = path;
        server_->respond("/" + key, [this](const Request& request) {
            return answer(request.path.substr(1), request);
        });
    }
    community_ = std::make_unique<CommunityApi>(
        *server_, [this](const std::string& cookie) { return hasSession(cookie); }, formFields);
    for (const char* path : {"backups.json", "backups/*"}) {
        server_->respond(std::string("/") + path, [this](const Request& request) {
            return answer(request.path.substr(1), request);
        });
    }
    installPartner();
    server_->respond("/api/v2/custom_exercise_requests.json",
                     [this](const Request& request) { return answer(request.path.substr(1), request); });
    server_->respond("/auth_pusher", [this](const Request& request) { return answer(request.path.substr(1), request); });
}

void MakerApiStandIn::addAccount(Account account) {
    std::lock_guard lock(mutex_);
    if (!ids_.count(account.email)) ids_[account.email] = nextID_++;
    accounts_[account.email] = std::move(account);
}

std::optional<MakerApiStandIn::Account> MakerApiStandIn::account(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(email);
    return it == accounts_.end() ? std::nullopt : std::optional<Account>(it->second);
}

std::int64_t MakerApiStandIn::accountID(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = ids_.find(email);
    return it == ids_.end() ? 0 : it->second;
}

void MakerApiStandIn::setReply(const std::string& path, std::optional<json> body) {
    std::lock_guard lock(mutex_);
    if (body) overrides_[path] = std::move(*body);
    else overrides_.erase(path);
}

void MakerApiStandIn::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

json MakerApiStandIn::campaigns() const {
    std::lock_guard lock(mutex_);
    return campaigns_;
}

LocalHttpServer::Reply MakerApiStandIn::answer(const std::string& path, const Request& request) {
    std::lock_guard lock(mutex_);
    const auto fault = faults_.count(path) ? faults_[path] : Fault::None;
    switch (fault) {
    case Fault::Http401: return jsonReply({{"error", "unauthorized"}}, 401);
    case Fault::Http500: return jsonReply({{"error", "internal"}}, 500);
    case Fault::Held: {
        Reply reply = inner(200);
        reply.held = true;
        return reply;
    }
    case Fault::MalformedJSON: {
        Reply reply;
        reply.body = "{\"response\": {\"status\": 200,";
        return reply;
    }
    case Fault::HtmlPage: {
        Reply reply;
        reply.body = "<html><head><title>Sign in</title></head><body>Sign in to use this network</body></html>";
        reply.contentType = "text/html";
        return reply;
    }
    case Fault::CutShort: {
        Reply reply = overrides_.count(path) ? jsonReply(overrides_[path]) : handle(path, request);
        reply.cutShortAfter = reply.body.size() / 2;
        return reply;
    }
    case Fault::HeldAfterHandling: {
        Reply reply = overrides_.count(path) ? jsonReply(overrides_[path]) : handle(path, request);
        reply.held = true;
        return reply;
    }
    case Fault::None: break;
    }
    if (overrides_.count(path)) return jsonReply(overrides_[path]);
    return handle(path, request);
}

MakerApiStandIn::Account* MakerApiStandIn::sessionAccount(const Request& request) {
    const auto session = sessions_.find(cookieValue(request.header("Cookie"), sessionCookie));
    if (session == sessions_.end()) return nullptr;
    const auto account = accounts_.find(session->second);
    return account == accounts_.end() ? nullptr : &account->second;
}

json MakerApiStandIn::userRecord(const Account& account) const {
    json record = account.profile;
    record["id"] = ids_.at(account.email);
    record["email"] = account.email;
    if (!record.contains("remote_devices")) record["remote_devices"] = json::array();
    // As the service counts them: the backups the account holds, whatever the profile says.
    const auto backups = backups_.find(account.email);
    record["backups_count"] = backups != backups_.end() && backups->second.is_array() ? backups->second.size() : 0;
    return record;
}

LocalHttpServer::Reply MakerApiStandIn::handle(const std::string& path, const Request& request) {
    const auto fields = fieldsOf(request);
    auto field = [&fields](const std::string& name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    const Reply notSignedIn = inner(401, {{"error_message", "Not signed in"}});
    if (path == "api/v2/custom_exercise_requests.json") return handleCustomExerciseRequest(request);
    if (path == "auth_pusher") return handleRealtimeAuthorization(request);

    if (path == "sessions.json") {
        const auto it = accounts_.find(field("email"));
        if (it == accounts_.end()) return inner(401, {{"error_message", "Invalid Email"}});
        Account& account = it->second;
        if (account.password != field("password")) return inner(401, {{"error_message", "Invalid Password"}});
        if (account.status == 403) return inner(403, {{"days_left_before_expiry", account.daysLeftBeforeExpiry}});
        const std::string session = "s" + std::to_string(ids_.at(account.email)) + "-" + std::to_string(sessions_.size() + 1);
        sessions_[session] = account.email;
        json response = userRecord(account);
        response["token"] = "token-" + session;
        response["can_moderate"] = 0;
        if (tracker_) response["fitbit_account_info"] = trackerAccountInfo(account.email);
        for (const auto& [key, value] : account.extra.items()) response[key] = value;
        Reply reply = inner(200, response);
        reply.headers.emplace_back("Set-Cookie", std::string(sessionCookie) + "=" + session + "; Path=/; HttpOnly");
        return reply;
    }
    if (path == "users.json") {
        const std::string email = field("user[email]");
        if (email.empty() || accounts_.count(email))
            return inner(422, {{"error", {{"email", {email.empty() ? "can't be blank" : "has already been taken"}}}}});
        if (field("user[password]").empty() || field("user[password]") != field("user[password_confirmation]"))
            return inner(422, {{"error", {{"password", {"doesn't match confirmation"}}}}});
        Account account;
        account.email = email;
        account.password = field("user[password]");
        for (const auto& [name, value] : fields)
            if (name.rfind("user[", 0) == 0 && name.find("password") == std::string::npos && name != "user[email]" &&
                name.find("device_") == std::string::npos)
                account.profile[name.substr(5, name.size() - 6)] = value;
        ids_[email] = nextID_++;
        accounts_[email] = account;
        return inner(200);
    }
    if (path == "users/email_lookup.json") return inner(accounts_.count(field("email")) ? 1 : 0);
    if (path == "users/send_activation.json" || path == "password_resets.json" || path == "heartbeat")
        return inner(200);
    if (path == "api/v2/email_campaigns/preferences.json") {
        json list = json::array();
        for (const auto& [id, campaign] : campaigns_.items())
            list.push_back({{"email_campaign", {{"id", std::stoll(id)}, {"title", campaign["title"]},
                                                {"subscribed", campaign["subscribed"]}}}});
        return jsonReply(list);
    }

    // The rest needs a session.
    Account* account = sessionAccount(request);
    if (path == "logout.json") {
        sessions_.erase(cookieValue(request.header("Cookie"), sessionCookie));
        return inner(200);
    }
    if (!account) return notSignedIn;
    if (path == "backups.json" || path.rfind("backups/", 0) == 0) return handleBackups(path, request, *account);
    if (path.rfind("api/v2/companion", 0) == 0) return handlePartner(path, request, *account);
    if (path == "users/me.json") {
        for (const auto& [name, value] : fields)
            if (name.rfind("user[", 0) == 0 && name.back() == ']') account->profile[name.substr(5, name.size() - 6)] = value;
        for (const auto& part : request.parts)
            if (part.name == "user[photo]" && !part.fileName.empty())
                account->profile["profile_thumbnail_url"] = baseURL() + "photos/" + std::to_string(ids_.at(account->email)) + ".jpg";
        for (const auto& part : request.parts)
            if (part.name == "user[companion_photo]" && !part.fileName.empty())
                account->profile["companion_profile_thumbnail_url"] =
                    baseURL() + "photos/companion_" + std::to_string(ids_.at(account->email)) + ".jpg";
        return inner(200, userRecord(*account));
    }
    if (path == "users/remove.json") {
        const std::string email = account->email;
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = it->second == email ? sessions_.erase(it) : std::next(it);
        accounts_.erase(email);
        // The account's backups go with it.
        backups_.erase(email);
        return inner(200);
    }
    if (path == "users/change_password.json") {
        if (field("user[password]").size() < 6) return inner(422, {{"error", {{"password", {"is too short"}}}}});
        account->password = field("user[password]");
        return inner(200);
    }
    if (path == "email_changes.json") return inner(200, {{"email", account->email}});
    if (path == "api/v2/remote_devices.json") {
        json device = {{"id", nextDevice_++},
                       {"token", field("remote_device[token]")},
                       {"operating_system", field("remote_device[operating_system]")},
                       {"app_id", field("remote_device[app_id]")},
                       {"environment", field("remote_device[environment]")}};
        if (!account->profile.contains("remote_devices")) account->profile["remote_devices"] = json::array();
        account->profile["remote_devices"].push_back({{"remote_device", device}});
        return jsonReply({{"remote_device", device}}, 201);
    }
    if (path.rfind("api/v2/remote_devices/", 0) == 0 && request.method == "DELETE") {
        auto& devices = account->profile["remote_devices"];
        const std::string id = path.substr(std::string("api/v2/remote_devices/").size());
        for (auto it = devices.begin(); devices.is_array() && it != devices.end(); ++it) {
            if (std::to_string((*it)["remote_device"].value("id", std::int64_t{0})) + ".json" == id) {
                devices.erase(it);
                return inner(200);
            }
        }
        return jsonReply({{"error", "not found"}}, 404);
    }
    if (path.rfind("api/v2/email_campaigns/", 0) == 0) {
        const std::string rest = path.substr(std::string("api/v2/email_campaigns/").size());
        const auto slash = rest.find('/');
        const std::string id = rest.substr(0, slash), action = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (!campaigns_.contains(id) || (action != "subscribe.json" && action != "unsubscribe.json"))
            return jsonReply({{"error", "not found"}}, 404);
        campaigns_[id]["subscribed"] = action == "subscribe.json";
        return jsonReply({{"email_campaign", {{"id", std::stoll(id)}, {"title", campaigns_[id]["title"]},
                                              {"subscribed", campaigns_[id]["subscribed"]}}}});
    }
    return jsonReply({{"error", "not found"}}, 404);
}

// ---- Community REST paths ----------------------------------------------------------------

bool MakerApiStandIn::hasSession(const std::string& cookieHeader) const {
    const std::string session = cookieValue(cookieHeader, sessionCookie);
    std::lock_guard lock(mutex_);
    return !session.empty() && sessions_.count(session) > 0;
}

std::map<std::string, std::string> MakerApiStandIn::formFields(const LocalHttpServer::Request& request) {
    return fieldsOf(request);
}

// ---- Backups ------------------------------------------------------------------------------------

void MakerApiStandIn::setBackupStorage(std::string bucketURL) {
    std::lock_guard lock(mutex_);
    backupStorage_ = std::move(bucketURL);
}

void MakerApiStandIn::setNextAccountID(std::int64_t id) {
    std::lock_guard lock(mutex_);
    nextID_ = id;
}

std::int64_t MakerApiStandIn::addBackup(const std::string& email, const std::string& name, std::int64_t fileSize,
                                        const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    const std::int64_t id = nextBackup_++;
    auto& list = backups_[email];
    if (!list.is_array()) list = json::array();
    list.push_back({{"id", id},
                    {"name", name},
                    {"item_file_size", fileSize},
                    {"device_name", deviceName},
                    {"created_at", "2018-04-0" + std::to_string(1 + list.size() % 9) + "T12:00:00Z"}});
    return id;
}

json MakerApiStandIn::backups(const std::string& email) const {
    std::lock_guard lock(mutex_);
    json list = json::array();
    const auto it = backups_.find(email);
    if (it != backups_.end())
        for (const auto& backup : it->second) list.push_back(backupLocked(email, backup));
    return list;
}

json MakerApiStandIn::backupLocked(const std::string& email, const json& backup) const {
    json record = backup;
    const auto id = ids_.count(email) ? ids_.at(email) : 0;
    record["url"] = backupStorage_ + "/users/" + std::to_string(id) + "/backups/" + backup.value("name", "") + ".xml";
    return record;
}

LocalHttpServer::Reply MakerApiStandIn::handleBackups(const std::string& path, const Request& request,
                                                      const Account& account) {
    json& list = backups_[account.email];
    if (!list.is_array()) list = json::array();
    if (path == "backups.json" && request.method == "POST") {
        const auto fields = fieldsOf(request);
        auto field = [&fields](const std::string& name) {
            const auto it = fields.find(name);
            return it == fields.end() ? std::string() : it->second;
        };
        if (field("backup[name]").empty()) return inner(422, {{"error", {{"name", {"can't be blank"}}}}});
        std::int64_t size = 0;
        try {
            size = std::stoll(field("backup[item_file_size]"));
        } catch (...) {
            return inner(422, {{"error", {{"item_file_size", {"is not a number"}}}}});
        }
        json backup = {{"id", nextBackup_++},
                       {"name", field("backup[name]")},
                       {"item_file_size", size},
                       {"device_name", field("backup[device_name]")},
                       {"created_at", "2018-04-02T13:00:00Z"}};
        list.push_back(backup);
        return inner(200, {{"backup", backupLocked(account.email, backup)}});
    }
    if (path == "backups.json") {
        json items = json::array();
        // Newest first, at most 15.
        for (auto it = list.rbegin(); it != list.rend() && items.size() < 15; ++it)
            items.push_back({{"backup", backupLocked(account.email, *it)}});
        return inner(200, {{"items", items}});
    }
    const std::string rest = path.substr(std::string("backups/").size());
    const json* found = nullptr;
    if (rest == "latest.json") {
        if (!list.empty()) found = &list.back();
    } else {
        for (const auto& backup : list)
            if (std::to_string(backup.value("id", std::int64_t{0})) + ".json" == rest) found = &backup;
    }
    if (!found) return inner(404, {{"error_message", "Not found"}});
    const json record = backupLocked(account.email, *found);
    return inner(200, {{"backup", record}, {"url", record["url"]}});
}

// ---- Partner paths ----------------------------------------------------------------------------

namespace {
const char* const kPartnerPaths[] = {"api/v2/companion_invitations.json", "api/v2/companion_invitations/accept.json",
                                     "api/v2/companion_invitations/decline.json",
                                     "api/v2/companion_invitations/resend.json", "api/v2/companion/disable.json",
                                     "api/v2/companion_data_items.json",
                                     "api/v2/companion_data_items/latest.json",
                                     "api/v2/companion_messages.json", "api/v2/companion_messages/*"};
} // namespace

void MakerApiStandIn::installPartner() {
    for (const char* path : kPartnerPaths) {
        server_->respond(std::string("/") + path, [this](const Request& request) {
            return answer(request.path.substr(1), request);
        });
    }
}

std::vector<MakerApiStandIn::PartnerRequest> MakerApiStandIn::partnerRequests() const {
    std::lock_guard lock(mutex_);
    return partnerRequests_;
}

json MakerApiStandIn::companionDataItems(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = companionDataItems_.find(email);
    return it == companionDataItems_.end() ? json::array() : it->second;
}

void MakerApiStandIn::setPartnerError(const std::string& path, std::optional<std::int64_t> code) {
    std::lock_guard lock(mutex_);
    partnerErrors_[path] = code;
}

void MakerApiStandIn::clearPartnerError(const std::string& path) {
    std::lock_guard lock(mutex_);
    partnerErrors_.erase(path);
}

void MakerApiStandIn::setLatestCompanionData(const std::string& name, const std::string& bytes) {
    LocalHttpServer::Reply reply;
    reply.body = bytes;
    reply.contentType = "application/xml";
    server_->serve("/companion_data/" + name + ".xml", std::move(reply));
    std::lock_guard lock(mutex_);
    latestCompanionData_ = name;
    latestCompanionURL_.clear();
}

json MakerApiStandIn::addCompanionMessage(const std::string& fromEmail, const std::string& content) {
    std::lock_guard lock(mutex_);
    return addCompanionMessageLocked(fromEmail, content, nullptr);
}

json MakerApiStandIn::companionMessages() const {
    std::lock_guard lock(mutex_);
    return companionMessages_;
}

std::string MakerApiStandIn::partnerOfLocked(const std::string& email) const {
    if (const auto it = accounts_.find(email); it != accounts_.end()) {
        const json& info = memberOf(it->second.extra, "companion_info");
        const json& partner = memberOf(info, "email");
        if (partner.is_string() && !partner.get<std::string>().empty()) return partner.get<std::string>();
    }
    // A partner without a record of its own is known by the account that names it.
    for (const auto& [other, account] : accounts_) {
        const json& partner = memberOf(memberOf(account.extra, "companion_info"), "email");
        if (partner.is_string() && partner.get<std::string>() == email) return other;
    }
    return {};
}

std::string MakerApiStandIn::partnerOf(const std::string& email) const {
    std::lock_guard lock(mutex_);
    return partnerOfLocked(email);
}

bool MakerApiStandIn::inConversation(const json& message, const std::string& email, const std::string& partner) {
    const json& from = memberOf(memberOf(message, "from_user"), "email");
    const json& to = memberOf(memberOf(message, "to_user"), "email");
    if (!from.is_string() || !to.is_string()) return false;
    return (from == email && to == partner) || (from == partner && to == email);
}

json MakerApiStandIn::conversationOf(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const std::string partner = partnerOfLocked(email);
    json list = json::array();
    for (const auto& m : companionMessages_)
        if (inConversation(m, email, partner)) list.push_back(m);
    return list;
}

void MakerApiStandIn::setMessageAnnouncer(Announcer announcer) {
    std::lock_guard lock(mutex_);
    announcer_ = std::move(announcer);
}

json MakerApiStandIn::addCompanionMessageLocked(const std::string& fromEmail, const std::string& content,
                                                const json& mediaItem) {
    auto userOf = [this](const std::string& email) {
        const auto it = ids_.find(email);
        json user = {{"id", it == ids_.end() ? 0 : it->second}, {"email", email}};
        if (const auto account = accounts_.find(email); account != accounts_.end())
            for (const char* key : {"companion_name", "first_name"})
                if (account->second.profile.contains(key)) user[key] = account->second.profile[key];
        return user;
    };
    const std::string to = partnerOfLocked(fromEmail);
    json previous = nullptr;
    std::int64_t partnerLast = 0;
    for (const auto& m : companionMessages_) {
        if (!inConversation(m, fromEmail, to)) continue;
        previous = m["id"];
        if (m["from_user"]["email"] != fromEmail) partnerLast = m["id"].get<std::int64_t>();
    }
    json message = {{"id", nextCompanionMessage_++},
                    {"content", content},
                    {"from_user", userOf(fromEmail)},
                    {"to_user", userOf(to)},
                    {"created_at", "2018-04-02T13:00:00Z"},
                    {"previous_id", previous},
                    {"partner_last_companion_message_id", partnerLast}};
    if (mediaItem.is_object()) message["media_item"] = mediaItem;
    companionMessages_.push_back(message);
    return message;
}

LocalHttpServer::Reply MakerApiStandIn::handleMessages(const std::string& path, const Request& request,
                                                       Account& account) {
    const auto fields = fieldsOf(request);
    auto field = [&fields](const std::string& name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    auto wrap = [](const json& message) { return json{{"companion_message", message}}; };
    if (path == "api/v2/companion_messages.json" && request.method == "GET") {
        auto number = [&request](const std::string& name) -> std::int64_t {
            const std::string key = name + "=";
            std::size_t at = request.query.find(key);
            if (at == std::string::npos) return 0;
            at += key.size();
            const std::size_t end = request.query.find('&', at);
            const std::string value = request.query.substr(at, end == std::string::npos ? std::string::npos : end - at);
            return value.empty() || value.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoll(value);
        };
        const std::int64_t after = number("after_id"), before = number("before_id");
        if (after < 0 || before < 0) return jsonReply({{"error", "bad id"}}, 422);
        std::vector<json> chosen;
        const std::string partner = partnerOfLocked(account.email);
        for (const auto& m : companionMessages_) {
            if (!inConversation(m, account.email, partner)) continue;
            const auto id = m["id"].get<std::int64_t>();
            if ((after == 0 || id > after) && (before == 0 || id < before)) chosen.push_back(m);
        }
        bool previous = false;
        if (after == 0 && chosen.size() > kMessagePage) {
            chosen.erase(chosen.begin(), chosen.end() - static_cast<std::ptrdiff_t>(kMessagePage));
            previous = true;
        }
        json list = json::array();
        for (const auto& m : chosen) list.push_back(wrap(m));
        return jsonReply({{"companion_messages", list}, {"previous", previous}});
    }
    if (path == "api/v2/companion_messages.json" && request.method == "POST") {
        json media = nullptr;
        if (fields.count("media_item[name]")) {
            const std::string name = field("media_item[name]");
            // The three sizes where the uploader stored them, when the storage is known.
            const std::string folder = backupStorage_.empty() ? "https://media.example.com/" + name + "/"
                                                               : backupStorage_ + "/attachments/users/" +
                                                                     std::to_string(ids_.at(account.email)) +
                                                                     "/images/" + name + "/";
            media = {{"name", name},
                     {"file_size", std::atoll(field("media_item[file_size]").c_str())},
                     {"large_url", folder + "large"},
                     {"medium_url", folder + "medium"},
                     {"small_url", folder + "small"}};
        }
        const json message = addCompanionMessageLocked(account.email, field("companion_message[content]"), media);
        if (announcer_) {
            const auto partner = ids_.find(message["to_user"]["email"].get<std::string>());
            if (partner != ids_.end()) announcer_(channelOfUser(partner->second), wrap(message));
            announcer_(channelOfUser(ids_.at(account.email)), wrap(message));
        }
        return jsonReply(wrap(message), 201);
    }
    const std::string prefix = "api/v2/companion_messages/";
    if (path.rfind(prefix, 0) == 0 && path.size() > prefix.size() + 5 && path.ends_with(".json")) {
        const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - 5);
        const std::string partner = partnerOfLocked(account.email);
        for (auto it = companionMessages_.begin(); it != companionMessages_.end(); ++it) {
            if (std::to_string((*it)["id"].get<std::int64_t>()) != id) continue;
            if (!inConversation(*it, account.email, partner)) break;
            if (request.method == "DELETE") {
                companionMessages_.erase(it);
                return jsonReply({{"status", "deleted"}});
            }
            if (request.method == "PUT") {
                (*it)["content"] = field("companion_message[content]");
                return jsonReply(wrap(*it));
            }
        }
    }
    return jsonReply({{"error", "not found"}}, 404);
}

LocalHttpServer::Reply MakerApiStandIn::handlePartner(const std::string& path, const Request& request,
                                                      Account& account) {
    const auto fields = fieldsOf(request);
    partnerRequests_.push_back({request.query.empty() ? path : path + "?" + request.query, account.email, fields});
    auto field = [&fields](const std::string& name) {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    };
    auto refuse = [](std::optional<std::int64_t> code) {
        return jsonReply(code ? json{{"error", {{"code", *code}}}} : json{{"error", json::object()}}, 422);
    };
    if (const auto error = partnerErrors_.find(path); error != partnerErrors_.end()) return refuse(error->second);
    if (path.rfind("api/v2/companion_messages", 0) == 0) return handleMessages(path, request, account);
    if (path == "api/v2/companion_data_items/latest.json") {
        if (request.method != "GET" || latestCompanionData_.empty()) return jsonReply({{"error", "not found"}}, 404);
        return jsonReply({{"name", latestCompanionData_},
                          {"url", latestCompanionURL_.empty()
                                      ? server_->baseURL() + "companion_data/" + latestCompanionData_ + ".xml"
                                      : latestCompanionURL_}});
    }
    if (request.method != "POST") return jsonReply({{"error", "not found"}}, 404);

    if (path == "api/v2/companion_invitations.json") {
        const std::string partner = field("companion_invitation[partner_email]");
        if (partner.find('@') == std::string::npos) return refuse(-1001);
        if (accounts_.count(partner)) return refuse(-1002);
        const json companion = {{"email", partner},
                                {"companion_name", field("companion_invitation[partner_name]")},
                                {"status", 1},
                                {"shared_data_types", field("companion_invitation[shared_data_types]")}};
        account.extra["companion_info"] = companion;
        account.profile["shared_data_types"] = field("companion_invitation[shared_data_types]");
        account.profile["companion_name"] = field("companion_invitation[user_name]");
        return jsonReply({{"companion_info", companion}}, 201);
    }
    if (path == "api/v2/companion_invitations/accept.json") {
        account.profile["companion_status"] = 2;
        return jsonReply({{"companion_status", 2}});
    }
    if (path == "api/v2/companion_invitations/decline.json") {
        account.profile["companion_status"] = 0;
        return jsonReply(json::object());
    }
    if (path == "api/v2/companion_invitations/resend.json") return jsonReply(json::object());
    if (path == "api/v2/companion/disable.json") {
        account.extra.erase("companion_info");
        return jsonReply(json::object());
    }
    if (path == "api/v2/companion_data_items.json") {
        const std::string name = field("companion_data_item[name]");
        const std::string size = field("companion_data_item[file_size]");
        if (name.empty() || size.empty() || size.find_first_not_of("0123456789") != std::string::npos)
            return refuse(std::nullopt);
        auto& list = companionDataItems_[account.email];
        if (!list.is_array()) list = json::array();
        const json item = {{"id", nextCompanionDataItem_++}, {"name", name}, {"file_size", std::stoll(size)}};
        list.push_back(item);
        // Where the uploader put it: the partner's next download takes it from there.
        if (!backupStorage_.empty()) {
            latestCompanionData_ = name;
            latestCompanionURL_ = backupStorage_ + "/users/" + std::to_string(ids_.at(account.email)) +
                                  "/companion_data/" + name + ".xml";
        }
        return jsonReply({{"companion_data_item", item}}, 201);
    }
    return jsonReply({{"error", "not found"}}, 404);
}

// ---- Requests for new catalogue exercises --------------------------------------------------

std::vector<std::map<std::string, std::string>> MakerApiStandIn::customExerciseRequests() const {
    std::lock_guard lock(mutex_);
    return customExerciseRequests_;
}

LocalHttpServer::Reply MakerApiStandIn::handleCustomExerciseRequest(const Request& request) {
    if (request.method != "POST") return jsonReply({{"error", "not found"}}, 404);
    if (!sessionAccount(request)) return jsonReply({{"error", "unauthorized"}}, 401);
    auto fields = fieldsOf(request);
    if (fields["custom_exercise_request[name]"].empty())
        return jsonReply({{"errors", {{"name", {"can't be blank"}}}}}, 422);
    customExerciseRequests_.push_back(fields);
    return jsonReply({{"custom_exercise_request", {{"id", static_cast<std::int64_t>(customExerciseRequests_.size())},
                                                   {"name", fields["custom_exercise_request[name]"]}}}},
                     201);
}

// ---- Realtime channel authorisation -----------------------------------------------------------

void MakerApiStandIn::setRealtimeCredentials(std::string key, std::string secret) {
    std::lock_guard lock(mutex_);
    realtimeKey_ = std::move(key);
    realtimeSecret_ = std::move(secret);
}

std::size_t MakerApiStandIn::realtimeAuthorizations() const {
    std::lock_guard lock(mutex_);
    return realtimeAuthorizations_;
}

LocalHttpServer::Reply MakerApiStandIn::handleRealtimeAuthorization(const Request& request) {
    const Reply forbidden = jsonReply({{"error", "forbidden"}}, 403);
    if (request.method != "POST" || realtimeSecret_.empty()) return forbidden;
    // The token a log-in handed out: "token-<session>".
    const std::string token = request.header("X-Qvbackup-Auth-Token");
    if (token.rfind("token-", 0) != 0) return forbidden;
    const auto session = sessions_.find(token.substr(6));
    if (session == sessions_.end() || !ids_.count(session->second)) return forbidden;
    auto fields = fieldsOf(request);
    const std::string socketID = fields["socket_id"], channel = fields["channel_name"];
    if (socketID.empty() || channel != "private-channel-user-" + std::to_string(ids_.at(session->second)))
        return forbidden;
    ++realtimeAuthorizations_;
    return jsonReply({{"auth", RealtimePeer::authorization(realtimeKey_, realtimeSecret_, socketID, channel)}});
}

// ---- The fitness-tracker link ------------------------------------------------------------

void MakerApiStandIn::linkTracker(TrackerStandIn& tracker) {
    {
        std::lock_guard lock(mutex_);
        tracker_ = &tracker;
    }
    for (const char* path : {"api/v2/fitbit/authorize.json", "api/v2/fitbit/callback", "api/v2/fitbit/disable.json",
                             "api/v2/fitbit/disable/all.json"}) {
        server_->respond(std::string("/") + path, [this](const Request& request) {
            std::lock_guard lock(mutex_);
            const std::string path = request.path.substr(1);
            const auto fault = faults_.count(path) ? faults_[path] : Fault::None;
            if (fault == Fault::Http401) return jsonReply({{"error", "unauthorized"}}, 401);
            if (fault == Fault::Http500) return jsonReply({{"error", "Internal server error"}}, 500);
            Reply reply = handleTracker(path, request);
            reply.held = fault == Fault::Held;
            return reply;
        });
    }
}

void MakerApiStandIn::setTrackerLink(const std::string& email, const std::string& enabledTypes) {
    const auto tokens = tracker_->issueTokens();
    std::lock_guard lock(mutex_);
    trackerLinks_[email] = {tokens.userID, tokens.accessToken, tokens.refreshToken, enabledTypes};
}

std::optional<MakerApiStandIn::TrackerLink> MakerApiStandIn::trackerLink(const std::string& email) const {
    std::lock_guard lock(mutex_);
    const auto it = trackerLinks_.find(email);
    return it == trackerLinks_.end() ? std::nullopt : std::optional(it->second);
}

namespace {
const char* kTrackerClientAuthorization = "Basic MjNNTkxBOnN0YW5kLWluLWNsaWVudC1zZWNyZXQ=";

LocalHttpServer::Reply redirectTo(const std::string& location) {
    LocalHttpServer::Reply reply;
    reply.status = 302;
    reply.contentType = "text/html";
    reply.body = "<html><body>Redirecting</body></html>";
    reply.headers.emplace_back("Location", location);
    return reply;
}
} // namespace

json MakerApiStandIn::trackerAccountInfo(const std::string& email) {
    const auto it = trackerLinks_.find(email);
    if (it == trackerLinks_.end()) return {{"status", 0}};
    TrackerLink& link = it->second;
    if (!tracker_->isAcceptedToken(link.accessToken)) {
        auto [status, body] = tracker_->tokenGrant({{"grant_type", "refresh_token"}, {"refresh_token", link.refreshToken}},
                                                   kTrackerClientAuthorization);
        // A link the tracker no longer honours: the user has to sign in to the tracker again.
        if (status != 200) return {{"status", 5}};
        link.accessToken = body["access_token"].get<std::string>();
        link.refreshToken = body["refresh_token"].get<std::string>();
    }
    return {{"status", 1}, {"access_token", link.accessToken}, {"enabled_types", link.enabledTypes}};
}

LocalHttpServer::Reply MakerApiStandIn::handleTracker(const std::string& path, const Request& request) {
    const std::string returnBase = std::string(FitbitReturnScheme) + "://fitbit?status=";
    if (path == "api/v2/fitbit/callback") {
        LocalHttpServer::Request asForm;
        asForm.body = request.query;
        auto query = formFields(asForm);
        const auto state = trackerStates_.find(query["state"]);
        if (state == trackerStates_.end()) return redirectTo(returnBase + "4");
        const auto [email, types] = state->second;
        trackerStates_.erase(state);
        if (!query["error"].empty()) return redirectTo(returnBase + "2");
        auto [status, body] = tracker_->tokenGrant({{"grant_type", "authorization_code"},
                                                    {"code", query["code"]},
                                                    {"redirect_uri", baseURL() + "api/v2/fitbit/callback"}},
                                                   kTrackerClientAuthorization);
        if (status != 200) return redirectTo(returnBase + "4");
        const std::string user = body["user_id"].get<std::string>();
        for (const auto& [other, link] : trackerLinks_)
            if (other != email && link.trackerUser == user) return redirectTo(returnBase + "3");
        trackerLinks_[email] = {user, body["access_token"].get<std::string>(), body["refresh_token"].get<std::string>(),
                                types};
        return redirectTo(returnBase + "1&enabled_types=" + types);
    }
    if (request.method != "POST") return jsonReply({{"error", "not found"}}, 404);
    Account* account = sessionAccount(request);
    if (!account) return jsonReply({{"error", "unauthorized"}}, 401);
    auto fields = fieldsOf(request);
    if (path == "api/v2/fitbit/authorize.json") {
        const std::string types = fields["fitbit[enabled_types]"];
        if (types.empty()) return jsonReply({{"errors", {{"enabled_types", {"can't be blank"}}}}}, 422);
        const std::string state = "st" + std::to_string(nextTrackerState_++);
        trackerStates_[state] = {account->email, types};
        return jsonReply({{"url", tracker_->authorizationPage(baseURL() + "api/v2/fitbit/callback", state,
                                                              "activity nutrition sleep")}});
    }
    if (path == "api/v2/fitbit/disable.json") {
        const auto it = trackerLinks_.find(account->email);
        if (it != trackerLinks_.end()) {
            std::string kept;
            const std::string disabled = "," + fields["fitbit[disabled_types]"] + ",";
            std::size_t from = 0;
            const std::string& types = it->second.enabledTypes;
            while (from <= types.size()) {
                auto end = types.find(',', from);
                if (end == std::string::npos) end = types.size();
                const std::string name = types.substr(from, end - from);
                if (!name.empty() && disabled.find("," + name + ",") == std::string::npos)
                    kept += (kept.empty() ? "" : ",") + name;
                from = end + 1;
            }
            it->second.enabledTypes = kept;
        }
        return jsonReply(json::object());
    }
    trackerLinks_.erase(account->email);
    return jsonReply(json::object());
}

} // namespace testsupport

namespace testsupport {

std::optional<std::string> MakerApiStandIn::emailForLoginToken(const std::string& token) const {
    const std::string prefix = "token-";
    if (token.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(token.substr(prefix.size()));
    if (found == sessions_.end()) return std::nullopt;
    return found->second;
}

} // namespace testsupport
