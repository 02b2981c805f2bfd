#include "tests/support/CommunityApi.h"

using nlohmann::json;

namespace testsupport {

namespace {

LocalHttpServer::Reply jsonReply(const json& body, int status) {
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

} // namespace

CommunityApi::CommunityApi(LocalHttpServer& server, std::function<bool(const std::string&)> signedIn,
                           std::function<std::map<std::string, std::string>(const LocalHttpServer::Request&)> fieldsOf)
    : server_(server), signedIn_(std::move(signedIn)), fieldsOf_(std::move(fieldsOf)) {
    // The lists and TTC groups of the client, empty until a test fills them.
    setReply("GET", "api/v2/groups/mine.json", json::array());
    setReply("GET", "api/v2/groups/blocked.json", json::array());
    setReply("GET", "api/v2/group_categories.json", json::array());
    setReply("GET", "api/v2/group_categories/premium.json", json::array());
    setReply("GET", "api/v2/groups/ttc.json", {{"group", {{"id", 1}, {"name", "Trying to conceive"}}}});
    setReply("GET", "api/v2/groups/ttc_category_groups.json",
             {{"default_group", {{"group", {{"id", 1}, {"name", "Trying to conceive"}}}}}, {"groups", json::array()}});
}

// Outside this object's lock: the server calls answer() under its own lock, which it also takes
// here.
void CommunityApi::route(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (!routed_.insert(path).second) return;
    }
    server_.respond("/" + path, [this](const LocalHttpServer::Request& request) { return answer(request); });
}

void CommunityApi::setReply(const std::string& method, const std::string& path, json body, int status) {
    {
        std::lock_guard lock(mutex_);
        replies_[{method, path}] = jsonReply(body, status);
    }
    route(path);
}

void CommunityApi::setFault(const std::string& path, Fault fault, int status) {
    {
        std::lock_guard lock(mutex_);
        faults_[path] = {fault, status};
    }
    route(path);
}

void CommunityApi::setRequireSession(bool required) {
    std::lock_guard lock(mutex_);
    requireSession_ = required;
}

LocalHttpServer::Reply CommunityApi::answer(const LocalHttpServer::Request& request) {
    Logged logged;
    logged.method = request.method;
    logged.path = request.path.substr(1);
    logged.query = request.query;
    logged.fields = fieldsOf_(request);
    logged.cookie = request.header("Cookie");
    logged.signedIn = signedIn_(logged.cookie);

    std::lock_guard lock(mutex_);
    log_.push_back(logged);
    if (requireSession_ && !logged.signedIn) return jsonReply({{"error", "unauthorized"}}, 401);
    const auto reply = replies_.find({logged.method, logged.path});
    const auto fault = faults_.count(logged.path) ? faults_[logged.path] : std::pair{Fault::None, 0};
    switch (fault.first) {
    case Fault::Status: return jsonReply({{"error", "refused by the test"}}, fault.second);
    case Fault::MalformedJSON: {
        LocalHttpServer::Reply broken;
        broken.body = "[{\"group\": {\"id\": 1,";
        return broken;
    }
    case Fault::Held: {
        LocalHttpServer::Reply held = reply == replies_.end() ? jsonReply(json::array(), 200) : reply->second;
        held.held = true;
        return held;
    }
    case Fault::None: break;
    }
    if (reply == replies_.end()) return jsonReply({{"error", "not found"}}, 404);
    return reply->second;
}

std::vector<CommunityApi::Logged> CommunityApi::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t CommunityApi::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& logged : log_) count += logged.path == path;
    return count;
}

std::optional<CommunityApi::Logged> CommunityApi::lastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (auto it = log_.rbegin(); it != log_.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

} // namespace testsupport
