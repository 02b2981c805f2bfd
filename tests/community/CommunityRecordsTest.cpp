/*
 * Feeds small JSON objects to the community records and checks what they make of them: ids, flags,
 * dates, links, nested records and the texts built from these. All cases stand in one table; each
 * pairs an object with a check that builds one or more records from it and reads their fields, and
 * a single loop at the end runs them. The checks share no state, so their order does not matter.
 * Together they pin down how lenient the reading is: numbers and texts are often accepted for each
 * other, while a value of an unusable kind leaves its field empty instead of failing.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/service/MNAnswer.h"
#include "community/service/MNComment.h"
#include "community/service/MNConversation.h"
#include "community/service/MNFeed.h"
#include "community/service/MNGroupCategory.h"
#include "community/service/MNPost.h"
#include "community/service/MNSymptomGroup.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;

// Adds nothing to the shared app test; it gives these tests a suite name of their own.
class CommunityRecordsTest : public testsupport::AppTest {};

// One reply object and what the records built from it must show.
struct RecordCase {
    const char* name;
    json object;
    // Gets the object above, and may build further records from small objects of its own to show
    // the opposite case. It returns void, as the ASSERT macros require; a failed ASSERT leaves
    // just this check, and the loop goes on with the next case.
    std::function<void(const json& object)> check;
};

// A braced list of pairs whose first parts are texts becomes a JSON object, not an array. The test
// objects below are written the same way.
const json kPostTip = {{"id", 12}, {"title", "T"}, {"post_type", 2}};

TEST_F(CommunityRecordsTest, EveryRecordReadsItsKeysAsTheServiceSendsThem) {
    const std::vector<RecordCase> cases = {
        {"a post's number id, title and type give its prefix and complete content", kPostTip,
         [](const json& o) {
             // The id arrives as the number 12 and is kept as text. Type 2 gives the prefix "Tip",
             // which is put before the title with a colon and a space.
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_EQ(post.uniqueID, "12");
             EXPECT_EQ(post.title, "T");
             EXPECT_EQ(post.type, 2);
             EXPECT_EQ(post.prefixString(), "Tip");
             EXPECT_EQ(post.completeContent(), "Tip: T");
         }},
        {"a question post has no prefix and no colon", {{"title", "T"}, {"post_type", 0}},
         [](const json& o) {
             // Type 0 has an empty prefix, and then the colon must go too: the content is "T" and
             // not ": T".
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_EQ(post.prefixString(), "");
             EXPECT_EQ(post.completeContent(), "T");
         }},
        {"a final Z reads as UTC", {{"created_at", "2014-05-12T18:23:45Z"}, {"ranked_at", "2014-05-12T20:23:45GMT+02:00"}},
         [](const json& o) {
             // Both texts name one moment: 20:23:45 at +02:00 is 18:23:45 in UTC, 1399919025
             // seconds after 1970. A reader that took the Z for local time, or passed over the
             // offset, would give two different values.
             const MNPost post = MNPost::initWithDictionary(o);
             ASSERT_TRUE(post.createdDate);
             EXPECT_EQ(post.createdDate->timeIntervalSince1970(), 1399919025);
             ASSERT_TRUE(post.rankDate);
             EXPECT_EQ(post.rankDate->timeIntervalSince1970(), 1399919025);
         }},
        {"an empty or unreadable date gives none", {{"created_at", ""}, {"ranked_at", "x"}},
         [](const json& o) {
             // No date at all, rather than a date of zero, which would show as 1970.
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_FALSE(post.createdDate);
             EXPECT_FALSE(post.rankDate);
         }},
        {"included links hold the text of an object", {{"included_links", R"({"http://a.example/":"A"})"}},
         [](const json& o) {
             // The links come as a text that itself holds JSON, so they are parsed a second time.
             // The result is kept if it is an object: "x" does not parse, and "[1]" parses but is
             // an array, so both leave the field empty.
             const MNPost post = MNPost::initWithDictionary(o);
             ASSERT_TRUE(post.includedLinks);
             EXPECT_EQ(*post.includedLinks, json({{"http://a.example/", "A"}}));
             EXPECT_FALSE(MNComment::initWithDictionary({{"included_links", "x"}}).includedLinks);
             EXPECT_FALSE(MNConversation::initWithDictionary({{"included_links", "[1]"}}).includedLinks);
         }},
        {"a media item with only the large address", {{"media_item", {{"large_url", "L"}}}},
         [](const json& o) {
             // Posts and feeds read the same media item, so one loop checks both. The missing
             // sizes stay empty; the large address is not copied into them.
             for (const auto& [large, medium, small] :
                  {std::tuple{MNPost::initWithDictionary(o).largeImageURLString,
                              MNPost::initWithDictionary(o).mediumImageURLString,
                              MNPost::initWithDictionary(o).smallImageURLString},
                   std::tuple{MNFeed::initWithDictionary(o).largeImageURLString,
                              MNFeed::initWithDictionary(o).mediumImageURLString,
                              MNFeed::initWithDictionary(o).smallImageURLString}}) {
                 EXPECT_EQ(large, "L");
                 EXPECT_FALSE(medium);
                 EXPECT_FALSE(small);
             }
         }},
        {"nulls leave fields empty and a null author is an empty record",
         {{"premium", nullptr}, {"closed", nullptr}, {"votes_count", nullptr}, {"user", nullptr}, {"title", nullptr}},
         [](const json& o) {
             // A null flag reads as false and a null count as 0. For the user, null and absent
             // differ: null gives a record whose id is an empty text, while an object without the
             // key gives no record.
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_FALSE(post.isPremium);
             EXPECT_FALSE(post.isClosed);
             EXPECT_EQ(post.totalVotesCount, 0);
             ASSERT_TRUE(post.userInfo);
             EXPECT_EQ(post.userInfo->uniqueID, "");
             EXPECT_FALSE(post.title);
             EXPECT_FALSE(MNPost::initWithDictionary(json::object()).userInfo);
         }},
        {"flags and integers read texts and numbers",
         {{"premium", "true"}, {"closed", 1}, {"deleted", "0"}, {"votes_count", "42"}, {"helpful_votes_count", 7.9},
          {"quality_score", "2.5"}, {"answered", "YES"}},
         [](const json& o) {
             // "true", "YES" and the number 1 all read as true, and the text "0" as false. Counts
             // take a text such as "42", and a fraction is cut off, not rounded: 7.9 becomes 7.
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_TRUE(post.isPremium);
             EXPECT_TRUE(post.isClosed);
             EXPECT_FALSE(post.isDeleted);
             EXPECT_EQ(post.totalVotesCount, 42);
             EXPECT_EQ(post.helpfulVotesCount, 7);
             EXPECT_FLOAT_EQ(post.score, 2.5f);
             EXPECT_TRUE(post.isAnswered);
         }},
        {"a feed's nested sender and group", {{"from", {{"user", {{"id", 5}, {"first_name", "Ann"}}}}}, {"group", {{"group", {{"name", "G"}}}}}},
         [](const json& o) {
             // The service can wrap the sender in a further "user" object and the group in a
             // further "group". Both wrappers have to be opened, or the name and id would be
             // looked up one level too high.
             const MNFeed feed = MNFeed::initWithDictionary(o);
             ASSERT_TRUE(feed.userInfo);
             EXPECT_EQ(feed.userInfo->uniqueID, "5");
             EXPECT_EQ(feed.userInfo->firstName, "Ann");
             EXPECT_EQ(feed.groupName, "G");
         }},
        {"a feed's flat sender and group", {{"from", {{"id", 5}, {"first_name", "Ann"}}}, {"group", {{"name", "G"}}}},
         [](const json& o) {
             // The same values without the wrappers must give the same result as in the case
             // before.
             const MNFeed feed = MNFeed::initWithDictionary(o);
             ASSERT_TRUE(feed.userInfo);
             EXPECT_EQ(feed.userInfo->uniqueID, "5");
             EXPECT_EQ(feed.groupName, "G");
             // A null sender behaves like the null user of a post: a record is there, with empty
             // texts.
             const MNFeed none = MNFeed::initWithDictionary({{"from", nullptr}});
             ASSERT_TRUE(none.userInfo);
             EXPECT_EQ(none.userInfo->firstName, "");
         }},
        {"a tip comment in the feed links to its target",
         {{"content_type", 4}, {"source_id", 3}, {"target_id", 9}, {"title", "t"}, {"message", "m"}},
         [](const json& o) {
             // For type 4 the id comes from the target (9, not the source 3) and the content from
             // the message ("m", not the title "t"). The link is made of the kind and that same
             // id.
             const MNFeed feed = MNFeed::initWithDictionary(o);
             EXPECT_EQ(feed.feedID(), "9");
             EXPECT_EQ(feed.content(), "m");
             EXPECT_EQ(feed.prefixString(), "Tip comment");
             EXPECT_EQ(feed.completeContent(), "Tip comment: m");
             EXPECT_EQ(feed.linkString(), "[Comment_Link:9]");
         }},
        {"an unknown feed type links to its source with no kind",
         {{"content_type", 9}, {"source_id", 3}, {"target_id", 9}, {"title", "t"}},
         [](const json& o) {
             // A type outside the known ones falls back to the source id and the title, and the
             // kind before the colon in the link stays empty.
             const MNFeed feed = MNFeed::initWithDictionary(o);
             EXPECT_EQ(feed.feedID(), "3");
             EXPECT_EQ(feed.content(), "t");
             EXPECT_EQ(feed.prefixString(), "");
             EXPECT_EQ(feed.linkString(), "[:3]");
             // A copy with a type below zero. It has to take the same way as one that is too
             // large, so a range check at the upper end alone would not do.
             MNFeed negative = feed;
             negative.contentType = -1;
             EXPECT_EQ(negative.linkString(), "[:3]");
         }},
        {"a group without post settings", {{"id", "g1"}, {"name", "N"}},
         [](const json& o) {
             // Without settings the questions about them still have answers, 0 and false, and the
             // description prints "(null)" in their place.
             const MNSymptomGroup group = MNSymptomGroup::initWithDictionary(o);
             EXPECT_EQ(group.postTypesGroup(), 0);
             EXPECT_FALSE(group.hideNewPost());
             EXPECT_FALSE(group.hideFollowGroup());
             EXPECT_EQ(group.description(), "MNSymptomGroup {id: g1, name: N, postSettings: (null)}");
         }},
        {"a group's post settings and sticky",
         {{"post_settings", {{"hide_new_post", "1"}, {"post_types_group", "3"}}},
          {"sticky", {{"title", "ST"}, {"body", "SB"}}},
          {"application_open", true}},
         [](const json& o) {
             // The settings arrive as texts: "1" reads as true and "3" as the number 3. The key
             // for hiding the follow button is absent, which reads as false.
             const MNSymptomGroup group = MNSymptomGroup::initWithDictionary(o);
             EXPECT_TRUE(group.hideNewPost());
             EXPECT_FALSE(group.hideFollowGroup());
             EXPECT_EQ(group.postTypesGroup(), 3);
             EXPECT_EQ(group.stickyTitle, "ST");
             EXPECT_EQ(group.stickyBody, "SB");
             EXPECT_TRUE(group.moderatorApplicationOpen);
         }},
        {"openness 1 limits a post, an answer and a comment", {{"openness", 1}},
         [](const json& o) {
             // Limited means exactly 1. The values on both sides, 0 and 2, are checked so that a
             // test for "not zero" or "at least 1" would fail.
             EXPECT_TRUE(MNPost::initWithDictionary(o).isLimited());
             EXPECT_TRUE(MNAnswer::initWithDictionary(o).isLimited());
             EXPECT_TRUE(MNComment::initWithDictionary(o).isLimited());
             EXPECT_FALSE(MNPost::initWithDictionary({{"openness", 0}}).isLimited());
             EXPECT_FALSE(MNPost::initWithDictionary({{"openness", 2}}).isLimited());
         }},
        {"answers and comments have their own prefixes", {{"answer_type", 1}, {"content", "c"}, {"post_id", 8}},
         [](const json& o) {
             // Answer type 1 gives "Answer", a missing type gives "Survey answer", and the unknown
             // type 5 gives no prefix and no colon. A comment built from the same object has its
             // own prefix and is not touched by the answer type.
             const MNAnswer answer = MNAnswer::initWithDictionary(o);
             EXPECT_EQ(answer.completeContent(), "Answer: c");
             EXPECT_EQ(answer.postID, "8");
             EXPECT_EQ(MNAnswer::initWithDictionary({{"content", "c"}}).completeContent(), "Survey answer: c");
             EXPECT_EQ(MNAnswer::initWithDictionary({{"answer_type", 5}, {"content", "c"}}).completeContent(), "c");
             EXPECT_EQ(MNComment::initWithDictionary(o).completeContent(), "Tip comment: c");
         }},
        {"values of another type leave their fields empty",
         {{"id", json::array()}, {"created_at", 5}, {"media_item", "x"}, {"included_links", {{"a", "b"}}},
          {"user", "x"}, {"title", 3}, {"post_type", json::object()}, {"closed", json::array({1})},
          {"group_id", true}, {"sticky", "x"}, {"post_settings", "x"}, {"from", 3}, {"group", 4}},
         [](const json& o) {
             // Each key is present with a value of the wrong kind. Leniency ends here: an id may
             // be a number but not an array or true, a title of 3 is not turned into "3", and a
             // date of 5 is not read as seconds. Links given directly as an object are refused
             // too, since they are expected as text. A user of "x" gives no record, unlike null,
             // which gives an empty one.
             const MNPost post = MNPost::initWithDictionary(o);
             EXPECT_FALSE(post.uniqueID);
             EXPECT_FALSE(post.createdDate);
             EXPECT_FALSE(post.largeImageURLString);
             EXPECT_FALSE(post.includedLinks);
             EXPECT_FALSE(post.userInfo);
             EXPECT_FALSE(post.title);
             EXPECT_EQ(post.type, 0);
             EXPECT_FALSE(post.isClosed);
             EXPECT_FALSE(post.groupID);
             // The group is read from the same object: a sticky or settings value that is a plain
             // text counts as absent.
             const MNSymptomGroup group = MNSymptomGroup::initWithDictionary(o);
             EXPECT_FALSE(group.uniqueID);
             EXPECT_FALSE(group.stickyTitle);
             EXPECT_FALSE(group.postSettings);
             const MNFeed feed = MNFeed::initWithDictionary(o);
             EXPECT_FALSE(feed.userInfo);
             EXPECT_FALSE(feed.groupName);
             EXPECT_FALSE(MNConversation::initWithDictionary(o).createdDate);
         }},
        {"a record from no object is empty", json(),
         [](const json& o) {
             // A default json value is null, not an object. Reading it must give an empty record
             // instead of throwing, and so must the array further down, which has no keys to look
             // up.
             EXPECT_FALSE(MNGroupCategory::initWithDictionary(o).uniqueID);
             EXPECT_EQ(MNGroupCategory::initWithDictionary({{"id", 4}, {"name", "C"}, {"premium", 1}}).description(),
                       "MNGroupCategory {id: 4, name: C, premium: 1}");
             EXPECT_FALSE(MNFeed::initWithDictionary(json::array({1, 2})).title);
         }},
        {"a conversation's ids and description",
         {{"id", 1}, {"answer_id", "a"}, {"comment_id", 3}, {"content", "hi"}, {"created_at", "2014-05-12T18:23:45Z"}},
         [](const json& o) {
             // Ids are kept as text whether they came as "a" or as 3. The description prints the
             // date with a numeric offset, so the final Z of the input comes out as +0000.
             const MNConversation conversation = MNConversation::initWithDictionary(o);
             EXPECT_EQ(conversation.answerID, "a");
             EXPECT_EQ(conversation.commentID, "3");
             EXPECT_EQ(conversation.description(), "MNConversation {2014-05-12T18:23:45+0000, hi}");
         }},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure below it; without it a failure would give just the
        // line in the check and not the case.
        SCOPED_TRACE(c.name);
        c.check(c.object);
    }
}

} // namespace
