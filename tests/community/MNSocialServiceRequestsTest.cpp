#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNSocialService.h"
#include "community/service/MNSocialRequest.h"
#include "online/MNWebService.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;
using testsupport::CommunityApi;
using Task = MNSocialService::Task;
using Fields = std::map<std::string, std::string>;

// What one call ended with: the completion's value in words, or the failure.
struct Outcome {
    // Empty until a success block has run; a failure leaves it empty, so value and error together
    // tell which way the call went.
    std::optional<std::string> value;
    std::optional<foundation::Error> error;
    // Counts success and failure blocks together. A call that reports twice, or both ways, ends
    // with 2 and fails the check in run().
    int calls = 0;
    bool done() const { return calls > 0; }
};

// An absent id or name is shown as "-", so an empty record prints as "group - -" and stays
// different from one whose texts are empty.
std::string show(const MNSymptomGroup& g) { return "group " + g.uniqueID.value_or("-") + " " + g.name.value_or("-"); }
std::string show(const MNPost& p) { return "post " + p.uniqueID.value_or("-") + " " + p.title.value_or("-"); }
std::string show(const MNAnswer& a) { return "answer " + a.uniqueID.value_or("-") + " " + a.content.value_or("-"); }
std::string show(const MNComment& c) { return "comment " + c.uniqueID.value_or("-") + " " + c.content.value_or("-"); }
std::string show(const MNConversation& c) {
    return "conversation " + c.uniqueID.value_or("-") + " " + c.content.value_or("-");
}
// Unlike the records above, the id and first name here are plain strings, so there is no "-" for
// an absent one.
std::string show(const MNUserInfo& u) { return "user " + u.uniqueID + " " + u.firstName; }
std::string show(const MNFeed& f) {
    // The middle word is the result of feedID(), not a raw field. An entry with type 1 and source
    // 1 in group B shows as "feed 1 1 B".
    return "feed " + std::to_string(f.contentType) + " " + f.feedID() + " " + f.groupName.value_or("-");
}
// Stands below the single-record overloads because its body looks show() up by unqualified name
// from here. An overload for a new record type belongs above this template, or it may not be
// found.
template <class Record>
std::string show(const std::vector<Record>& records) {
    std::string text = "[";
    // The text starts as "[", so a size above 1 means that a record has already been written and a
    // comma is due. No records give "[]", two give "[a, b]".
    for (const auto& record : records) text += (text.size() > 1 ? ", " : "") + show(record);
    return text + "]";
}
template <class Record>
std::string show(const MNSocialPage<Record>& page) {
    // Starts with the list's key, so the expected text also fixes which member of the reply the
    // page was read from, for example "comments [...] more no".
    std::string text = page.listKey + " " + show(page.items) + " more " + (page.shouldLoadMore ? "yes" : "no");
    // dump() keeps the JSON type visible: a date appears in quotes and a vote count without them,
    // as in nextDate "2014-05-11T08:00:00Z" nextVotes 2. A value the page does not have adds no
    // words.
    if (page.nextDate) text += " nextDate " + page.nextDate->dump();
    if (page.nextHelpfulVotesCount) text += " nextVotes " + page.nextHelpfulVotesCount->dump();
    return text;
}
// Flattens two levels, the reply's key and then the group name, into one line. One key with one
// group gives "helpful: Trying to conceive [...];", and a key without feeds still shows, as
// "empty:;".
std::string show(const MNFeedGroups& groups) {
    std::string text;
    for (const auto& [key, byName] : groups) {
        text += key + ":";
        for (const auto& [name, feeds] : byName) text += " " + name + " " + show(feeds);
        text += ";";
    }
    return text;
}

// Blocks that write into an outcome.
struct Blocks {
    // A reference to the Outcome owned by run(). Blocks itself is handed over by value and soon
    // gone, so the Outcome is what has to outlive the request.
    Outcome& out;
    // Works for each type that has a show() overload; a row asking for another type does not
    // compile. The row names the type because it cannot be deduced from an empty argument list.
    template <class Value>
    std::function<void(const Value&)> value() {
        // Binds the Outcome itself instead of capturing this. The Blocks object is a temporary
        // copy, and a block that reached through it after the call returned would read freed
        // storage.
        return [&out = out](const Value& v) {
            out.value = show(v);
            ++out.calls;
        };
    }
    MNSocialService::RawCompletion raw() {
        return [&out = out](const json& reply) {
            // dump() writes no spaces and sorts object keys by name, so the expected replies in
            // the rows must be spelt in that form: created_at before id before title.
            out.value = reply.dump();
            ++out.calls;
        };
    }
    MNSocialService::FlagCompletion flag() {
        return [&out = out](bool yes) {
            // Written as words so that "no" stays apart from an Outcome without a value, which the
            // tests print as "(none)".
            out.value = yes ? "yes" : "no";
            ++out.calls;
        };
    }
    MNSocialService::DoneCompletion done() {
        return [&out = out] {
            // These operations hand nothing to their completion, so a fixed word marks that it
            // ran.
            out.value = "done";
            ++out.calls;
        };
    }
    MNSocialService::Failure failure() {
        return [&out = out](const foundation::Error& error) {
            // Leaves value untouched, so a call that wrongly reported success first would still
            // show both.
            out.error = error;
            ++out.calls;
        };
    }
};

MNSocialService& social() { return MNSocialService::sharedService(); }

const std::string G = CommunityApi::kGroupID, P = CommunityApi::kPostID, A = CommunityApi::kAnswerID,
                  C = CommunityApi::kCommentID, V = CommunityApi::kConversationID, U = CommunityApi::kUserID;

// In the exact form dump() gives, since it is compared with what raw() wrote.
const std::string kOk = R"({"status":"ok"})";
const std::string kGroup = "group 3 Trying to conceive";
const std::string kPost = "post 11 Cramps on day 3?";
const std::string kAnswer = "answer 7 Warmth helps me.";
const std::string kComment = "comment 21 Same here.";
const std::string kConversation = "conversation 31 Thanks!";
const std::string kUser = "user 41 Ann";
// Content type 1, feed id 11, then the group's name.
const std::string kFeed = "feed 1 11 Trying to conceive";

class SocialRequestsTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    SocialRequestsTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        // The service is one shared instance used by the tests through social(), so each test
        // begins by stopping it.
        social().stop();
    }
    // This body runs before the members are destroyed, so api is still there. Requests are stopped
    // first and replies held at the server released after that, so a released reply no longer
    // meets a running request.
    ~SocialRequestsTest() override {
        MNWebService::sharedService().stop();
        api.server().release();
    }

    CommunityApi& community() { return api.community(); }


    // Runs one call to its end: the outcome and the request it sent, when it sent one.
    std::pair<Outcome, std::optional<CommunityApi::Logged>> run(const std::function<Task(Blocks)>& call) {
        // The blocks write into this local by reference, which is why the call has to be over
        // before run() returns.
        Outcome out;
        // The log grows over the whole test, so the request belonging to this call is told by its
        // position, not by the log being empty before.
        const std::size_t before = community().log().size();
        const Task task = call(Blocks{out});
        // A call refused before sending must return a task as well, because the caller may want to
        // cancel its failure report.
        EXPECT_NE(task, nullptr);
        EXPECT_TRUE(waitFor([&] { return out.done(); }));
        // The wait ends with the first report. This short extra time lets a second one arrive, so
        // that the count of 1 below means something.
        settle(0.02);
        EXPECT_EQ(out.calls, 1);
        const auto log = community().log();
        // No new entry means that the call ended without asking the server. That is a valid
        // outcome, expected by the refusal test, so it is returned and not treated as a failure.
        if (log.size() == before) return {out, std::nullopt};
        // Exactly one request for each call, also when the server answers 503: an automatic retry
        // would be noticed here.
        EXPECT_EQ(log.size(), before + 1);
        return {out, log.back()};
    }

    testsupport::MakerApiStandIn api;
};

// One operation with the request it must send and the text its completion must produce. The
// members are filled in by position, so a new one belongs at the end or every row has to be
// changed.
struct Row {
    const char* operation;
    // Takes its blocks as an argument, so the loop can run the same row twice, each time with a
    // fresh Outcome.
    std::function<Task(Blocks)> call;
    const char* method;
    std::string path;
    // Compared as sent, with escapes and in this order. "cramps day 3" must arrive as
    // cramps%20day%203, and the colons of a date as %3A.
    std::string query;
    // The decoded form body, compared as a whole, so an extra field fails just like a missing one.
    // An absent comment text is still sent as an empty field, while an absent abuse message or
    // moderation reason leaves its field out. A picture's file_size arrives as text whether the
    // caller gave 1234 or "99".
    Fields fields;
    // The completion's value as show() or dump() writes it; "done" where the completion has no
    // value.
    std::string value;
};

// Every operation against the stand-in's canned replies: what it asks, what its completion gets,
// and that a refused request reaches the failure unchanged.
TEST_F(SocialRequestsTest, EveryOperationAsksItsPathAndBuildsItsValue) {
    auto& s = social();
    // Passed as a moderation report without a reason; the rows using it expect the type field
    // alone.
    const json none = json::object();
    // The lambdas hold s by reference and are run inside this test. Where two arguments interact,
    // the values are chosen to show it: the answers row gives a date together with 4 votes and
    // expects both in the query. The suggestions row passes 1399919025 seconds, which is
    // 2014-05-12 18:23:45 UTC, and expects the offset +0000 with its plus sign escaped as %2B,
    // because a bare plus in a query can be read as a space.
    const std::vector<Row> rows = {
        // Groups.
        {"fetchGroupsWithCategoryID", [&](Blocks b) { return s.fetchGroupsWithCategoryID("5", b.value<std::vector<MNSymptomGroup>>(), b.failure()); },
         "GET", "api/v2/group_categories/5/groups.json", "max_post_types_group=1", {}, "[" + kGroup + "]"},
        {"followGroupWithID", [&](Blocks b) { return s.followGroupWithID(G, b.value<MNSymptomGroup>(), b.failure()); },
         "POST", "api/v2/groups/3/join.json", "", {}, kGroup},
        {"unfollowGroupWithID", [&](Blocks b) { return s.unfollowGroupWithID(G, b.value<MNSymptomGroup>(), b.failure()); },
         "POST", "api/v2/groups/3/leave.json", "", {}, kGroup},
        {"blockGroupWithID", [&](Blocks b) { return s.blockGroupWithID(G, b.value<MNSymptomGroup>(), b.failure()); },
         "POST", "api/v2/groups/3/block.json", "", {}, kGroup},
        {"unblockGroupWithID", [&](Blocks b) { return s.unblockGroupWithID(G, b.value<MNSymptomGroup>(), b.failure()); },
         "POST", "api/v2/groups/3/unblock.json", "", {}, kGroup},
        {"applyModeratorForGroupWithID", [&](Blocks b) { return s.applyModeratorForGroupWithID(G, b.raw(), b.failure()); },
         "POST", "api/v2/groups/3/moderator_application.json", "", {}, kOk},
        {"getRelatedPostsWithText all groups", [&](Blocks b) { return s.getRelatedPostsWithText("cramps day 3", G, true, 2, b.raw(), b.failure()); },
         "GET", "api/v2/groups/3/posts/related.json",
         "query=cramps%20day%203&page=2&max_answer_type=1&max_post_type=3&all_groups=1", {},
         R"({"posts":[{"post":{"created_at":"2014-05-12T18:23:45Z","id":11,"title":"Cramps on day 3?"}}]})"},
        {"getRelatedPostsWithText", [&](Blocks b) { return s.getRelatedPostsWithText("x", G, 1, b.raw(), b.failure()); },
         "GET", "api/v2/groups/3/posts/related.json", "query=x&page=1&max_answer_type=1&max_post_type=3", {},
         R"({"posts":[{"post":{"created_at":"2014-05-12T18:23:45Z","id":11,"title":"Cramps on day 3?"}}]})"},
        // Posts.
        {"fetchPostsForGroupID", [&](Blocks b) { return s.fetchPostsForGroupID(G, std::nullopt, b.value<MNSocialPage<MNPost>>(), b.failure()); },
         "GET", "api/v2/groups/3/posts.json", "filter=1", {},
         "posts [" + kPost + "] more yes nextDate \"2014-05-11T08:00:00Z\""},
        {"getPostWithID", [&](Blocks b) { return s.getPostWithID(P, b.value<MNPost>(), b.failure()); },
         "GET", "api/v2/posts/11.json", "", {}, kPost},
        {"addPostForGroupID", [&](Blocks b) { return s.addPostForGroupID(G, "Cramps?", 1, std::nullopt, b.value<MNPost>(), b.failure()); },
         "POST", "api/v2/groups/3/posts.json", "", {{"post[title]", "Cramps?"}, {"post[post_type]", "1"}}, kPost},
        {"editPostsWithID", [&](Blocks b) { return s.editPostsWithID(P, G, "New title", b.value<MNPost>(), b.failure()); },
         "PUT", "api/v2/groups/3/posts/11.json", "", {{"post[title]", "New title"}}, kPost},
        {"deletePostWithID", [&](Blocks b) { return s.deletePostWithID(P, b.done(), b.failure()); },
         "DELETE", "api/v2/posts/11.json", "", {}, "done"},
        {"getFollowStatusForPostWithID", [&](Blocks b) { return s.getFollowStatusForPostWithID(P, b.flag(), b.failure()); },
         "GET", "api/v2/posts/11/follow_status.json", "", {}, "yes"},
        {"followPostWithID", [&](Blocks b) { return s.followPostWithID(P, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/follow_post.json", "", {}, kOk},
        {"unfollowPostWithID", [&](Blocks b) { return s.unfollowPostWithID(P, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/unfollow_post.json", "", {}, kOk},
        {"followChatsOfPostWithID", [&](Blocks b) { return s.followChatsOfPostWithID(P, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/follow.json", "", {}, kOk},
        {"markAsAnsweredPostID", [&](Blocks b) { return s.markAsAnsweredPostID(P, b.value<MNPost>(), b.failure()); },
         "POST", "api/v2/posts/11/mark_answered.json", "", {}, kPost},
        {"markAsUnansweredPostID", [&](Blocks b) { return s.markAsUnansweredPostID(P, b.value<MNPost>(), b.failure()); },
         "POST", "api/v2/posts/11/mark_unanswered.json", "", {}, kPost},
        {"joinPostWithID", [&](Blocks b) { return s.joinPostWithID(P, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/join.json", "", {}, kOk},
        {"leavePostWithID", [&](Blocks b) { return s.leavePostWithID(P, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/leave.json", "", {}, kOk},
        {"fetchedBlockedUsersForPostWithID", [&](Blocks b) { return s.fetchedBlockedUsersForPostWithID(P, b.raw(), b.failure()); },
         "GET", "api/v2/posts/11/blocked_users.json", "", {}, "[]"},
        {"getCommunityGuidelines", [&](Blocks b) { return s.getCommunityGuidelines(b.raw(), b.failure()); },
         "GET", "api/v2/posts/community_guidelines.json", "", {}, R"({"guideline":{"body":"Be kind."}})"},
        // Answers.
        {"fetchAnswersForPostID", [&](Blocks b) { return s.fetchAnswersForPostID(P, "2014-05-12T18:23:45Z", 4, b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "GET", "api/v2/posts/11/answers.json", "max_date=2014-05-12T18%3A23%3A45Z&filter=1&max_helpful_votes_count=4", {},
         "answers [" + kAnswer + "] more yes nextDate \"2014-05-11T08:00:00Z\" nextVotes 2"},
        {"getAnswerWithID", [&](Blocks b) { return s.getAnswerWithID(A, b.value<MNAnswer>(), b.failure()); },
         "GET", "api/v2/answers/7.json", "max_answer_type=1", {}, kAnswer},
        {"addAnswerForPostWithID", [&](Blocks b) { return s.addAnswerForPostWithID(P, "Warmth", json{{"name", "U"}, {"file_size", 1234}}, b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/posts/11/answers.json", "",
         {{"answer[content]", "Warmth"}, {"media_item[name]", "U"}, {"media_item[file_size]", "1234"}}, kAnswer},
        {"editAnswerWithID", [&](Blocks b) { return s.editAnswerWithID(A, P, "Heat", b.value<MNAnswer>(), b.failure()); },
         "PUT", "api/v2/posts/11/answers/7.json", "", {{"answer[content]", "Heat"}}, kAnswer},
        {"deleteAnswerWithID", [&](Blocks b) { return s.deleteAnswerWithID(A, b.done(), b.failure()); },
         "DELETE", "api/v2/answers/7.json", "", {}, "done"},
        {"followChatsOfAnswerWithID", [&](Blocks b) { return s.followChatsOfAnswerWithID(A, b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/follow.json", "", {}, kOk},
        {"markAsAnsweredAnswerID", [&](Blocks b) { return s.markAsAnsweredAnswerID(A, b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/answers/7/mark_answered.json", "", {}, kAnswer},
        {"markAsUnansweredAnswerID", [&](Blocks b) { return s.markAsUnansweredAnswerID(A, b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/answers/7/mark_unanswered.json", "", {}, kAnswer},
        {"chooseAsBestAnswerID", [&](Blocks b) { return s.chooseAsBestAnswerID(A, b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/answers/7/choose_as_best_answer.json", "", {}, kAnswer},
        {"removeAsBestAnswerID", [&](Blocks b) { return s.removeAsBestAnswerID(A, b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/answers/7/remove_as_best_answer.json", "", {}, kAnswer},
        {"fetchedBlockedUsersForAnswerWithID", [&](Blocks b) { return s.fetchedBlockedUsersForAnswerWithID(A, b.raw(), b.failure()); },
         "GET", "api/v2/answers/7/blocked_users.json", "", {}, "[]"},
        {"fetchedAllowedUsersForAnswerWithID", [&](Blocks b) { return s.fetchedAllowedUsersForAnswerWithID(A, b.raw(), b.failure()); },
         "GET", "api/v2/answers/7/allowed_users.json", "", {}, R"([{"user":{"first_name":"Ann","id":41}}])"},
        {"joinAnswerWithID", [&](Blocks b) { return s.joinAnswerWithID(A, b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/join.json", "", {}, kOk},
        {"leaveAnswerWithID", [&](Blocks b) { return s.leaveAnswerWithID(A, b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/leave.json", "", {}, kOk},
        // Comments.
        {"fetchCommentsForPostWithID", [&](Blocks b) { return s.fetchCommentsForPostWithID(P, std::nullopt, b.value<MNSocialPage<MNComment>>(), b.failure()); },
         "GET", "api/v2/posts/11/comments.json", "filter=1", {}, "comments [" + kComment + "] more no"},
        {"getCommentWithID", [&](Blocks b) { return s.getCommentWithID(C, b.value<MNComment>(), b.failure()); },
         "GET", "api/v2/comments/21.json", "", {}, kComment},
        {"addCommentForPostWithID", [&](Blocks b) { return s.addCommentForPostWithID(P, std::nullopt, std::nullopt, b.value<MNComment>(), b.failure()); },
         "POST", "api/v2/posts/11/comments.json", "", {{"comment[content]", ""}}, kComment},
        {"editCommentWithID", [&](Blocks b) { return s.editCommentWithID(C, P, "Same", b.value<MNComment>(), b.failure()); },
         "PUT", "api/v2/posts/11/comments/21.json", "", {{"comment[content]", "Same"}}, kComment},
        {"deleteCommentWithID", [&](Blocks b) { return s.deleteCommentWithID(C, b.done(), b.failure()); },
         "DELETE", "api/v2/comments/21.json", "", {}, "done"},
        {"followChatsOfCommentWithID", [&](Blocks b) { return s.followChatsOfCommentWithID(C, b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/follow.json", "", {}, kOk},
        {"markAsAnsweredCommentID", [&](Blocks b) { return s.markAsAnsweredCommentID(C, b.value<MNComment>(), b.failure()); },
         "POST", "api/v2/comments/21/mark_answered.json", "", {}, kComment},
        {"markAsUnansweredCommentID", [&](Blocks b) { return s.markAsUnansweredCommentID(C, b.value<MNComment>(), b.failure()); },
         "POST", "api/v2/comments/21/mark_unanswered.json", "", {}, kComment},
        {"fetchedBlockedUsersForCommentWithID", [&](Blocks b) { return s.fetchedBlockedUsersForCommentWithID(C, b.raw(), b.failure()); },
         "GET", "api/v2/comments/21/blocked_users.json", "", {}, "[]"},
        {"fetchedAllowedUsersForCommentWithID", [&](Blocks b) { return s.fetchedAllowedUsersForCommentWithID(C, b.raw(), b.failure()); },
         "GET", "api/v2/comments/21/allowed_users.json", "", {}, "[]"},
        {"joinCommentWithID", [&](Blocks b) { return s.joinCommentWithID(C, b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/join.json", "", {}, kOk},
        {"leaveCommentWithID", [&](Blocks b) { return s.leaveCommentWithID(C, b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/leave.json", "", {}, kOk},
        // Conversations.
        {"fetchConversationsForPostID", [&](Blocks b) { return s.fetchConversationsForPostID(P, b.value<std::vector<MNConversation>>(), b.failure()); },
         "GET", "api/v2/posts/11/conversations.json", "filter=1", {}, "[" + kConversation + "]"},
        {"fetchConversationsForAnswerID", [&](Blocks b) { return s.fetchConversationsForAnswerID(A, b.value<std::vector<MNConversation>>(), b.failure()); },
         "GET", "api/v2/answers/7/conversations.json", "filter=1", {}, "[" + kConversation + "]"},
        {"fetchConversationsForCommentID", [&](Blocks b) { return s.fetchConversationsForCommentID(C, b.value<std::vector<MNConversation>>(), b.failure()); },
         "GET", "api/v2/comments/21/conversations.json", "filter=1", {}, "[" + kConversation + "]"},
        {"fetchConversationsForUserID", [&](Blocks b) { return s.fetchConversationsForUserID(U, "2014-05-12", b.value<MNSocialPage<MNConversation>>(), b.failure()); },
         "GET", "api/v2/users/41/conversations.json", "max_date=2014-05-12&filter=1", {},
         "conversations [" + kConversation + "] more no"},
        {"getConversationWithID", [&](Blocks b) { return s.getConversationWithID(V, b.value<MNConversation>(), b.failure()); },
         "GET", "api/v2/conversations/31.json", "", {}, kConversation},
        {"addConversationForPostID", [&](Blocks b) { return s.addConversationForPostID(P, "Hi", std::nullopt, b.value<MNConversation>(), b.failure()); },
         "POST", "api/v2/posts/11/conversations.json", "", {{"conversation[content]", "Hi"}}, kConversation},
        {"addConversationForAnswerID", [&](Blocks b) { return s.addConversationForAnswerID(A, "Hi", json{{"name", "p.jpg"}, {"file_size", "99"}}, b.value<MNConversation>(), b.failure()); },
         "POST", "api/v2/answers/7/conversations.json", "",
         {{"conversation[content]", "Hi"}, {"media_item[name]", "p.jpg"}, {"media_item[file_size]", "99"}}, kConversation},
        {"addConversationForCommentID", [&](Blocks b) { return s.addConversationForCommentID(C, "Hi", std::nullopt, b.value<MNConversation>(), b.failure()); },
         "POST", "api/v2/comments/21/conversations.json", "", {{"conversation[content]", "Hi"}}, kConversation},
        {"editConversationWithIDForPostID", [&](Blocks b) { return s.editConversationWithIDForPostID(V, P, "Ok", b.value<MNConversation>(), b.failure()); },
         "PUT", "api/v2/posts/11/conversations/31.json", "", {{"conversation[content]", "Ok"}}, kConversation},
        {"editConversationWithIDForAnswerID", [&](Blocks b) { return s.editConversationWithIDForAnswerID(V, A, "Ok", b.value<MNConversation>(), b.failure()); },
         "PUT", "api/v2/answers/7/conversations/31.json", "", {{"conversation[content]", "Ok"}}, kConversation},
        {"editConversationWithIDForCommentID", [&](Blocks b) { return s.editConversationWithIDForCommentID(V, C, std::nullopt, b.value<MNConversation>(), b.failure()); },
         "PUT", "api/v2/comments/21/conversations/31.json", "", {{"conversation[content]", ""}}, kConversation},
        {"deleteConversationWithID", [&](Blocks b) { return s.deleteConversationWithID(V, b.done(), b.failure()); },
         "DELETE", "api/v2/conversations/31.json", "", {}, "done"},
        // Votes, moderation and reports.
        {"addVoteForPostWithID", [&](Blocks b) { return s.addVoteForPostWithID(P, true, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/up_vote.json", "", {}, kOk},
        {"addVoteForAnswerWithID down", [&](Blocks b) { return s.addVoteForAnswerWithID(A, false, b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/down_vote.json", "", {}, kOk},
        {"addVoteForCommentWithID", [&](Blocks b) { return s.addVoteForCommentWithID(C, true, b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/up_vote.json", "", {}, kOk},
        {"addVoteForConversationWithID", [&](Blocks b) { return s.addVoteForConversationWithID(V, false, b.raw(), b.failure()); },
         "POST", "api/v2/conversations/31/down_vote.json", "", {}, kOk},
        {"getModerationStatusForPostWithID", [&](Blocks b) { return s.getModerationStatusForPostWithID(P, b.flag(), b.failure()); },
         "GET", "api/v2/posts/11/moderation_status.json", "", {}, "no"},
        {"getModerationStatusForAnswerWithID", [&](Blocks b) { return s.getModerationStatusForAnswerWithID(A, b.flag(), b.failure()); },
         "GET", "api/v2/answers/7/moderation_status.json", "", {}, "no"},
        {"getModerationStatusForCommentWithID", [&](Blocks b) { return s.getModerationStatusForCommentWithID(C, b.flag(), b.failure()); },
         "GET", "api/v2/comments/21/moderation_status.json", "", {}, "no"},
        {"getModerationStatusForConversationWithID", [&](Blocks b) { return s.getModerationStatusForConversationWithID(V, b.flag(), b.failure()); },
         "GET", "api/v2/conversations/31/moderation_status.json", "", {}, "no"},
        {"reportModerationForPostWithID", [&](Blocks b) { return s.reportModerationForPostWithID(P, 2, json{{"reason", "Off topic"}}, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/moderation_reports.json", "",
         {{"moderation_report[moderation_type]", "2"}, {"moderation_report[reason]", "Off topic"}}, kOk},
        {"reportModerationForAnswerWithID without a reason", [&](Blocks b) { return s.reportModerationForAnswerWithID(A, 1, none, b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/moderation_reports.json", "", {{"moderation_report[moderation_type]", "1"}}, kOk},
        {"reportModerationForCommentWithID", [&](Blocks b) { return s.reportModerationForCommentWithID(C, 3, json{{"reason", "Spam"}}, b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/moderation_reports.json", "",
         {{"moderation_report[moderation_type]", "3"}, {"moderation_report[reason]", "Spam"}}, kOk},
        {"reportModerationForConversationWithID", [&](Blocks b) { return s.reportModerationForConversationWithID(V, 0, none, b.raw(), b.failure()); },
         "POST", "api/v2/conversations/31/moderation_reports.json", "", {{"moderation_report[moderation_type]", "0"}}, kOk},
        {"reportAbuseForPostWithID without a message", [&](Blocks b) { return s.reportAbuseForPostWithID(P, 4, std::nullopt, b.raw(), b.failure()); },
         "POST", "api/v2/posts/11/abuse_reports.json", "", {{"abuse_report[abuse_type]", "4"}}, kOk},
        {"reportAbuseForAnswerWithID", [&](Blocks b) { return s.reportAbuseForAnswerWithID(A, 1, "Rude", b.raw(), b.failure()); },
         "POST", "api/v2/answers/7/abuse_reports.json", "",
         {{"abuse_report[abuse_type]", "1"}, {"abuse_report[message]", "Rude"}}, kOk},
        {"reportAbuseForCommentWithID", [&](Blocks b) { return s.reportAbuseForCommentWithID(C, 2, "x", b.raw(), b.failure()); },
         "POST", "api/v2/comments/21/abuse_reports.json", "",
         {{"abuse_report[abuse_type]", "2"}, {"abuse_report[message]", "x"}}, kOk},
        {"reportAbuseForConversationWithID", [&](Blocks b) { return s.reportAbuseForConversationWithID(V, 3, std::nullopt, b.raw(), b.failure()); },
         "POST", "api/v2/conversations/31/abuse_reports.json", "", {{"abuse_report[abuse_type]", "3"}}, kOk},
        // Suggestions.
        {"fetchSuggestionsWithMaxDate before a date", [&](Blocks b) { return s.fetchSuggestionsWithMaxDate(foundation::Date(1399919025), b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "GET", "api/v2/suggestions.json", "max_date=2014-05-12T18%3A23%3A45%2B0000", {}, "answers [" + kAnswer + "] more no"},
        {"fetchSuggestionsWithMaxDate", [&](Blocks b) { return s.fetchSuggestionsWithMaxDate(std::nullopt, b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "GET", "api/v2/suggestions.json", "", {}, "answers [" + kAnswer + "] more no"},
        {"addSuggestion", [&](Blocks b) { return s.addSuggestion("More charts", b.value<MNAnswer>(), b.failure()); },
         "POST", "api/v2/suggestions.json", "", {{"answer[content]", "More charts"}}, kAnswer},
        // Feeds and notifications.
        {"fetchFollowingFeedWithMaxDate", [&](Blocks b) { return s.fetchFollowingFeedWithMaxDate(std::nullopt, b.value<MNSocialPage<MNFeed>>(), b.failure()); },
         "GET", "users/my_feed.json", "filter=1&max_content_type=8", {}, "feed_items [" + kFeed + "] more yes"},
        {"fetchChatsFeedWithMaxDate", [&](Blocks b) { return s.fetchChatsFeedWithMaxDate("2014-05-12T18:23:45+02:00", b.value<MNSocialPage<MNFeed>>(), b.failure()); },
         "GET", "users/chat_feed.json", "filter=1&max_content_type=8&max_date=2014-05-12T18%3A23%3A45%2B02%3A00", {},
         "feed_items [" + kFeed + "] more no"},
        {"unsubscribeFromChatsFeedWithEntry", [&](Blocks b) {
             // Source 2 and target "9&x" differ on purpose: the request must carry the target as
             // content_id for this type 8 entry. The ampersand has to be sent as %26, or it would
             // start another query parameter.
             MNFeed entry = MNFeed::initWithDictionary({{"content_type", 8}, {"source_id", 2}, {"target_id", "9&x"}});
             return s.unsubscribeFromChatsFeedWithEntry(entry, b.done(), b.failure()); },
         "DELETE", "users/remove_chat_feed.json", "content_type=8&content_id=9%26x", {}, "done"},
        {"getHelpfulPostsOnCompletion", [&](Blocks b) { return s.getHelpfulPostsOnCompletion(b.value<MNFeedGroups>(), b.failure()); },
         "GET", "users/helpful_feed.json", "max_content_type=8", {}, "helpful: Trying to conceive [" + kFeed + "];"},
        {"fetchNotificationsOncompletion", [&](Blocks b) { return s.fetchNotificationsOncompletion(b.raw(), b.failure()); },
         "GET", "users/notifications.json", "", {}, R"({"notifications":[]})"},
        // Users.
        {"fetchUserProfileWithID", [&](Blocks b) { return s.fetchUserProfileWithID(U, b.value<MNUserInfo>(), b.failure()); },
         "GET", "users/41/profile.json", "", {}, kUser},
        {"fetchAnswersFeedForUserID", [&](Blocks b) { return s.fetchAnswersFeedForUserID(U, b.value<std::vector<MNFeed>>(), b.failure()); },
         "GET", "users/41/all_answers.json", "filter=1&max_content_type=8", {}, "[" + kFeed + "]"},
        {"getFollowersForUserWithID", [&](Blocks b) { return s.getFollowersForUserWithID(U, b.value<std::vector<MNUserInfo>>(), b.failure()); },
         "GET", "users/41/followers.json", "", {}, "[" + kUser + "]"},
        {"getFollowingForUserWithID", [&](Blocks b) { return s.getFollowingForUserWithID(U, b.value<std::vector<MNUserInfo>>(), b.failure()); },
         "GET", "users/41/following.json", "", {}, "[]"},
        {"followUserWithID", [&](Blocks b) { return s.followUserWithID(U, b.value<MNUserInfo>(), b.failure()); },
         "POST", "users/41/follow.json", "", {}, kUser},
        {"unfollowUserWithID", [&](Blocks b) { return s.unfollowUserWithID(U, b.value<MNUserInfo>(), b.failure()); },
         "POST", "users/41/unfollow.json", "", {}, kUser},
        {"blockUserWithID", [&](Blocks b) { return s.blockUserWithID(U, b.value<MNUserInfo>(), b.failure()); },
         "POST", "users/41/block.json", "", {}, kUser},
        {"unblockUserWithID", [&](Blocks b) { return s.unblockUserWithID(U, b.value<MNUserInfo>(), b.failure()); },
         "POST", "users/41/unblock.json", "", {}, kUser},
        {"getBlockedUsersOnCompletion", [&](Blocks b) { return s.getBlockedUsersOnCompletion(b.value<std::vector<MNUserInfo>>(), b.failure()); },
         "GET", "users/blocked_users.json", "", {}, "[" + kUser + "]"},
        {"getBlockedUsersOfUserID", [&](Blocks b) { return s.getBlockedUsersOfUserID(U, b.raw(), b.failure()); },
         "GET", "users/41/blocked_user_ids.json", "", {}, R"({"blocked_user_ids":[42]})"},
        {"getRelationshipWithID", [&](Blocks b) { return s.getRelationshipWithID(U, b.raw(), b.failure()); },
         "GET", "users/41/relationship.json", "", {}, R"({"following":true})"},
        {"searchFriendWithName", [&](Blocks b) { return s.searchFriendWithName("a b&c", b.value<std::vector<MNUserInfo>>(), b.failure()); },
         "GET", "users/search_friend.json", "query=a%20b%26c", {}, "[" + kUser + "]"},
        {"searchFriendsWithEmails", [&](Blocks b) { return s.searchFriendsWithEmails("a@x.org,b@y.org", b.value<std::vector<MNUserInfo>>(), b.failure()); },
         "POST", "users/search_friends.json", "", {{"query[emails]", "a@x.org,b@y.org"}}, "[" + kUser + "]"},
        {"inviteFriendsWithEmails without a value", [&](Blocks b) { return s.inviteFriendsWithEmails(nullptr, b.done(), b.failure()); },
         "POST", "users/invite_friends.json", "", {{"query[emails]", ""}}, "done"},
        // Questions.
        {"getFAQsForLanguage", [&](Blocks b) {
             // There is no show() for these records, so the row writes its own text: the number of
             // questions and the first one's wording. Like the blocks, it binds the Outcome and
             // not b.
             return s.getFAQsForLanguage("en", [&out = b.out](const std::vector<MNFaq>& faqs) {
                 // The check for an empty list comes before the access to the first element; no
                 // questions would give "0 " and fail the comparison cleanly.
                 out.value = std::to_string(faqs.size()) + " " + (faqs.empty() ? std::string() : faqs[0].question.value_or(""));
                 // Needed just as in the blocks: run() waits for this count and would otherwise
                 // sit out its limit.
                 ++out.calls; }, b.failure()); },
         "GET", "api/v2/faqs.json", "language=en", {}, "2 How is my next period predicted?"},
        {"getQuestionFAQ", [&](Blocks b) { return s.getQuestionFAQ(b.raw(), b.failure()); },
         "GET", "api/v2/question_faq.json", "", {}, R"({"faq":{"body":"Ask one question per post."}})"},
        {"getClosedPostsFAQ", [&](Blocks b) { return s.getClosedPostsFAQ(b.raw(), b.failure()); },
         "GET", "closed_posts_faq.json", "", {}, R"({"faq":{"body":"Closed posts take no answers."}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // First run, against the canned reply.
        auto [out, request] = run(row.call);
        // Fatal because the lines below read through the optional. It ends the whole test, so the
        // rows after a call that sent nothing are not run.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, row.method);
        EXPECT_EQ(request->path, row.path);
        EXPECT_EQ(request->query, row.query);
        EXPECT_EQ(request->fields, row.fields);
        // The streamed text is evaluated only when the check fails, that is, when there is an
        // error to read from.
        EXPECT_FALSE(out.error) << out.error->userInfo.json().dump();
        EXPECT_EQ(out.value.value_or("(none)"), row.value);

        // Second run of the same call, now refused by the server, to show that the failure block
        // gets the status unchanged whatever the operation.
        community().setFault(row.path, CommunityApi::Fault::Status, 503);
        auto [failed, again] = run(row.call);
        // Lifted before the checks, since the fatal one may leave the test. The fault belongs to a
        // path and not to a method, and rows share paths: reading and deleting post 11 both use
        // api/v2/posts/11.json.
        community().setFault(row.path, CommunityApi::Fault::None);
        // The refusal has to come from the server, so a request must have been logged this time
        // too.
        EXPECT_TRUE(again);
        EXPECT_FALSE(failed.value);
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->domain, MNWebServiceErrorDomain);
        // The HTTP status becomes the error's code under the web service's own domain. Local
        // refusals use another domain, so a caller can tell the two apart.
        EXPECT_EQ(failed.error->code, 503);
    }
}

// Replies and arguments at the edges: what is sent, what is kept, what a page says.
TEST_F(SocialRequestsTest, EdgeRepliesAndArguments) {
    auto& s = social();
    const std::string groupPosts = "api/v2/groups/3/posts.json";
    // Builds a feed reply with one entry for each type and uses the type as source and target id
    // too. The shown text then reads "feed 8 8 -", whichever of the ids feedID() picks.
    auto feedEntries = [](std::initializer_list<int> types) {
        json entries = json::array();
        for (int type : types) entries.push_back({{"content_type", type}, {"source_id", type}, {"target_id", type}});
        return json{{"feed_items", entries}};
    };
    // A bare array of wrapped answers, without a surrounding object and so without room for next
    // or next_date. The page has to judge from the count alone whether more may follow.
    auto suggestions = [](int count) {
        json entries = json::array();
        for (int i = 0; i < count; ++i) entries.push_back({{"answer", {{"id", i}}}});
        return entries;
    };
    // Takes the content types out of a shown page, so that the feed rows can compare which entries
    // were kept without spelling out each one.
    auto types = [](const std::string& shown) {
        // "feed_items [feed 0 0 -, feed 8 8 -] ..." -> "0 8"
        std::string out;
        // Searching for "feed " with its space passes over the key feed_items at the start. From
        // each hit, five characters on, the text up to the next space is the type: in "feed 8 8 -"
        // that is "8".
        for (std::size_t at = shown.find("feed "); at != std::string::npos; at = shown.find("feed ", at + 1))
            out += (out.empty() ? "" : " ") + shown.substr(at + 5, shown.find(' ', at + 5) - at - 5);
        return out;
    };
    // Like Row, but with a reply of its own and a check that can look at part of the value.
    // Members that do not matter to a row are left null or empty and skipped by the loop.
    struct Edge {
        const char* name;
        std::function<void()> reply; // a reply of the row's own, before the call
        std::function<Task(Blocks)> call;
        std::string path, query;
        // None and an empty map differ: an empty map would demand a request without form fields.
        std::optional<Fields> fields; // none: not compared
        // Null where the row is about the request alone, such as the escaping of a date's offset.
        std::function<void(const std::string&)> check;
    };
    // The inner lambda keeps its own copy of the text, as it is called long after the argument
    // here is gone.
    auto is = [](std::string expected) { return [expected](const std::string& value) { EXPECT_EQ(value, expected); }; };
    // Each group of rows marks a boundary. 30 suggestions mean that more may follow, 29 that they
    // are the last. From types 0 to 9 the chats feed drops 5 and 9. A follow status of 2 counts as
    // yes and an absent one as no. A list that is absent, or an object in its place, gives an
    // empty page and not a failure. A vote count of 9 is left out of the query when no date goes
    // with it.
    const std::vector<Edge> edges = {
        {"a post without a title or a picture", nullptr,
         [&](Blocks b) { return s.addPostForGroupID(G, std::nullopt, 3, std::nullopt, b.value<MNPost>(), b.failure()); },
         groupPosts, "", Fields{{"post[title]", ""}, {"post[post_type]", "3"}}, is(kPost)},
        {"a post with a picture whose size is a text", nullptr,
         [&](Blocks b) { return s.addPostForGroupID(G, "T", 3, json{{"name", "U"}, {"file_size", "1234"}}, b.value<MNPost>(), b.failure()); },
         groupPosts, "",
         Fields{{"post[title]", "T"}, {"post[post_type]", "3"}, {"media_item[name]", "U"}, {"media_item[file_size]", "1234"}},
         is(kPost)},
        {"posts before a date with an offset", nullptr,
         [&](Blocks b) { return s.fetchPostsForGroupID(G, "2014-05-12T18:23:45+02:00", b.value<MNSocialPage<MNPost>>(), b.failure()); },
         groupPosts, "max_date=2014-05-12T18%3A23%3A45%2B02%3A00&filter=1", std::nullopt, nullptr},
        {"answers without a date send no vote count", nullptr,
         [&](Blocks b) { return s.fetchAnswersForPostID(P, std::nullopt, 9, b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "api/v2/posts/11/answers.json", "filter=1", std::nullopt, nullptr},
        {"a page without next or next_date", [&] { community().setReply("GET", groupPosts, {{"posts", json::array()}}); },
         [&](Blocks b) { return s.fetchPostsForGroupID(G, std::nullopt, b.value<MNSocialPage<MNPost>>(), b.failure()); },
         groupPosts, "filter=1", std::nullopt, is("posts [] more no")},
        {"a page whose list is absent or not a list", [&] { community().setReply("GET", groupPosts, {{"posts", {{"post", 1}}}, {"next", "0"}}); },
         [&](Blocks b) { return s.fetchPostsForGroupID(G, std::nullopt, b.value<MNSocialPage<MNPost>>(), b.failure()); },
         groupPosts, "filter=1", std::nullopt, is("posts [] more no")},
        {"30 suggestions may have more", [&] { community().setReply("GET", "api/v2/suggestions.json", suggestions(30)); },
         [&](Blocks b) { return s.fetchSuggestionsWithMaxDate(std::nullopt, b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "api/v2/suggestions.json", "", std::nullopt,
         [](const std::string& v) { EXPECT_NE(v.find(" more yes"), std::string::npos) << v; EXPECT_EQ(v.find("nextDate"), std::string::npos); }},
        {"29 suggestions are the last", [&] { community().setReply("GET", "api/v2/suggestions.json", suggestions(29)); },
         [&](Blocks b) { return s.fetchSuggestionsWithMaxDate(std::nullopt, b.value<MNSocialPage<MNAnswer>>(), b.failure()); },
         "api/v2/suggestions.json", "", std::nullopt,
         [](const std::string& v) { EXPECT_NE(v.find(" more no"), std::string::npos) << v; }},
        {"the following feed leaves out type 5", [&] { community().setReply("GET", "users/my_feed.json", feedEntries({0, 5, 8})); },
         [&](Blocks b) { return s.fetchFollowingFeedWithMaxDate(std::nullopt, b.value<MNSocialPage<MNFeed>>(), b.failure()); },
         "users/my_feed.json", "filter=1&max_content_type=8", std::nullopt,
         [&](const std::string& v) { EXPECT_EQ(types(v), "0 8"); }},
        {"the chats feed keeps types below 9 but 5", [&] { community().setReply("GET", "users/chat_feed.json", feedEntries({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); },
         [&](Blocks b) { return s.fetchChatsFeedWithMaxDate(std::nullopt, b.value<MNSocialPage<MNFeed>>(), b.failure()); },
         "users/chat_feed.json", "filter=1&max_content_type=8", std::nullopt,
         [&](const std::string& v) { EXPECT_EQ(types(v), "0 1 2 3 4 6 7 8"); }},
        {"a follow status of 2", [&] { community().setReply("GET", "api/v2/posts/11/follow_status.json", {{"follow_status", 2}}); },
         [&](Blocks b) { return s.getFollowStatusForPostWithID(P, b.flag(), b.failure()); },
         "api/v2/posts/11/follow_status.json", "", std::nullopt, is("yes")},
        {"no follow status", [&] { community().setReply("GET", "api/v2/posts/11/follow_status.json", json::object()); },
         [&](Blocks b) { return s.getFollowStatusForPostWithID(P, b.flag(), b.failure()); },
         "api/v2/posts/11/follow_status.json", "", std::nullopt, is("no")},
        {"a helpful feed with two groups mixed",
         [&] {
             // Two shapes of group are mixed: the name directly inside group, and one level deeper
             // in a nested group. The entries come as B, A, B and must leave sorted by name, with
             // both B entries together in their first order, 1 before 3. The key with an empty
             // list must survive as "empty:;".
             community().setReply("GET", "users/helpful_feed.json",
                                  {{"week", {{{"content_type", 1}, {"source_id", 1}, {"group", {{"name", "B"}}}},
                                             {{"content_type", 1}, {"source_id", 2}, {"group", {{"group", {{"name", "A"}}}}}},
                                             {{"content_type", 1}, {"source_id", 3}, {"group", {{"name", "B"}}}}}},
                                   {"empty", json::array()}});
         },
         [&](Blocks b) { return s.getHelpfulPostsOnCompletion(b.value<MNFeedGroups>(), b.failure()); },
         "users/helpful_feed.json", "max_content_type=8", std::nullopt,
         is("empty:;week: A [feed 1 2 A] B [feed 1 1 B, feed 1 3 B];")},
        {"a record object that is absent", [&] { community().setReply("GET", "api/v2/posts/11.json", json::object()); },
         [&](Blocks b) { return s.getPostWithID(P, b.value<MNPost>(), b.failure()); },
         "api/v2/posts/11.json", "", std::nullopt, is("post - -")},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        // Set just before the row's own call, for one method and path.
        if (edge.reply) edge.reply();
        auto [out, request] = run(edge.call);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->path, edge.path);
        EXPECT_EQ(request->query, edge.query);
        // Rows that only read give no fields, so the form body is left uncompared for them.
        if (edge.fields) {
            EXPECT_EQ(request->fields, *edge.fields);
        }
        // Fatal, since a failed call has no value for the check below to judge. An edge reply is
        // expected to end in the completion, not in the failure.
        ASSERT_FALSE(out.error) << out.error->userInfo.json().dump();
        if (edge.check) edge.check(out.value.value_or("(none)"));
    }
}

// Ids go into the path escaped; a picture that cannot be sent fails at once and asks nothing.
TEST_F(SocialRequestsTest, RefusedBeforeSending) {
    auto& s = social();
    // The slashes inside the id are escaped, so "3/../x" stays one path segment and cannot lead to
    // another resource. Its dots are left as they are.
    EXPECT_EQ(MNSocialRequest::pathWithFormat("api/v2/groups/%@/posts.json", {MNPathValue::id("3/../x")}),
              "api/v2/groups/3%2F..%2Fx/posts.json");
    // Needs no expected values of its own: each row must end with the same error and without a
    // request.
    struct Refused {
        const char* name;
        std::function<Task(Blocks)> call;
    };
    // The json parameter lets a row write its picture as a braced list, which becomes an object,
    // or as the plain text "U" for the row where it is no object.
    const auto item = [](json media) { return std::optional<json>(std::move(media)); };
    // A picture needs a name that is text and a size of digits only: "12a" and 1.5 are refused,
    // while the other tests send 1234 and "1234". An id must not be empty, and ".." is refused
    // outright, because escaping leaves dots alone and it would remain a step up in the path.
    const std::vector<Refused> rows = {
        {"a picture without a name", [&](Blocks b) { return s.addPostForGroupID(G, "T", 3, item({{"file_size", 12}}), b.value<MNPost>(), b.failure()); }},
        {"a name that is no text", [&](Blocks b) { return s.addPostForGroupID(G, "T", 3, item({{"name", 5}, {"file_size", 12}}), b.value<MNPost>(), b.failure()); }},
        {"a size with a letter", [&](Blocks b) { return s.addPostForGroupID(G, "T", 3, item({{"name", "U"}, {"file_size", "12a"}}), b.value<MNPost>(), b.failure()); }},
        {"a size with a fraction", [&](Blocks b) { return s.addAnswerForPostWithID(P, "A", item({{"name", "U"}, {"file_size", 1.5}}), b.value<MNAnswer>(), b.failure()); }},
        {"no size", [&](Blocks b) { return s.addCommentForPostWithID(P, "C", item({{"name", "U"}}), b.value<MNComment>(), b.failure()); }},
        {"a picture that is no object", [&](Blocks b) { return s.addConversationForPostID(P, "C", item("U"), b.value<MNConversation>(), b.failure()); }},
        {"an empty id", [&](Blocks b) { return s.getPostWithID("", b.value<MNPost>(), b.failure()); }},
        {"an id of ..", [&](Blocks b) { return s.deleteCommentWithID("..", b.done(), b.failure()); }},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        auto [out, request] = run(row.call);
        // The log did not grow, so the refusal came before anything was sent.
        EXPECT_FALSE(request);
        EXPECT_FALSE(out.value);
        ASSERT_TRUE(out.error);
        // The URL error domain, not the web service's, marks a request that could not be built; no
        // HTTP status is involved.
        EXPECT_EQ(out.error->domain, URLErrorDomain);
        EXPECT_EQ(out.error->code, URLErrorBadURL);
    }
}

// Observers of the notification can count on being told before the caller's own completion runs.
// Both events are written into one list, so their order can be compared directly.
TEST_F(SocialRequestsTest, JoiningPostsItsNotificationBeforeTheCompletion) {
    auto& s = social();
    struct Membership {
        const char* notification;
        // Takes the two blocks directly and not a Blocks, because this test notes events in order,
        // which an Outcome cannot hold.
        std::function<Task(MNSocialService::RecordCompletion<MNSymptomGroup>, MNSocialService::Failure)> call;
    };
    // Each of the four operations has a notification of its own, so a mix-up between, say, leaving
    // and blocking would leave the list one event short.
    const std::vector<Membership> rows = {
        {MNServiceManagerDidJoinSymptomGroupNotification, [&](auto c, auto f) { return s.followGroupWithID(G, c, f); }},
        {MNServiceManagerDidLeaveSymptomGroupNotification, [&](auto c, auto f) { return s.unfollowGroupWithID(G, c, f); }},
        {MNServiceManagerDidBlockGroupNotification, [&](auto c, auto f) { return s.blockGroupWithID(G, c, f); }},
        {MNServiceManagerDidUnblockGroupNotification, [&](auto c, auto f) { return s.unblockGroupWithID(G, c, f); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notification);
        // Declared before the token and so destroyed after it, since the observer writes into this
        // list by reference.
        std::vector<std::string> events;
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            row.notification, [&](const foundation::Notification& n) {
                // The pointer form of any_cast gives null when the object holds another type,
                // where the reference form would throw. The sender must be held as exactly a
                // pointer to MNSocialService.
                const auto* sender = std::any_cast<MNSocialService*>(&n.object);
                EXPECT_TRUE(sender && *sender == &s);
                // The group travels as JSON in userInfo and is turned back into a record here, so
                // the name shows that the whole group was passed on and not just its id.
                events.push_back("posted " + MNSymptomGroup::initWithDictionary(mnjson::member(n.userInfo.json(), "symptomGroup")).name.value_or("-"));
            });
        row.call([&](const MNSymptomGroup& group) { events.push_back("completed " + group.name.value_or("-")); },
                 [&](const foundation::Error&) { events.push_back("failed"); });
        // Two events are expected, the posting and the completion. A failure would also be counted
        // and then show up in the comparison.
        ASSERT_TRUE(waitFor([&] { return events.size() >= 2; }));
        EXPECT_EQ(events, (std::vector<std::string>{"posted Trying to conceive", "completed Trying to conceive"}));
    }
}

TEST_F(SocialRequestsTest, RefusalsReachTheCallerAndCancelledRequestsNobody) {
    auto& s = social();
    // A refusal with a body: status 422 together with the JSON that the error must still carry.
    community().setReply("POST", "api/v2/groups/3/posts.json", {{"x", 1}}, 422);
    auto [refused, request] = run([&](Blocks b) { return s.addPostForGroupID(G, "T", 1, std::nullopt, b.value<MNPost>(), b.failure()); });
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(refused.error->code, 422);
    // The server's parsed reply is kept under "response", where a caller can read why it was
    // refused.
    EXPECT_EQ(refused.error->userInfo["response"], (json{{"x", 1}}));

    // Held at the server, cancelled, then released: neither block runs.
    community().setFault("api/v2/posts/11.json", CommunityApi::Fault::Held);
    // Shared by both halves below and by the success and failure blocks alike, so it must still be
    // 0 at the very end.
    int calls = 0;
    auto task = s.getPostWithID(P, [&](const MNPost&) { ++calls; }, [&](const foundation::Error&) { ++calls; });
    // Makes sure that the request has reached the server. Cancelling earlier might stop it before
    // it was sent and would prove less.
    ASSERT_TRUE(waitFor([&] { return community().requestCount("api/v2/posts/11.json") == 1; }));
    task->cancel();
    // Lets the held reply go only after the cancel, so that an answer does come back and would
    // reach a block if the cancel did not hold.
    api.server().release();
    // Time for the released reply to arrive; without it the count could be 0 merely because
    // nothing had happened yet.
    settle(0.3);
    EXPECT_EQ(calls, 0);

    // A refused picture's failure is withdrawn by cancelling too.
    auto early = s.addPostForGroupID(G, "T", 1, json{{"name", "U"}}, [&](const MNPost&) { ++calls; },
                                     [&](const foundation::Error&) { ++calls; });
    // The picture has no size, so the call is refused locally, but its failure is reported later
    // and not inside the call. That leaves this moment to withdraw it; reported at once, calls
    // would already be 1.
    early->cancel();
    settle(0.1);
    EXPECT_EQ(calls, 0);
}

} // namespace
