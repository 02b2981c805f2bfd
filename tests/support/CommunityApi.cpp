/*
 * Plays the community server for tests from a table of JSON replies keyed by method and path.
 * Construction fills the table with sample data; a test may then replace replies, set faults or
 * demand a session. Setting a reply or a fault also registers its path with the local server,
 * which hands matching requests to answer(). That method logs the request first, then picks a
 * session refusal, a fault or the stored reply, in that order. One mutex guards the table, the
 * faults, the registered paths, the session flag and the log.
 */
#include "tests/support/CommunityApi.h"

#include <tuple>

using nlohmann::json;

namespace testsupport {

namespace {

// Renders the body to text at once, so later changes to the json value do not reach the reply. The
// held flag keeps its default, and callers that need it set it on the result.
LocalHttpServer::Reply jsonReply(const json& body, int status) {
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

} // namespace

// The callbacks are moved into their members before the body registers paths, so they are ready as
// soon as the server can call answer(). The first judges a request by its Cookie header, the
// second extracts the fields that go into the log.
CommunityApi::CommunityApi(LocalHttpServer& server, std::function<bool(const std::string&)> signedIn,
                           std::function<std::map<std::string, std::string>(const LocalHttpServer::Request&)> fieldsOf)
    : server_(server), signedIn_(std::move(signedIn)), fieldsOf_(std::move(fieldsOf)) {
    // The lists and TTC groups of the client, empty until a test fills them.
    setReply("GET", "api/v2/groups/mine.json", json::array());
    setReply("GET", "api/v2/groups/blocked.json", json::array());
    setReply("GET", "api/v2/group_categories.json", json::array());
    setReply("GET", "api/v2/group_categories/premium.json", json::array());
    // The two TTC replies are objects, not lists. Their group has id 1, while the group in the
    // canned replies has the same name but id 3, so tell them apart by id.
    setReply("GET", "api/v2/groups/ttc.json", {{"group", {{"id", 1}, {"name", "Trying to conceive"}}}});
    setReply("GET", "api/v2/groups/ttc_category_groups.json",
             {{"default_group", {{"group", {{"id", 1}, {"name", "Trying to conceive"}}}}}, {"groups", json::array()}});
    installCannedReplies();
}

// Builds the replies from a few shared sample objects, adds the endpoints common to four item
// kinds, and passes the lot to setReply(). Running it again would put these bodies back over a
// test's own for the same method and path, but would leave faults and the log alone.
void CommunityApi::installCannedReplies() {
    const std::string group = std::string("api/v2/groups/") + kGroupID;
    const std::string post = std::string("api/v2/posts/") + kPostID;
    const std::string answer = std::string("api/v2/answers/") + kAnswerID;
    const std::string comment = std::string("api/v2/comments/") + kCommentID;
    const std::string conversation = std::string("api/v2/conversations/") + kConversationID;
    // These user paths have no "api/v2/" prefix. The list of a user's conversations does have it,
    // so its path is written out in full below.
    const std::string user = std::string("users/") + kUserID;

    // The ids in the sample bodies are literals, while the paths use the ID constants. Changing a
    // constant moves the path but not the id that the body reports.
    const json groupObject = {{"id", 3}, {"name", "Trying to conceive"}};
    const json postObject = {{"id", 11}, {"title", "Cramps on day 3?"}, {"created_at", "2014-05-12T18:23:45Z"}};
    const json answerObject = {{"id", 7}, {"content", "Warmth helps me."}, {"helpful_votes_count", 2}};
    const json commentObject = {{"id", 21}, {"content", "Same here."}};
    const json conversationObject = {{"id", 31}, {"content", "Thanks!"}};
    const json userObject = {{"id", 41}, {"first_name", "Ann"}};
    const json feedEntry = {{"content_type", 1}, {"title", "Cramps on day 3?"}, {"source_id", 11},
                            {"group", {{"name", "Trying to conceive"}}}};
    // Shared body for actions that return no item, such as deleting, following a post or
    // reporting.
    const json ok = {{"status", "ok"}};

    // nlohmann::json reads a braced list as an object when all its elements are pairs that start
    // with a string, and otherwise as an array. So {{"post", x}} becomes an object with one key,
    // and json::array() is spelled out wherever a list is meant. The "next" marker varies by
    // endpoint: true for posts, 1 for answers, false for a user's conversations.
    const std::vector<std::tuple<const char*, std::string, json>> canned = {
        // Groups.
        {"GET", std::string("api/v2/group_categories/") + kCategoryID + "/groups.json", json::array({{{"group", groupObject}}})},
        {"POST", group + "/join.json", {{"group", groupObject}}},
        {"POST", group + "/leave.json", {{"group", groupObject}}},
        {"POST", group + "/block.json", {{"group", groupObject}}},
        {"POST", group + "/unblock.json", {{"group", groupObject}}},
        {"POST", group + "/moderator_application.json", ok},
        {"GET", group + "/posts/related.json", {{"posts", json::array({{{"post", postObject}}})}}},
        // Posts.
        {"GET", group + "/posts.json",
         {{"posts", json::array({{{"post", postObject}}})}, {"next", true}, {"next_date", "2014-05-11T08:00:00Z"}}},
        {"POST", group + "/posts.json", {{"post", postObject}}},
        {"PUT", group + "/posts/" + kPostID + ".json", {{"post", postObject}}},
        {"GET", post + ".json", {{"post", postObject}}},
        {"DELETE", post + ".json", ok},
        {"GET", post + "/follow_status.json", {{"follow_status", 1}}},
        {"POST", post + "/follow_post.json", ok},
        {"POST", post + "/unfollow_post.json", ok},
        {"POST", post + "/follow.json", ok},
        {"POST", post + "/mark_answered.json", {{"post", postObject}}},
        {"POST", post + "/mark_unanswered.json", {{"post", postObject}}},
        {"POST", post + "/join.json", ok},
        {"POST", post + "/leave.json", ok},
        {"GET", post + "/blocked_users.json", json::array()},
        {"GET", "api/v2/posts/community_guidelines.json", {{"guideline", {{"body", "Be kind."}}}}},
        // Answers.
        {"GET", post + "/answers.json",
         {{"answers", json::array({{{"answer", answerObject}}})}, {"next", 1}, {"next_date", "2014-05-11T08:00:00Z"},
          {"next_helpful_votes_count", 2}}},
        {"POST", post + "/answers.json", {{"answer", answerObject}}},
        {"PUT", post + "/answers/" + kAnswerID + ".json", {{"answer", answerObject}}},
        {"GET", answer + ".json", {{"answer", answerObject}}},
        {"DELETE", answer + ".json", ok},
        {"POST", answer + "/follow.json", ok},
        {"POST", answer + "/mark_answered.json", {{"answer", answerObject}}},
        {"POST", answer + "/mark_unanswered.json", {{"answer", answerObject}}},
        {"POST", answer + "/choose_as_best_answer.json", {{"answer", answerObject}}},
        {"POST", answer + "/remove_as_best_answer.json", {{"answer", answerObject}}},
        {"GET", answer + "/blocked_users.json", json::array()},
        {"GET", answer + "/allowed_users.json", json::array({{{"user", userObject}}})},
        {"POST", answer + "/join.json", ok},
        {"POST", answer + "/leave.json", ok},
        // Comments.
        {"GET", post + "/comments.json", {{"comments", json::array({{{"comment", commentObject}}})}}},
        {"POST", post + "/comments.json", {{"comment", commentObject}}},
        {"PUT", post + "/comments/" + kCommentID + ".json", {{"comment", commentObject}}},
        {"GET", comment + ".json", {{"comment", commentObject}}},
        {"DELETE", comment + ".json", ok},
        {"POST", comment + "/follow.json", ok},
        {"POST", comment + "/mark_answered.json", {{"comment", commentObject}}},
        {"POST", comment + "/mark_unanswered.json", {{"comment", commentObject}}},
        {"GET", comment + "/blocked_users.json", json::array()},
        {"GET", comment + "/allowed_users.json", json::array()},
        {"POST", comment + "/join.json", ok},
        {"POST", comment + "/leave.json", ok},
        // Conversations.
        {"GET", post + "/conversations.json", {{"conversations", json::array({{{"conversation", conversationObject}}})}}},
        {"GET", answer + "/conversations.json", {{"conversations", json::array({{{"conversation", conversationObject}}})}}},
        {"GET", comment + "/conversations.json", {{"conversations", json::array({{{"conversation", conversationObject}}})}}},
        {"GET", std::string("api/v2/users/") + kUserID + "/conversations.json",
         {{"conversations", json::array({{{"conversation", conversationObject}}})}, {"next", false}}},
        {"GET", conversation + ".json", {{"conversation", conversationObject}}},
        {"DELETE", conversation + ".json", ok},
        {"POST", post + "/conversations.json", {{"conversation", conversationObject}}},
        {"POST", answer + "/conversations.json", {{"conversation", conversationObject}}},
        {"POST", comment + "/conversations.json", {{"conversation", conversationObject}}},
        {"PUT", post + "/conversations/" + kConversationID + ".json", {{"conversation", conversationObject}}},
        {"PUT", answer + "/conversations/" + kConversationID + ".json", {{"conversation", conversationObject}}},
        {"PUT", comment + "/conversations/" + kConversationID + ".json", {{"conversation", conversationObject}}},
        // Suggestions.
        {"GET", "api/v2/suggestions.json", json::array({{{"answer", answerObject}}})},
        {"POST", "api/v2/suggestions.json", {{"answer", answerObject}}},
        // Feeds and notifications.
        {"GET", "users/my_feed.json", {{"feed_items", json::array({feedEntry})}, {"next", true}}},
        {"GET", "users/chat_feed.json", {{"feed_items", json::array({feedEntry})}}},
        {"DELETE", "users/remove_chat_feed.json", ok},
        {"GET", "users/helpful_feed.json", {{"helpful", json::array({feedEntry})}}},
        {"GET", "users/notifications.json", {{"notifications", json::array()}}},
        // Users.
        {"GET", user + "/profile.json", {{"user", userObject}}},
        {"GET", user + "/all_answers.json", {{"feed_items", json::array({feedEntry})}}},
        {"GET", user + "/followers.json", json::array({{{"user", userObject}}})},
        {"GET", user + "/following.json", json::array()},
        {"POST", user + "/follow.json", {{"user", userObject}}},
        {"POST", user + "/unfollow.json", {{"user", userObject}}},
        {"POST", user + "/block.json", {{"user", userObject}}},
        {"POST", user + "/unblock.json", {{"user", userObject}}},
        {"GET", "users/blocked_users.json", json::array({{{"user", userObject}}})},
        {"GET", user + "/blocked_user_ids.json", {{"blocked_user_ids", json::array({42})}}},
        {"GET", user + "/relationship.json", {{"following", true}}},
        {"GET", "users/search_friend.json", json::array({{{"user", userObject}}})},
        {"POST", "users/search_friends.json", json::array({{{"user", userObject}}})},
        {"POST", "users/invite_friends.json", ok},
        // Questions.
        {"GET", "api/v2/faqs.json",
         json::array({{{"faq", {{"question", "How is my next period predicted?"},
                                {"answer", "From the lengths of your last cycles."}}}},
                      {{"faq", {{"question", "Can I back up my data?"},
                                {"answer", "Yes: sign in, then choose Backup in the settings."}}}}})},
        {"GET", "api/v2/question_faq.json", {{"faq", {{"body", "Ask one question per post."}}}}},
        {"GET", "closed_posts_faq.json", {{"faq", {{"body", "Closed posts take no answers."}}}}},
    };
    // With votes, moderation and reports for each item kind.
    std::vector<std::tuple<const char*, std::string, json>> items = canned;
    // Four prefixes times five endpoints add twenty entries, for example the post's path followed
    // by "/up_vote.json".
    for (const std::string& item : {post, answer, comment, conversation}) {
        items.emplace_back("POST", item + "/up_vote.json", ok);
        items.emplace_back("POST", item + "/down_vote.json", ok);
        // The json type must be named here, because emplace_back() is a template and cannot deduce
        // a type from a bare braced list.
        items.emplace_back("GET", item + "/moderation_status.json", json{{"moderation_status", 0}});
        items.emplace_back("POST", item + "/moderation_reports.json", ok);
        items.emplace_back("POST", item + "/abuse_reports.json", ok);
    }
    // Entries are stored in order, so a later one with the same method and path would replace an
    // earlier one. Paths that occur with two methods, such as a group's posts.json with GET and
    // POST, are registered just once.
    for (const auto& [method, path, body] : items) setReply(method, path, body);
}

// Outside this object's lock: the server calls answer() under its own lock, which it also takes
// here.
void CommunityApi::route(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // insert() reports false for a path already present, so repeated calls of the setters do
        // not register it with the server again.
        if (!routed_.insert(path).second) return;
    }
    // The server wants a leading slash that the tables leave out: "users/my_feed.json" is
    // registered as "/users/my_feed.json", and answer() strips the slash again. The handler
    // captures this object by pointer, so the object must stay alive and in place for as long as
    // the server may call it.
    server_.respond("/" + path, [this](const LocalHttpServer::Request& request) { return answer(request); });
}

// Replaces the reply stored for this method and path, so a test can override a canned one at any
// time. A fault set on the path stays in force and still takes precedence.
void CommunityApi::setReply(const std::string& method, const std::string& path, json body, int status) {
    {
        std::lock_guard lock(mutex_);
        replies_[{method, path}] = jsonReply(body, status);
    }
    // Called after the block above has released the mutex, since route() takes it again.
    route(path);
}

// Faults are keyed by path alone and so hit all its methods: one on a group's posts.json breaks
// both GET and POST. Setting Fault::None restores the stored replies. The status matters only for
// Status and HeldStatus.
void CommunityApi::setFault(const std::string& path, Fault fault, int status) {
    {
        std::lock_guard lock(mutex_);
        faults_[path] = {fault, status};
    }
    // Registers the path even if it has no reply, so that a fault can be tried on a path outside
    // the table.
    route(path);
}

// Takes effect from the next request that reaches answer(). It registers no path, so the check
// covers only paths that a reply or fault has registered.
void CommunityApi::setRequireSession(bool required) {
    std::lock_guard lock(mutex_);
    requireSession_ = required;
}

LocalHttpServer::Reply CommunityApi::answer(const LocalHttpServer::Request& request) {
    // The log entry is built before the mutex is taken, so a callback that calls back into this
    // object does not wait on a lock held here.
    Logged logged;
    logged.method = request.method;
    // Drops the leading slash to match the table's keys. substr(1) would throw on an empty path,
    // but registered paths start with a slash.
    logged.path = request.path.substr(1);
    logged.query = request.query;
    logged.fields = fieldsOf_(request);
    logged.cookie = request.header("Cookie");
    logged.signedIn = signedIn_(logged.cookie);

    std::lock_guard lock(mutex_);
    // Logged ahead of the checks below, so refused, faulty and unknown requests count in
    // requestCount() as well.
    log_.push_back(logged);
    // Comes before the faults: a signed-out request gets 401 even on a path with a fault of its
    // own.
    if (requireSession_ && !logged.signedIn) return jsonReply({{"error", "unauthorized"}}, 401);
    const auto reply = replies_.find({logged.method, logged.path});
    // Looks before indexing, since operator[] on a missing path would add an entry to the map.
    const auto fault = faults_.count(logged.path) ? faults_[logged.path] : std::pair{Fault::None, 0};
    switch (fault.first) {
    case Fault::Status:
    case Fault::HeldStatus: {
        // Both kinds send the same body with the status given to setFault(), and differ only in
        // the held flag.
        LocalHttpServer::Reply refused = jsonReply({{"error", "refused by the test"}}, fault.second);
        refused.held = fault.first == Fault::HeldStatus;
        return refused;
    }
    case Fault::MalformedJSON: {
        LocalHttpServer::Reply broken;
        // Cut off in the middle: one array and two objects are opened and none is closed, so a
        // JSON parser must reject it.
        broken.body = "[{\"group\": {\"id\": 1,";
        return broken;
    }
    case Fault::Held: {
        // Works on a copy, so the stored reply is not itself marked as held. Without a stored
        // reply it falls back to an empty list with status 200, not to the 404 used below.
        LocalHttpServer::Reply held = reply == replies_.end() ? jsonReply(json::array(), 200) : reply->second;
        held.held = true;
        return held;
    }
    case Fault::None: break;
    }
    // Reached when the path is registered but not for this method, as with a PUT to
    // "users/my_feed.json", or when its only fault was set back to None.
    if (reply == replies_.end()) return jsonReply({{"error", "not found"}}, 404);
    // The reply is copied out while the mutex is still held, so a setReply() at the same moment
    // cannot change it halfway.
    return reply->second;
}

// Returns a copy taken under the mutex, which does not grow as further requests arrive; call again
// for a newer view.
std::vector<CommunityApi::Logged> CommunityApi::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Expects the path without its leading slash, as it is logged, and counts requests of all methods
// together.
std::size_t CommunityApi::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& logged : log_) count += logged.path == path;
    return count;
}

std::optional<CommunityApi::Logged> CommunityApi::lastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Walks from the newest entry back, so the first match is the latest request, whatever its
    // method. It is returned as a copy that stays valid while the log grows.
    for (auto it = log_.rbegin(); it != log_.rend(); ++it)
        if (it->path == path) return *it;
    // An empty result means that the path has not been requested, as opposed to requested and
    // refused.
    return std::nullopt;
}

} // namespace testsupport
