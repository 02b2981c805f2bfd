#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LocalHttpServer.h"

namespace testsupport {

// The community REST paths of the maker API stand-in, on the same address and behind the same
// session cookie. Replies are canned per method and path (the path without the leading "/" and
// without the query); each path can be made to fail. Every request is logged.
class CommunityApi {
public:
    enum class Fault {
        None,
        Status,        // the fault's status with a JSON error body
        Held,          // the canned reply, only once the server is released
        HeldStatus,    // the fault's status with a JSON error body, only once the server is released
        MalformedJSON, // HTTP 200, a body that does not parse
    };

    struct Logged {
        std::string method;
        std::string path;  // without the leading "/"
        std::string query; // as sent, undecoded
        std::map<std::string, std::string> fields;
        std::string cookie;   // the Cookie header, "" when none
        bool signedIn = false; // the cookie named a live session of the maker API
    };

    // The ids the canned replies of the request paths answer for: group 3 of category 5, post
    // 11, answer 7, comment 21, conversation 31, user 41.
    static constexpr const char* kCategoryID = "5";
    static constexpr const char* kGroupID = "3";
    static constexpr const char* kPostID = "11";
    static constexpr const char* kAnswerID = "7";
    static constexpr const char* kCommentID = "21";
    static constexpr const char* kConversationID = "31";
    static constexpr const char* kUserID = "41";

    // `signedIn` tells whether a Cookie header names a live session; `fieldsOf` reads a form.
    CommunityApi(LocalHttpServer& server, std::function<bool(const std::string& cookie)> signedIn,
                 std::function<std::map<std::string, std::string>(const LocalHttpServer::Request&)> fieldsOf);
    CommunityApi(const CommunityApi&) = delete;
    CommunityApi& operator=(const CommunityApi&) = delete;

    // The reply to `method` on `path`; other methods on a known path answer 404.
    void setReply(const std::string& method, const std::string& path, nlohmann::json body, int status = 200);
    void setFault(const std::string& path, Fault fault, int status = 500);
    // When on, a request without a live session answers 401.
    void setRequireSession(bool required);

    std::vector<Logged> log() const;
    std::size_t requestCount(const std::string& path) const;
    std::optional<Logged> lastRequest(const std::string& path) const;

private:
    LocalHttpServer::Reply answer(const LocalHttpServer::Request& request);
    void route(const std::string& path);
    // A canned reply for every request path of the community client.
    void installCannedReplies();

    LocalHttpServer& server_;
    std::function<bool(const std::string&)> signedIn_;
    std::function<std::map<std::string, std::string>(const LocalHttpServer::Request&)> fieldsOf_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, LocalHttpServer::Reply> replies_;
    std::map<std::string, std::pair<Fault, int>> faults_;
    std::set<std::string> routed_;
    std::vector<Logged> log_;
    bool requireSession_ = false;
};

} // namespace testsupport
