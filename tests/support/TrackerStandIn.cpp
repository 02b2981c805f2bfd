#include "tests/support/TrackerStandIn.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/MakerApiStandIn.h"

using nlohmann::json;

namespace testsupport {

namespace {

LocalHttpServer::Reply jsonReply(const json& body, int status = 200) {
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

std::map<std::string, std::string> queryOf(const LocalHttpServer::Request& request) {
    LocalHttpServer::Request asForm;
    asForm.body = request.query;
    return MakerApiStandIn::formFields(asForm);
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// The days from `from` to `to`, both "yyyy-mm-dd" and included; empty when either is no day.
std::vector<std::string> daysBetween(const std::string& from, const std::string& to) {
    auto parse = [](const std::string& text, int& y, int& m, int& d) {
        return text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 && m >= 1 && m <= 12 &&
               d >= 1 && d <= 31;
    };
    int y = 0, m = 0, d = 0, ey = 0, em = 0, ed = 0;
    std::vector<std::string> days;
    if (!parse(from, y, m, d) || !parse(to, ey, em, ed)) return days;
    auto daysIn = [](int month, int year) {
        static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : lengths[month - 1];
    };
    while (std::make_tuple(y, m, d) <= std::make_tuple(ey, em, ed) && days.size() < 1200) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
        days.emplace_back(buffer);
        if (++d > daysIn(m, y)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return days;
}

std::string numberText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

} // namespace

TrackerStandIn::TrackerStandIn() {
    server_.respond(ActivitiesPath, [this](const Request& r) {
        return list(r, ActivitiesPath, "activities", activities_, "startTime");
    });
    server_.respond(SleepPath, [this](const Request& r) { return list(r, SleepPath, "sleep", sleeps_, "dateOfSleep"); });
    server_.respond(std::string(CaloriesPath) + "*",
                    [this](const Request& r) { return series(r, CaloriesPath, "foods-log-caloriesIn", calories_); });
    server_.respond(std::string(StepsPath) + "*",
                    [this](const Request& r) { return series(r, StepsPath, "activities-steps", steps_); });
    server_.respond(std::string(DistancePath) + "*",
                    [this](const Request& r) { return series(r, DistancePath, "activities-distance", distance_); });

    // The authorisation page: approves or denies at once and sends the browser back.
    server_.respond("/oauth2/authorize", [this](const Request& request) {
        auto query = queryOf(request);
        Reply reply;
        if (query["client_id"] != ClientID || query["redirect_uri"].empty() || query["response_type"] != "code") {
            reply.status = 400;
            reply.body = "<html><body>Invalid request</body></html>";
            reply.contentType = "text/html";
            return reply;
        }
        std::lock_guard lock(mutex_);
        const std::string redirect = query["redirect_uri"];
        const std::string separator = redirect.find('?') == std::string::npos ? "?" : "&";
        std::string location;
        if (approves_) {
            const std::string code = "code" + std::to_string(nextToken_++);
            codes_[code] = redirect;
            location = redirect + separator + "code=" + code + "&state=" + percentEncoded(query["state"]);
        } else {
            location = redirect + separator + "error=access_denied&state=" + percentEncoded(query["state"]);
        }
        reply.status = 302;
        reply.contentType = "text/html";
        reply.body = "<html><body>Redirecting</body></html>";
        reply.headers.emplace_back("Location", location);
        return reply;
    });
    server_.respond("/oauth2/token", [this](const Request& request) {
        if (request.method != "POST") return jsonReply({{"errors", {{{"errorType", "invalid_request"}}}}}, 405);
        auto [status, body] = tokenGrant(MakerApiStandIn::formFields(request), request.header("Authorization"));
        return jsonReply(body, status);
    });
}

std::string TrackerStandIn::baseURL() const {
    std::string base = server_.baseURL();
    base.pop_back();
    return base;
}

void TrackerStandIn::addActivity(json activity) {
    std::lock_guard lock(mutex_);
    auto same = std::find_if(activities_.begin(), activities_.end(),
                             [&](const json& a) { return a["logId"] == activity["logId"]; });
    if (same != activities_.end()) *same = std::move(activity);
    else activities_.push_back(std::move(activity));
    std::stable_sort(activities_.begin(), activities_.end(), [](const json& a, const json& b) {
        return a.value("startTime", "") < b.value("startTime", "");
    });
}

void TrackerStandIn::addSleep(json sleep) {
    std::lock_guard lock(mutex_);
    auto same = std::find_if(sleeps_.begin(), sleeps_.end(), [&](const json& a) { return a["logId"] == sleep["logId"]; });
    if (same != sleeps_.end()) *same = std::move(sleep);
    else sleeps_.push_back(std::move(sleep));
    std::stable_sort(sleeps_.begin(), sleeps_.end(), [](const json& a, const json& b) {
        return a.value("startTime", "") < b.value("startTime", "");
    });
}

void TrackerStandIn::setCalories(const std::string& day, double value) {
    std::lock_guard lock(mutex_);
    calories_[day] = numberText(value);
}

void TrackerStandIn::setSteps(const std::string& day, std::int64_t value) {
    std::lock_guard lock(mutex_);
    steps_[day] = std::to_string(value);
}

void TrackerStandIn::setDistance(const std::string& day, double kilometres) {
    std::lock_guard lock(mutex_);
    distance_[day] = numberText(kilometres);
}

void TrackerStandIn::setFault(const std::string& path, Fault fault, int onlyAtOffset) {
    std::lock_guard lock(mutex_);
    faults_[path] = {fault, onlyAtOffset};
}

std::size_t TrackerStandIn::servedCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = served_.find(path);
    return it == served_.end() ? 0 : it->second;
}

TrackerStandIn::Tokens TrackerStandIn::issueTokens() {
    std::lock_guard lock(mutex_);
    Tokens tokens{"access-" + std::to_string(nextToken_), "refresh-" + std::to_string(nextToken_), userID()};
    ++nextToken_;
    accessTokens_.insert(tokens.accessToken);
    refreshTokens_.insert(tokens.refreshToken);
    return tokens;
}

void TrackerStandIn::expireAccessTokens() {
    std::lock_guard lock(mutex_);
    expiredTokens_.insert(accessTokens_.begin(), accessTokens_.end());
    accessTokens_.clear();
}

bool TrackerStandIn::isAcceptedToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return accessTokens_.count(token) > 0;
}

void TrackerStandIn::setApproves(bool approves) {
    std::lock_guard lock(mutex_);
    approves_ = approves;
}

std::string TrackerStandIn::authorizationPage(const std::string& redirectURI, const std::string& state,
                                              const std::string& scope) const {
    return server_.baseURL() + "oauth2/authorize?response_type=code&client_id=" + ClientID +
           "&redirect_uri=" + percentEncoded(redirectURI) + "&scope=" + percentEncoded(scope) +
           "&state=" + percentEncoded(state);
}

std::pair<int, json> TrackerStandIn::tokenGrant(const std::map<std::string, std::string>& form,
                                                const std::string& basicAuthorization) {
    auto field = [&](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    // The client proves itself with its id and secret ("23MNLA:stand-in-client-secret").
    if (basicAuthorization != "Basic MjNNTkxBOnN0YW5kLWluLWNsaWVudC1zZWNyZXQ=")
        return {401, {{"errors", {{{"errorType", "invalid_client"}}}}}};
    const std::string grant = field("grant_type");
    {
        std::lock_guard lock(mutex_);
        if (grant == "authorization_code") {
            const auto code = codes_.find(field("code"));
            if (code == codes_.end() || code->second != field("redirect_uri"))
                return {400, {{"errors", {{{"errorType", "invalid_grant"}}}}}};
            codes_.erase(code);
        } else if (grant == "refresh_token") {
            // A refresh token serves once; the new pair replaces it.
            if (!refreshTokens_.erase(field("refresh_token"))) return {400, {{"errors", {{{"errorType", "invalid_grant"}}}}}};
        } else {
            return {400, {{"errors", {{{"errorType", "unsupported_grant_type"}}}}}};
        }
    }
    const Tokens tokens = issueTokens();
    return {200,
            {{"access_token", tokens.accessToken},
             {"refresh_token", tokens.refreshToken},
             {"expires_in", 28800},
             {"token_type", "Bearer"},
             {"user_id", tokens.userID}}};
}

std::optional<LocalHttpServer::Reply> TrackerStandIn::refusal(const Request& request, const std::string& path,
                                                              int offset) {
    const std::string authorization = request.header("Authorization");
    const std::string token = authorization.rfind("Bearer ", 0) == 0 ? authorization.substr(7) : std::string();
    Fault fault = Fault::None;
    if (const auto it = faults_.find(path); it != faults_.end() && (it->second.offset < 0 || it->second.offset == offset))
        fault = it->second.fault;
    if (fault == Fault::Expired || expiredTokens_.count(token))
        return jsonReply({{"errors", {{{"errorType", "expired_token"}, {"message", "Access token expired"}}}}}, 401);
    if (!accessTokens_.count(token))
        return jsonReply({{"errors", {{{"errorType", "invalid_token"}, {"message", "Invalid access token"}}}}}, 401);
    switch (fault) {
    case Fault::TooMany: {
        Reply reply = jsonReply({{"errors", {{{"errorType", "system"}, {"message", "Too Many Requests"}}}}}, 429);
        reply.headers.emplace_back("Retry-After", "3600");
        return reply;
    }
    case Fault::Http500: return jsonReply({{"errors", {{{"errorType", "system"}}}}}, 500);
    case Fault::NotJSON: {
        Reply reply;
        reply.body = "<html><body>Service unavailable</body></html>";
        reply.contentType = "text/html";
        return reply;
    }
    default: return std::nullopt;
    }
}

LocalHttpServer::Reply TrackerStandIn::list(const Request& request, const char* path, const char* key,
                                            const std::vector<json>& items, const char* dateMember) {
    auto query = queryOf(request);
    int offset = 0, limit = 20;
    try {
        offset = std::stoi(query["offset"]);
        limit = std::clamp(std::stoi(query["limit"]), 1, 100);
    } catch (...) {
        return jsonReply({{"errors", {{{"errorType", "validation"}}}}}, 400);
    }
    std::lock_guard lock(mutex_);
    if (auto refused = refusal(request, path, offset)) return *refused;
    const std::string after = query["afterDate"];
    if (after.size() != 10 || query["sort"] != "asc") return jsonReply({{"errors", {{{"errorType", "validation"}}}}}, 400);
    std::vector<json> matching;
    for (const json& item : items)
        if (item.value(dateMember, "").substr(0, 10) >= after) matching.push_back(item);
    json page = json::array();
    for (std::size_t i = static_cast<std::size_t>(offset); i < matching.size() && page.size() < static_cast<std::size_t>(limit); ++i)
        page.push_back(matching[i]);
    std::string next;
    if (static_cast<std::size_t>(offset + limit) < matching.size()) {
        next = server_.baseURL() + std::string(path).substr(1) + "?afterDate=" + after +
               "&sort=asc&limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset + limit);
    }
    Fault fault = Fault::None;
    if (const auto it = faults_.find(path); it != faults_.end() && (it->second.offset < 0 || it->second.offset == offset))
        fault = it->second.fault;
    if (fault == Fault::ForeignNext) {
        next = foreign_.baseURL() + std::string(path).substr(1) + "?afterDate=" + after + "&sort=asc&limit=" +
               std::to_string(limit) + "&offset=" + std::to_string(offset + limit);
    }
    json body = {{key, page}, {"pagination", {{"afterDate", after}, {"limit", limit}, {"offset", offset},
                                              {"sort", "asc"}, {"next", next}, {"previous", ""}}}};
    if (fault == Fault::WrongShape) body[key] = json::object();
    Reply reply = jsonReply(body);
    if (fault == Fault::CutShort) reply.cutShortAfter = reply.body.size() / 2;
    if (fault != Fault::CutShort && fault != Fault::WrongShape) ++served_[path];
    return reply;
}

LocalHttpServer::Reply TrackerStandIn::series(const Request& request, const char* path, const char* key,
                                              const std::map<std::string, std::string>& values) {
    // ".../date/<from>/<to>.json"
    const std::string rest = request.path.substr(std::string(path).size());
    if (rest.size() != 26 || rest[10] != '/' || rest.substr(21) != ".json")
        return jsonReply({{"errors", {{{"errorType", "validation"}}}}}, 400);
    std::lock_guard lock(mutex_);
    if (auto refused = refusal(request, path, -1)) return *refused;
    json array = json::array();
    for (const std::string& day : daysBetween(rest.substr(0, 10), rest.substr(11, 10))) {
        const auto it = values.find(day);
        array.push_back({{"dateTime", day}, {"value", it == values.end() ? "0" : it->second}});
    }
    Fault fault = Fault::None;
    if (const auto it = faults_.find(path); it != faults_.end()) fault = it->second.fault;
    json body = {{key, array}};
    if (fault == Fault::WrongShape) body[key] = json::object();
    Reply reply = jsonReply(body);
    if (fault == Fault::CutShort) reply.cutShortAfter = reply.body.size() / 2;
    if (fault != Fault::CutShort && fault != Fault::WrongShape) ++served_[path];
    return reply;
}

} // namespace testsupport
