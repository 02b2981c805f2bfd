// The requests of the community service: every operation is a row that names its verb, path,
// fields and the kind of value its completion gets; the kinds are the adapters below.
#include "community/MNSocialService.h"
#include "community/service/MNCommunityValues.h"
#include "community/service/MNSocialRequest.h"
#include "model/DateFunctions.h"

using nlohmann::json;
using Method = MNSocialRequest::Method;
using Task = MNSocialService::Task;
using Failure = MNSocialService::Failure;

namespace {

// One request: verb, path format with its values, form fields.
struct Row {
    // The verb decides nothing else in the row: a DELETE can carry its arguments in the query, as
    // the chat feed removal does, and a POST may have no fields at all, as the follow requests do.
    Method method;
    // Path with printf-like placeholders, optionally followed by a query string. Identifiers and
    // texts stand as %@, integers as %d or %ld. Helpers such as datePaging append to it after
    // construction, so a row given to them must not have a query yet.
    std::string format;
    // One value per placeholder, in the order in which the placeholders appear in the format.
    // Whoever appends a placeholder has to push its value in the same step, or the later values
    // slide into the wrong positions.
    std::vector<MNPathValue> values;
    // Form fields in the order they were added. The empty default lets rows without a form stop
    // after the path values.
    MNParameters fields = {};
};

// Short names for the three kinds of path value, so that a row reads as one line. Rows use id for
// the identifier segments of a path, value for free text such as dates, search words and the
// language, and number for integers.
MNPathValue id(const std::string& text) { return MNPathValue::id(text); }
MNPathValue value(const std::string& text) { return MNPathValue::value(text); }
MNPathValue number(std::int64_t n) { return MNPathValue::number(n); }

// The one place where a row is turned into a request; the adapters below differ only in the
// completion they wrap around the reply. Posts and content rows whose media item is unusable do
// not get here: they end in MNSocialRequest::refuse instead.
Task send(Row row, MNWebService::JSONCompletion completion, Failure failure) {
    return MNSocialRequest::send(row.method, row.format, row.values, row.fields, std::move(completion),
                                 std::move(failure));
}

// Hands the caller's completion over without a wrapper, for operations whose reply is not turned
// into a model here. Unlike the other adapters it makes no test for an empty completion of its
// own.
Task raw(Row row, MNSocialService::RawCompletion completion, Failure failure) {
    return send(std::move(row), std::move(completion), std::move(failure));
}

// Wraps a completion that wants a single model object. The reply is read by recordUnder with the
// given key, for example "post" for a request about one post.
template <class Record>
Task record(Row row, const char* key, MNSocialService::RecordCompletion<Record> completion, Failure failure) {
    // The lambda runs after this function has returned and keeps only the pointer to the key, not
    // its characters. Callers therefore pass string literals; a key built at run time in a local
    // string would be gone when the reply arrives.
    return send(
        std::move(row),
        [key, completion = std::move(completion)](const json& reply) {
            // The test comes first, so without a completion the reply is not converted at all.
            if (completion) completion(mnsocial::recordUnder<Record>(reply, key));
        },
        std::move(failure));
}

// Wraps a completion that wants all entries of a reply at once, with no paging information. Either
// key may be null: followers are read with a null list key and the entry key "user", the answers
// feed with the list key "feed_items" and a null entry key.
template <class Record>
Task list(Row row, const char* key, const char* entryKey, MNSocialService::ListCompletion<Record> completion,
          Failure failure) {
    // Both keys are kept as bare pointers until the reply comes, so they have to be literals here
    // as well.
    return send(
        std::move(row),
        [key, entryKey, completion = std::move(completion)](const json& reply) {
            if (completion) completion(mnsocial::listOf<Record>(reply, key, entryKey));
        },
        std::move(failure));
}

// Like list, but the completion gets a page object instead of a bare list, for requests that are
// continued with a date. The optional keep function is handed on to pageOf; the two feeds supply
// one, while posts, answers, comments and conversations use the null default.
template <class Record>
Task page(Row row, const char* listKey, const char* entryKey, MNSocialService::PageCompletion<Record> completion,
          Failure failure, mnsocial::Keep<Record> keep = nullptr) {
    // keep is captured by value next to the two key pointers. The functions passed for it are free
    // functions named by address, so nothing has to be kept alive for them.
    return send(
        std::move(row),
        [listKey, entryKey, keep, completion = std::move(completion)](const json& reply) {
            if (completion) completion(mnsocial::pageOf<Record>(reply, listKey, entryKey, keep));
        },
        std::move(failure));
}

// Reduces a number in the reply to a yes or no: 0 gives false, and any other value, 1 or 2 alike,
// gives true. A caller that must tell several non-zero states apart needs raw instead.
Task flag(Row row, const char* key, MNSocialService::FlagCompletion completion, Failure failure) {
    return send(
        std::move(row),
        [key, completion = std::move(completion)](const json& reply) {
            if (completion) completion(mncommunity::integer(mnjson::member(reply, key)) != 0);
        },
        std::move(failure));
}

// For operations where success is the whole answer, such as deletions and invitations. The reply's
// body is dropped without being looked at, so nothing the service says in it can reach the caller.
Task nothing(Row row, MNSocialService::DoneCompletion completion, Failure failure) {
    return send(
        std::move(row),
        [completion = std::move(completion)](const json&) {
            if (completion) completion();
        },
        std::move(failure));
}

// "?max_date=<date>&filter=1", or "?filter=1" without a date.
void datePaging(Row& row, const MNSocialService::Text& maxDate) {
    // The caller's format must end at the path, since both branches open the query with a question
    // mark. For "api/v2/groups/%@/posts.json" and a date, the format gains one placeholder and the
    // values become group ID, then date.
    if (!maxDate) {
        row.format += "?filter=1";
        return;
    }
    // The date is the last placeholder in the format, so its value can simply go to the end of the
    // list. An empty but present text still counts as a date and takes this branch.
    row.format += "?max_date=%@&filter=1";
    row.values.push_back(value(*maxDate));
}

// "?filter=1&max_content_type=8", then "&max_date=<date>" with a date.
void feedPaging(Row& row, const MNSocialService::Text& maxDate) {
    // Same precondition as datePaging: no query in the format so far. Here the integer placeholder
    // comes before the date, so 8 has to be pushed before the date is.
    row.format += "?filter=1&max_content_type=%d";
    row.values.push_back(number(8));
    if (!maxDate) return;
    row.format += "&max_date=%@";
    row.values.push_back(value(*maxDate));
}

// Adds the media item's two fields; an item that cannot be sent is an error, so that a post
// never goes out without the photo its writer attached.
std::optional<foundation::Error> addMediaItem(MNParameters& fields, const MNSocialService::MediaItem& mediaItem) {
    // Having no picture is the normal case and not an error: the fields stay as they are and the
    // request goes ahead as text only.
    if (!mediaItem) return std::nullopt;
    const json& name = mnjson::member(*mediaItem, "name");
    // Only the presence of a whole number is tested afterwards, not its magnitude, so a size of 0
    // passes. Both checks are finished before the first field is added; on an error the fields are
    // exactly as the caller left them.
    const auto size = mnjson::wholeNumber(mnjson::member(*mediaItem, "file_size"));
    if (!name.is_string() || !size)
        return foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL,
                                                  "The attached picture has no name or size.");
    // Only the name and the size travel with this request; the picture's own data is not among the
    // fields. The size is sent as decimal text, so 2048 becomes "2048".
    fields.emplace_back("media_item[name]", name);
    fields.emplace_back("media_item[file_size]", std::to_string(*size));
    return std::nullopt;
}

// A content row: the field with the text or an empty one, then the media item.
template <class Record>
Task withContent(Row row, const char* field, const MNSocialService::Text& content,
                 const MNSocialService::MediaItem& mediaItem, const char* key,
                 MNSocialService::RecordCompletion<Record> completion, Failure failure) {
    // The field is sent even when there is no text, so a missing text and an empty one produce the
    // same request. A picture without words therefore still arrives with its content field.
    row.fields.emplace_back(field, content.value_or(""));
    // An unusable item ends here: the error goes to refuse together with the failure handler, and
    // the row is never sent. Moving failure in this branch does not disturb the line below,
    // because the branch returns.
    if (auto error = addMediaItem(row.fields, mediaItem)) return MNSocialRequest::refuse(*error, std::move(failure));
    return record<Record>(std::move(row), key, std::move(completion), std::move(failure));
}

// Builds the row shared by the four vote operations. With kind "posts" and helpful true the path
// is "api/v2/posts/", the post's ID, then "/up_vote.json"; with helpful false the last part is
// "/down_vote.json".
Row votePath(const char* kind, const std::string& itemID, bool helpful) {
    // kind becomes part of the format itself, not a value, so a percent sign in it would be taken
    // for a placeholder. The callers pass plain literals such as "answers".
    return {Method::POST, std::string("api/v2/") + kind + "/%@/%@.json",
            {id(itemID), value(helpful ? "up_vote" : "down_vote")}};
}

// Row for reading the moderation status of one item. The four callers send it through flag, with
// the same kind words that votePath takes.
Row statusPath(const char* kind, const std::string& itemID) {
    return {Method::GET, std::string("api/v2/") + kind + "/%@/moderation_status.json", {id(itemID)}};
}

// Shared body of the four moderation reports, which differ only in the kind word of the path. The
// type goes out as decimal text without a range check, so passing a meaningful one is up to the
// caller.
Task reportModeration(const char* kind, const std::string& itemID, int type, const json& otherInfo,
                      MNSocialService::RawCompletion completion, Failure failure) {
    Row row{Method::POST, std::string("api/v2/") + kind + "/%@/moderation_reports.json", {id(itemID)}};
    row.fields.emplace_back("moderation_report[moderation_type]", std::to_string(type));
    // The order of the tests matters: the lookup with square brackets on a constant object is
    // valid only for a key that exists, so contains has to be asked first. Information that is not
    // an object, has no reason, or has a null reason leads to a report without the reason field
    // rather than to an error.
    if (otherInfo.is_object() && otherInfo.contains("reason") && !otherInfo["reason"].is_null())
        row.fields.emplace_back("moderation_report[reason]", otherInfo["reason"]);
    return raw(std::move(row), std::move(completion), std::move(failure));
}

// Shared body of the four abuse reports. It resembles reportModeration but uses its own path and
// field names, and its optional text comes as a plain message instead of inside a JSON object.
Task reportAbuse(const char* kind, const std::string& itemID, int type, const MNSocialService::Text& message,
                 MNSocialService::RawCompletion completion, Failure failure) {
    Row row{Method::POST, std::string("api/v2/") + kind + "/%@/abuse_reports.json", {id(itemID)}};
    row.fields.emplace_back("abuse_report[abuse_type]", std::to_string(type));
    // A missing message leaves the field out, while a present but empty one is sent as an empty
    // field. This differs from withContent, where both cases send the field.
    if (message) row.fields.emplace_back("abuse_report[message]", *message);
    return raw(std::move(row), std::move(completion), std::move(failure));
}

// Replaces a null by an empty text so that the field is still sent with a defined value;
// everything else, an empty array included, passes through unchanged.
json emailsValue(const json& emails) { return emails.is_null() ? json("") : emails; }

} // namespace

// ---- Groups ---------------------------------------------------------------------------------

Task MNSocialService::fetchGroupsWithCategoryID(const std::string& categoryID,
                                                ListCompletion<MNSymptomGroup> completion, Failure failure) {
    // The null list key goes with the entry key "group", the same pattern the follower lists use
    // for "user". The number fills the %d in the query, so it must stay second, after the category
    // ID.
    return list<MNSymptomGroup>({Method::GET, "api/v2/group_categories/%@/groups.json?max_post_types_group=%d",
                                 {id(categoryID), number(1)}},
                                nullptr, "group", std::move(completion), std::move(failure));
}

// Shared body of joining, leaving, blocking and unblocking a group. The format has to hold exactly
// one %@, for the group ID. Apart from calling the completion, a success is announced through the
// notification centre, so parts of the program that did not start the request can follow the
// change.
Task MNSocialService::membership(const char* format, const char* notification, const std::string& groupID,
                                 RecordCompletion<MNSymptomGroup> completion, Failure failure) {
    // The lambda keeps a bare this, used as the sender of the notification, so the service has to
    // be alive when the reply arrives. The notification name is likewise held as a pointer only.
    return send(
        {Method::POST, format, {id(groupID)}},
        [this, notification, completion = std::move(completion)](const json& reply) {
            // object refers to data owned elsewhere, not to a copy, and is meant for use inside
            // this lambda. The notification carries this JSON under "symptomGroup", while the
            // completion gets the model built from it.
            const json& object = mnjson::member(reply, "group");
            const MNSymptomGroup group = MNSymptomGroup::initWithDictionary(object);
            foundation::NotificationCenter::defaultCenter().post(notification, {{"symptomGroup", object}}, this);
            // The notification has already been posted at this point, so observers hear of the
            // change before the caller does. They also hear of it when the caller gave no
            // completion, which is why the test covers only this call and not the whole lambda.
            if (completion) completion(group);
        },
        std::move(failure));
}

Task MNSocialService::followGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion,
                                        Failure failure) {
    return membership("api/v2/groups/%@/join.json", MNServiceManagerDidJoinSymptomGroupNotification, groupID,
                      std::move(completion), std::move(failure));
}

Task MNSocialService::unfollowGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion,
                                          Failure failure) {
    return membership("api/v2/groups/%@/leave.json", MNServiceManagerDidLeaveSymptomGroupNotification, groupID,
                      std::move(completion), std::move(failure));
}

// Blocking has a notification of its own. An observer that listens only for the leave notification
// is not told by this request, even if the screen should treat both alike.
Task MNSocialService::blockGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion,
                                       Failure failure) {
    return membership("api/v2/groups/%@/block.json", MNServiceManagerDidBlockGroupNotification, groupID,
                      std::move(completion), std::move(failure));
}

Task MNSocialService::unblockGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion,
                                         Failure failure) {
    return membership("api/v2/groups/%@/unblock.json", MNServiceManagerDidUnblockGroupNotification, groupID,
                      std::move(completion), std::move(failure));
}

Task MNSocialService::applyModeratorForGroupWithID(const std::string& groupID, RawCompletion completion,
                                                   Failure failure) {
    return raw({Method::POST, "api/v2/groups/%@/moderator_application.json", {id(groupID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::getRelatedPostsWithText(const std::string& text, const std::string& groupID, bool allGroups,
                                              int page, RawCompletion completion, Failure failure) {
    // Five placeholders and five values, to be kept in step: group, search text, page, then the
    // two type limits. Page 2 gives a query that ends in
    // "&page=2&max_answer_type=1&max_post_type=3". The page number is passed on as it comes,
    // without a range check.
    Row row{Method::GET, "api/v2/groups/%@/posts/related.json?query=%@&page=%d&max_answer_type=%d&max_post_type=%d",
            {id(groupID), value(text), number(page), number(1), number(3)}};
    // Appended as fixed text with no placeholder, so the list of values above stays valid. Without
    // the flag the parameter is left out instead of being sent as 0.
    if (allGroups) row.format += "&all_groups=1";
    return raw(std::move(row), std::move(completion), std::move(failure));
}

// The shorter overload is the same search with the all-groups switch off. The two are told apart
// by the number of arguments, five of them besides the one flag.
Task MNSocialService::getRelatedPostsWithText(const std::string& text, const std::string& groupID, int page,
                                              RawCompletion completion, Failure failure) {
    return getRelatedPostsWithText(text, groupID, false, page, std::move(completion), std::move(failure));
}

// ---- Posts ----------------------------------------------------------------------------------

Task MNSocialService::fetchPostsForGroupID(const std::string& groupID, const Text& maxDate,
                                           PageCompletion<MNPost> completion, Failure failure) {
    // The row is a named variable here because datePaging has to extend it before it is moved into
    // page. A null date asks for the start of the list; the caller passes a date to continue from
    // there.
    Row row{Method::GET, "api/v2/groups/%@/posts.json", {id(groupID)}};
    datePaging(row, maxDate);
    return page<MNPost>(std::move(row), "posts", "post", std::move(completion), std::move(failure));
}

Task MNSocialService::getPostWithID(const std::string& postID, RecordCompletion<MNPost> completion, Failure failure) {
    return record<MNPost>({Method::GET, "api/v2/posts/%@.json", {id(postID)}}, "post", std::move(completion),
                          std::move(failure));
}

Task MNSocialService::addPostForGroupID(const std::string& groupID, const Text& title, int type,
                                        const MediaItem& mediaItem, RecordCompletion<MNPost> completion,
                                        Failure failure) {
    Row row{Method::POST, "api/v2/groups/%@/posts.json", {id(groupID)}};
    // Title and type are added before the media item, and the title is sent as an empty text if
    // there is none. The body is written out instead of using withContent because of the
    // additional type field.
    row.fields.emplace_back("post[title]", title.value_or(""));
    row.fields.emplace_back("post[post_type]", std::to_string(type));
    // Has to stand before the request is sent: a post with a broken attachment is turned down as a
    // whole, not published without it.
    if (auto error = addMediaItem(row.fields, mediaItem)) return MNSocialRequest::refuse(*error, std::move(failure));
    return record<MNPost>(std::move(row), "post", std::move(completion), std::move(failure));
}

Task MNSocialService::editPostsWithID(const std::string& postID, const std::string& groupID, const Text& content,
                                      RecordCompletion<MNPost> completion, Failure failure) {
    // The path names the group first and the post second, the reverse of the parameter order. Both
    // are strings, so a swap would compile and address the wrong objects. The empty media item
    // means that an edit sends the title alone and no picture fields.
    return withContent<MNPost>({Method::PUT, "api/v2/groups/%@/posts/%@.json", {id(groupID), id(postID)}},
                               "post[title]", content, std::nullopt, "post", std::move(completion),
                               std::move(failure));
}

Task MNSocialService::deletePostWithID(const std::string& postID, DoneCompletion completion, Failure failure) {
    return nothing({Method::DELETE, "api/v2/posts/%@.json", {id(postID)}}, std::move(completion), std::move(failure));
}

// The completion gets true for a non-zero "follow_status" and false for zero; the number itself is
// not passed on.
Task MNSocialService::getFollowStatusForPostWithID(const std::string& postID, FlagCompletion completion,
                                                   Failure failure) {
    return flag({Method::GET, "api/v2/posts/%@/follow_status.json", {id(postID)}}, "follow_status",
                std::move(completion), std::move(failure));
}

Task MNSocialService::followPostWithID(const std::string& postID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/posts/%@/follow_post.json", {id(postID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::unfollowPostWithID(const std::string& postID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/posts/%@/unfollow_post.json", {id(postID)}}, std::move(completion),
               std::move(failure));
}

// The path ends in "follow.json", whereas followPostWithID uses "follow_post.json". They are two
// separate requests for the same post, one about its chats and one about the post, so the paths
// must not be merged.
Task MNSocialService::followChatsOfPostWithID(const std::string& postID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/posts/%@/follow.json", {id(postID)}}, std::move(completion), std::move(failure));
}

// The completion receives the post read from the reply to this request, so a caller can replace
// its own object without fetching it again. The opposite operation is a request of its own and not
// a parameter.
Task MNSocialService::markAsAnsweredPostID(const std::string& postID, RecordCompletion<MNPost> completion,
                                           Failure failure) {
    return record<MNPost>({Method::POST, "api/v2/posts/%@/mark_answered.json", {id(postID)}}, "post",
                          std::move(completion), std::move(failure));
}

Task MNSocialService::markAsUnansweredPostID(const std::string& postID, RecordCompletion<MNPost> completion,
                                             Failure failure) {
    return record<MNPost>({Method::POST, "api/v2/posts/%@/mark_unanswered.json", {id(postID)}}, "post",
                          std::move(completion), std::move(failure));
}

Task MNSocialService::joinPostWithID(const std::string& postID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/posts/%@/join.json", {id(postID)}}, std::move(completion), std::move(failure));
}

Task MNSocialService::leavePostWithID(const std::string& postID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/posts/%@/leave.json", {id(postID)}}, std::move(completion), std::move(failure));
}

Task MNSocialService::fetchedBlockedUsersForPostWithID(const std::string& postID, RawCompletion completion,
                                                       Failure failure) {
    return raw({Method::GET, "api/v2/posts/%@/blocked_users.json", {id(postID)}}, std::move(completion),
               std::move(failure));
}

// The last segment is a fixed word standing where getPostWithID puts a post's ID. There is nothing
// to fill in, hence the empty list of values.
Task MNSocialService::getCommunityGuidelines(RawCompletion completion, Failure failure) {
    return raw({Method::GET, "api/v2/posts/community_guidelines.json", {}}, std::move(completion), std::move(failure));
}

// ---- Answers --------------------------------------------------------------------------------

Task MNSocialService::fetchAnswersForPostID(const std::string& postID, const Text& maxDate,
                                            std::int64_t maxHelpfulVotesCount, PageCompletion<MNAnswer> completion,
                                            Failure failure) {
    // The query is built here instead of by datePaging because answers are continued with two
    // bounds, a date and a number of helpful votes.
    Row row{Method::GET, "api/v2/posts/%@/answers.json", {id(postID)}};
    // Date and vote count travel together or not at all. With date D and count 12 the query is
    // "?max_date=D&filter=1&max_helpful_votes_count=12"; without a date the count is ignored,
    // whatever the caller passed.
    if (maxDate) {
        row.format += "?max_date=%@&filter=1&max_helpful_votes_count=%ld";
        row.values.push_back(value(*maxDate));
        // Pushed after the date, as its placeholder is the last one. The count is a 64-bit
        // integer, which is why the format has %ld where the small constants elsewhere have %d.
        row.values.push_back(number(maxHelpfulVotesCount));
    } else {
        row.format += "?filter=1";
    }
    return page<MNAnswer>(std::move(row), "answers", "answer", std::move(completion), std::move(failure));
}

Task MNSocialService::getAnswerWithID(const std::string& answerID, RecordCompletion<MNAnswer> completion,
                                      Failure failure) {
    // The query limits the answer type to 1, the same limit that the search for related posts
    // sends.
    return record<MNAnswer>({Method::GET, "api/v2/answers/%@.json?max_answer_type=%d", {id(answerID), number(1)}},
                            "answer", std::move(completion), std::move(failure));
}

Task MNSocialService::addAnswerForPostWithID(const std::string& postID, const Text& content, const MediaItem& mediaItem,
                                             RecordCompletion<MNAnswer> completion, Failure failure) {
    // The text goes into "answer[content]" and the reply is read under "answer". If the media item
    // is unusable, the failure handler is used and nothing is sent.
    return withContent<MNAnswer>({Method::POST, "api/v2/posts/%@/answers.json", {id(postID)}}, "answer[content]",
                                 content, mediaItem, "answer", std::move(completion), std::move(failure));
}

Task MNSocialService::editAnswerWithID(const std::string& answerID, const std::string& postID, const Text& content,
                                       RecordCompletion<MNAnswer> completion, Failure failure) {
    // The post is the outer path segment and the answer the inner one, although the answer comes
    // first among the parameters. The picture cannot be changed this way, since no media item is
    // passed.
    return withContent<MNAnswer>({Method::PUT, "api/v2/posts/%@/answers/%@.json", {id(postID), id(answerID)}},
                                 "answer[content]", content, std::nullopt, "answer", std::move(completion),
                                 std::move(failure));
}

// The answer's own ID is enough to delete it, while editing needs the post's ID as well. The
// completion only learns that the request succeeded.
Task MNSocialService::deleteAnswerWithID(const std::string& answerID, DoneCompletion completion, Failure failure) {
    return nothing({Method::DELETE, "api/v2/answers/%@.json", {id(answerID)}}, std::move(completion),
                   std::move(failure));
}

Task MNSocialService::followChatsOfAnswerWithID(const std::string& answerID, RawCompletion completion,
                                                Failure failure) {
    return raw({Method::POST, "api/v2/answers/%@/follow.json", {id(answerID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::markAsAnsweredAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion,
                                             Failure failure) {
    return record<MNAnswer>({Method::POST, "api/v2/answers/%@/mark_answered.json", {id(answerID)}}, "answer",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::markAsUnansweredAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion,
                                               Failure failure) {
    return record<MNAnswer>({Method::POST, "api/v2/answers/%@/mark_unanswered.json", {id(answerID)}}, "answer",
                            std::move(completion), std::move(failure));
}

// Choosing and withdrawing a best answer are two POST requests with paths of their own. Each is
// given the ID of the answer concerned and reads an answer from the reply; other answers of the
// same post that a caller holds are not refreshed by it.
Task MNSocialService::chooseAsBestAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion,
                                           Failure failure) {
    return record<MNAnswer>({Method::POST, "api/v2/answers/%@/choose_as_best_answer.json", {id(answerID)}}, "answer",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::removeAsBestAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion,
                                           Failure failure) {
    return record<MNAnswer>({Method::POST, "api/v2/answers/%@/remove_as_best_answer.json", {id(answerID)}}, "answer",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::fetchedBlockedUsersForAnswerWithID(const std::string& answerID, RawCompletion completion,
                                                         Failure failure) {
    return raw({Method::GET, "api/v2/answers/%@/blocked_users.json", {id(answerID)}}, std::move(completion),
               std::move(failure));
}

// The counterpart of the blocked list above with the same kind of raw reply. Answers and comments
// have both lists here, whereas posts have just the blocked one.
Task MNSocialService::fetchedAllowedUsersForAnswerWithID(const std::string& answerID, RawCompletion completion,
                                                         Failure failure) {
    return raw({Method::GET, "api/v2/answers/%@/allowed_users.json", {id(answerID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::joinAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/answers/%@/join.json", {id(answerID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::leaveAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/answers/%@/leave.json", {id(answerID)}}, std::move(completion),
               std::move(failure));
}

// ---- Comments -------------------------------------------------------------------------------

Task MNSocialService::fetchCommentsForPostWithID(const std::string& postID, const Text& maxDate,
                                                 PageCompletion<MNComment> completion, Failure failure) {
    // Pages work as they do for posts: datePaging completes the query first, then the row is moved
    // away and must not be used again.
    Row row{Method::GET, "api/v2/posts/%@/comments.json", {id(postID)}};
    datePaging(row, maxDate);
    return page<MNComment>(std::move(row), "comments", "comment", std::move(completion), std::move(failure));
}

Task MNSocialService::getCommentWithID(const std::string& commentID, RecordCompletion<MNComment> completion,
                                       Failure failure) {
    return record<MNComment>({Method::GET, "api/v2/comments/%@.json", {id(commentID)}}, "comment",
                             std::move(completion), std::move(failure));
}

Task MNSocialService::addCommentForPostWithID(const std::string& postID, const Text& content,
                                              const MediaItem& mediaItem, RecordCompletion<MNComment> completion,
                                              Failure failure) {
    // Same route as a new answer, with the comment's own field and key names. The field prefix and
    // the reply key are separate arguments, so a change of one does not carry over to the other.
    return withContent<MNComment>({Method::POST, "api/v2/posts/%@/comments.json", {id(postID)}}, "comment[content]",
                                  content, mediaItem, "comment", std::move(completion), std::move(failure));
}

Task MNSocialService::editCommentWithID(const std::string& commentID, const std::string& postID, const Text& content,
                                        RecordCompletion<MNComment> completion, Failure failure) {
    // Path order is post, then comment, again the reverse of the parameters. An absent text is
    // sent as an empty one, so a caller that wants the old text kept has to pass it.
    return withContent<MNComment>({Method::PUT, "api/v2/posts/%@/comments/%@.json", {id(postID), id(commentID)}},
                                  "comment[content]", content, std::nullopt, "comment", std::move(completion),
                                  std::move(failure));
}

Task MNSocialService::deleteCommentWithID(const std::string& commentID, DoneCompletion completion, Failure failure) {
    return nothing({Method::DELETE, "api/v2/comments/%@.json", {id(commentID)}}, std::move(completion),
                   std::move(failure));
}

Task MNSocialService::followChatsOfCommentWithID(const std::string& commentID, RawCompletion completion,
                                                 Failure failure) {
    return raw({Method::POST, "api/v2/comments/%@/follow.json", {id(commentID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::markAsAnsweredCommentID(const std::string& commentID, RecordCompletion<MNComment> completion,
                                              Failure failure) {
    return record<MNComment>({Method::POST, "api/v2/comments/%@/mark_answered.json", {id(commentID)}}, "comment",
                             std::move(completion), std::move(failure));
}

Task MNSocialService::markAsUnansweredCommentID(const std::string& commentID, RecordCompletion<MNComment> completion,
                                                Failure failure) {
    return record<MNComment>({Method::POST, "api/v2/comments/%@/mark_unanswered.json", {id(commentID)}}, "comment",
                             std::move(completion), std::move(failure));
}

Task MNSocialService::fetchedBlockedUsersForCommentWithID(const std::string& commentID, RawCompletion completion,
                                                          Failure failure) {
    return raw({Method::GET, "api/v2/comments/%@/blocked_users.json", {id(commentID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::fetchedAllowedUsersForCommentWithID(const std::string& commentID, RawCompletion completion,
                                                          Failure failure) {
    return raw({Method::GET, "api/v2/comments/%@/allowed_users.json", {id(commentID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::joinCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/comments/%@/join.json", {id(commentID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::leaveCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure) {
    return raw({Method::POST, "api/v2/comments/%@/leave.json", {id(commentID)}}, std::move(completion),
               std::move(failure));
}

// ---- Conversations --------------------------------------------------------------------------

Task MNSocialService::fetchConversationsForPostID(const std::string& postID, ListCompletion<MNConversation> completion,
                                                  Failure failure) {
    // The conversations of a post, answer or comment come as a plain list: there is no date
    // parameter and the completion gets no paging information. The filter is therefore written
    // straight into the path's query.
    return list<MNConversation>({Method::GET, "api/v2/posts/%@/conversations.json?filter=1", {id(postID)}},
                                "conversations", "conversation", std::move(completion), std::move(failure));
}

Task MNSocialService::fetchConversationsForAnswerID(const std::string& answerID,
                                                    ListCompletion<MNConversation> completion, Failure failure) {
    return list<MNConversation>({Method::GET, "api/v2/answers/%@/conversations.json?filter=1", {id(answerID)}},
                                "conversations", "conversation", std::move(completion), std::move(failure));
}

Task MNSocialService::fetchConversationsForCommentID(const std::string& commentID,
                                                     ListCompletion<MNConversation> completion, Failure failure) {
    return list<MNConversation>({Method::GET, "api/v2/comments/%@/conversations.json?filter=1", {id(commentID)}},
                                "conversations", "conversation", std::move(completion), std::move(failure));
}

Task MNSocialService::fetchConversationsForUserID(const std::string& userID, const Text& maxDate,
                                                  PageCompletion<MNConversation> completion, Failure failure) {
    // The conversations of a user are paged, unlike those of a single item. The format must not
    // contain "?filter=1" itself, because datePaging adds it and would otherwise open a second
    // query.
    Row row{Method::GET, "api/v2/users/%@/conversations.json", {id(userID)}};
    datePaging(row, maxDate);
    return page<MNConversation>(std::move(row), "conversations", "conversation", std::move(completion),
                                std::move(failure));
}

Task MNSocialService::getConversationWithID(const std::string& conversationID,
                                            RecordCompletion<MNConversation> completion, Failure failure) {
    return record<MNConversation>({Method::GET, "api/v2/conversations/%@.json", {id(conversationID)}}, "conversation",
                                  std::move(completion), std::move(failure));
}

Task MNSocialService::addConversationForPostID(const std::string& postID, const Text& content,
                                               const MediaItem& mediaItem, RecordCompletion<MNConversation> completion,
                                               Failure failure) {
    // New conversations differ only by their parent: post, answer and comment each have a path of
    // their own, while the field, the media item and the reply key are the same. A change to the
    // field name has to be made in all three and in the three edits.
    return withContent<MNConversation>({Method::POST, "api/v2/posts/%@/conversations.json", {id(postID)}},
                                       "conversation[content]", content, mediaItem, "conversation",
                                       std::move(completion), std::move(failure));
}

Task MNSocialService::addConversationForAnswerID(const std::string& answerID, const Text& content,
                                                 const MediaItem& mediaItem,
                                                 RecordCompletion<MNConversation> completion, Failure failure) {
    return withContent<MNConversation>({Method::POST, "api/v2/answers/%@/conversations.json", {id(answerID)}},
                                       "conversation[content]", content, mediaItem, "conversation",
                                       std::move(completion), std::move(failure));
}

Task MNSocialService::addConversationForCommentID(const std::string& commentID, const Text& content,
                                                  const MediaItem& mediaItem,
                                                  RecordCompletion<MNConversation> completion, Failure failure) {
    return withContent<MNConversation>({Method::POST, "api/v2/comments/%@/conversations.json", {id(commentID)}},
                                       "conversation[content]", content, mediaItem, "conversation",
                                       std::move(completion), std::move(failure));
}

Task MNSocialService::editConversationWithIDForPostID(const std::string& conversationID, const std::string& postID,
                                                      const Text& content, RecordCompletion<MNConversation> completion,
                                                      Failure failure) {
    // Editing needs the same parent as adding, so there is one method per kind of parent. The
    // parent's ID fills the first placeholder and the conversation's ID the second, although the
    // parameters come the other way round.
    return withContent<MNConversation>(
        {Method::PUT, "api/v2/posts/%@/conversations/%@.json", {id(postID), id(conversationID)}},
        "conversation[content]", content, std::nullopt, "conversation", std::move(completion), std::move(failure));
}

Task MNSocialService::editConversationWithIDForAnswerID(const std::string& conversationID, const std::string& answerID,
                                                        const Text& content,
                                                        RecordCompletion<MNConversation> completion, Failure failure) {
    return withContent<MNConversation>(
        {Method::PUT, "api/v2/answers/%@/conversations/%@.json", {id(answerID), id(conversationID)}},
        "conversation[content]", content, std::nullopt, "conversation", std::move(completion), std::move(failure));
}

Task MNSocialService::editConversationWithIDForCommentID(const std::string& conversationID,
                                                         const std::string& commentID, const Text& content,
                                                         RecordCompletion<MNConversation> completion,
                                                         Failure failure) {
    return withContent<MNConversation>(
        {Method::PUT, "api/v2/comments/%@/conversations/%@.json", {id(commentID), id(conversationID)}},
        "conversation[content]", content, std::nullopt, "conversation", std::move(completion), std::move(failure));
}

// Deleting addresses the conversation directly, so a single method serves conversations under
// posts, answers and comments alike.
Task MNSocialService::deleteConversationWithID(const std::string& conversationID, DoneCompletion completion,
                                               Failure failure) {
    return nothing({Method::DELETE, "api/v2/conversations/%@.json", {id(conversationID)}}, std::move(completion),
                   std::move(failure));
}

// ---- Votes, moderation and reports ----------------------------------------------------------

Task MNSocialService::addVoteForPostWithID(const std::string& postID, bool hepful, RawCompletion completion,
                                           Failure failure) {
    // The flag chooses only the last path segment, up or down; the vote has no form fields. The
    // reply is passed on raw, so the caller has to take any new vote count from it itself.
    return raw(votePath("posts", postID, hepful), std::move(completion), std::move(failure));
}

Task MNSocialService::addVoteForAnswerWithID(const std::string& answerID, bool hepful, RawCompletion completion,
                                             Failure failure) {
    return raw(votePath("answers", answerID, hepful), std::move(completion), std::move(failure));
}

Task MNSocialService::addVoteForCommentWithID(const std::string& commentID, bool hepful, RawCompletion completion,
                                              Failure failure) {
    return raw(votePath("comments", commentID, hepful), std::move(completion), std::move(failure));
}

Task MNSocialService::addVoteForConversationWithID(const std::string& conversationID, bool hepful,
                                                   RawCompletion completion, Failure failure) {
    return raw(votePath("conversations", conversationID, hepful), std::move(completion), std::move(failure));
}

Task MNSocialService::getModerationStatusForPostWithID(const std::string& postID, FlagCompletion completion,
                                                       Failure failure) {
    // flag turns the status into a plain yes or no: 0 becomes false and each other number true.
    // The same holds for answers, comments and conversations below.
    return flag(statusPath("posts", postID), "moderation_status", std::move(completion), std::move(failure));
}

Task MNSocialService::getModerationStatusForAnswerWithID(const std::string& answerID, FlagCompletion completion,
                                                         Failure failure) {
    return flag(statusPath("answers", answerID), "moderation_status", std::move(completion), std::move(failure));
}

Task MNSocialService::getModerationStatusForCommentWithID(const std::string& commentID, FlagCompletion completion,
                                                          Failure failure) {
    return flag(statusPath("comments", commentID), "moderation_status", std::move(completion), std::move(failure));
}

Task MNSocialService::getModerationStatusForConversationWithID(const std::string& conversationID,
                                                               FlagCompletion completion, Failure failure) {
    return flag(statusPath("conversations", conversationID), "moderation_status", std::move(completion),
                std::move(failure));
}

Task MNSocialService::reportModerationForPostWithID(const std::string& postID, int moderationType,
                                                    const json& otherInfo, RawCompletion completion, Failure failure) {
    // The other information is read for its "reason" entry alone; further entries in the object
    // are not sent. Passing null is fine and gives a report with just the type.
    return reportModeration("posts", postID, moderationType, otherInfo, std::move(completion), std::move(failure));
}

Task MNSocialService::reportModerationForAnswerWithID(const std::string& answerID, int moderationType,
                                                      const json& otherInfo, RawCompletion completion,
                                                      Failure failure) {
    return reportModeration("answers", answerID, moderationType, otherInfo, std::move(completion),
                            std::move(failure));
}

Task MNSocialService::reportModerationForCommentWithID(const std::string& commentID, int moderationType,
                                                       const json& otherInfo, RawCompletion completion,
                                                       Failure failure) {
    return reportModeration("comments", commentID, moderationType, otherInfo, std::move(completion),
                            std::move(failure));
}

Task MNSocialService::reportModerationForConversationWithID(const std::string& conversationID, int moderationType,
                                                            const json& otherInfo, RawCompletion completion,
                                                            Failure failure) {
    return reportModeration("conversations", conversationID, moderationType, otherInfo, std::move(completion),
                            std::move(failure));
}

Task MNSocialService::reportAbuseForPostWithID(const std::string& postID, int abuseType, const Text& message,
                                               RawCompletion completion, Failure failure) {
    // The message is optional: with type 2 and no message the form consists of
    // "abuse_report[abuse_type]" with the value "2" and nothing else.
    return reportAbuse("posts", postID, abuseType, message, std::move(completion), std::move(failure));
}

Task MNSocialService::reportAbuseForAnswerWithID(const std::string& answerID, int abuseType, const Text& message,
                                                 RawCompletion completion, Failure failure) {
    return reportAbuse("answers", answerID, abuseType, message, std::move(completion), std::move(failure));
}

Task MNSocialService::reportAbuseForCommentWithID(const std::string& commentID, int abuseType, const Text& message,
                                                  RawCompletion completion, Failure failure) {
    return reportAbuse("comments", commentID, abuseType, message, std::move(completion), std::move(failure));
}

Task MNSocialService::reportAbuseForConversationWithID(const std::string& conversationID, int abuseType,
                                                       const Text& message, RawCompletion completion,
                                                       Failure failure) {
    return reportAbuse("conversations", conversationID, abuseType, message, std::move(completion),
                       std::move(failure));
}

// ---- Suggestions ----------------------------------------------------------------------------

Task MNSocialService::fetchSuggestionsWithMaxDate(const foundation::OptionalDate& maxDate,
                                                  PageCompletion<MNAnswer> completion, Failure failure) {
    // Here the date comes as a date object and not as ready text, and the query has no filter
    // parameter, so datePaging does not fit. Without a date the path is sent with no query.
    Row row{Method::GET, "api/v2/suggestions.json", {}};
    if (maxDate) {
        row.format += "?max_date=%@";
        // The date has to be turned into ISO 8601 text first, since a path value takes text.
        row.values.push_back(value(ISO8601StringFromDate(maxDate)));
    }
    // Goes to send directly because the page has to be put together by hand. The size test counts
    // the entries of the reply, not the models made from them: 30 entries give true, 29 give
    // false, and a reply that is not an array gives false as well.
    return send(
        std::move(row),
        [completion = std::move(completion)](const json& reply) {
            MNSocialPage<MNAnswer> page;
            // Set by hand because pageOf, which is given the list key on the other paged requests,
            // is not involved here.
            page.listKey = "answers";
            // The null key matches the size test below, which treats the reply itself as the array
            // of entries, each read with the key "answer".
            page.items = mnsocial::listOf<MNAnswer>(reply, nullptr, "answer");
            // The service sends no "next": a full page means there may be more.
            page.shouldLoadMore = reply.is_array() && reply.size() > 29;
            if (completion) completion(page);
        },
        std::move(failure));
}

Task MNSocialService::addSuggestion(const Text& suggestion, RecordCompletion<MNAnswer> completion, Failure failure) {
    // A suggestion is handled as an answer in both directions: the text goes out in
    // "answer[content]" and the reply is read under "answer". No picture can be attached.
    return withContent<MNAnswer>({Method::POST, "api/v2/suggestions.json", {}}, "answer[content]", suggestion,
                                 std::nullopt, "answer", std::move(completion), std::move(failure));
}

// ---- Feeds and notifications ----------------------------------------------------------------

Task MNSocialService::fetchFollowingFeedWithMaxDate(const Text& maxDate, PageCompletion<MNFeed> completion,
                                                    Failure failure) {
    // The feed and user paths start at "users/" without the "api/v2/" prefix that the content
    // requests have. Adding it for the sake of uniformity would change the address that is called.
    Row row{Method::GET, "users/my_feed.json", {}};
    feedPaging(row, maxDate);
    // The entry key is null, unlike in the content pages, where each entry is read with a key such
    // as "post". followingFeedKeeps is the filter that decides which feed entries stay in the
    // page.
    return page<MNFeed>(std::move(row), "feed_items", nullptr, std::move(completion), std::move(failure),
                        &mnsocial::followingFeedKeeps);
}

Task MNSocialService::fetchChatsFeedWithMaxDate(const Text& maxDate, PageCompletion<MNFeed> completion,
                                                Failure failure) {
    Row row{Method::GET, "users/chat_feed.json", {}};
    feedPaging(row, maxDate);
    // Differs from the following feed in its path and in its filter. Exchanging the two filters
    // would compile, since both fit the same parameter, but would apply the wrong selection.
    return page<MNFeed>(std::move(row), "feed_items", nullptr, std::move(completion), std::move(failure), &mnsocial::chatsFeedKeeps);
}

Task MNSocialService::unsubscribeFromChatsFeedWithEntry(const MNFeed& entry, DoneCompletion completion,
                                                        Failure failure) {
    // The entry is named by two query parameters, its content type and its ID, in that order;
    // there is no form although the request changes something. Only the completion is kept for
    // later, not the entry, so the caller's object is not needed when the reply comes.
    return nothing({Method::DELETE, "users/remove_chat_feed.json?content_type=%d&content_id=%@",
                    {number(entry.contentType), value(entry.feedID())}},
                   std::move(completion), std::move(failure));
}

Task MNSocialService::getHelpfulPostsOnCompletion(std::function<void(const MNFeedGroups&)> completion,
                                                  Failure failure) {
    // The completion takes groups of feed entries, a kind none of the adapters produces, so the
    // conversion is written out here. The content type limit is the same 8 that feedPaging sends;
    // the two have to be changed together if the feeds are to stay alike.
    return send(
        {Method::GET, "users/helpful_feed.json?max_content_type=%d", {number(8)}},
        [completion = std::move(completion)](const json& reply) {
            if (completion) completion(mnsocial::feedGroupsOf(reply));
        },
        std::move(failure));
}

Task MNSocialService::fetchNotificationsOncompletion(RawCompletion completion, Failure failure) {
    return raw({Method::GET, "users/notifications.json", {}}, std::move(completion), std::move(failure));
}

// ---- Users ----------------------------------------------------------------------------------

Task MNSocialService::fetchUserProfileWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion,
                                             Failure failure) {
    return record<MNUserInfo>({Method::GET, "users/%@/profile.json", {id(userID)}}, "user", std::move(completion),
                              std::move(failure));
}

Task MNSocialService::fetchAnswersFeedForUserID(const std::string& userID, ListCompletion<MNFeed> completion,
                                                Failure failure) {
    // The query is what feedPaging gives without a date, but there is no way to pass one, and the
    // completion gets a plain list without a hint whether more entries exist. No keep filter is
    // applied either.
    return list<MNFeed>({Method::GET, "users/%@/all_answers.json?filter=1&max_content_type=%d", {id(userID), number(8)}},
                        "feed_items", nullptr, std::move(completion), std::move(failure));
}

Task MNSocialService::getFollowersForUserWithID(const std::string& userID, ListCompletion<MNUserInfo> completion,
                                                Failure failure) {
    // The list key is null and the entries are read with "user". Following, blocked users and both
    // friend searches use the same pair of keys.
    return list<MNUserInfo>({Method::GET, "users/%@/followers.json", {id(userID)}}, nullptr, "user",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::getFollowingForUserWithID(const std::string& userID, ListCompletion<MNUserInfo> completion,
                                                Failure failure) {
    return list<MNUserInfo>({Method::GET, "users/%@/following.json", {id(userID)}}, nullptr, "user",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::followUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion,
                                       Failure failure) {
    // Following a user returns the user from the reply, but unlike joining a group it posts no
    // notification. Whoever else shows this user has to be told by the caller. The same goes for
    // unfollowing, blocking and unblocking.
    return record<MNUserInfo>({Method::POST, "users/%@/follow.json", {id(userID)}}, "user", std::move(completion),
                              std::move(failure));
}

Task MNSocialService::unfollowUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion,
                                         Failure failure) {
    return record<MNUserInfo>({Method::POST, "users/%@/unfollow.json", {id(userID)}}, "user", std::move(completion),
                              std::move(failure));
}

Task MNSocialService::blockUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion,
                                      Failure failure) {
    return record<MNUserInfo>({Method::POST, "users/%@/block.json", {id(userID)}}, "user", std::move(completion),
                              std::move(failure));
}

Task MNSocialService::unblockUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion,
                                        Failure failure) {
    return record<MNUserInfo>({Method::POST, "users/%@/unblock.json", {id(userID)}}, "user", std::move(completion),
                              std::move(failure));
}

Task MNSocialService::getBlockedUsersOnCompletion(ListCompletion<MNUserInfo> completion, Failure failure) {
    // Takes no user ID and gives user models. The similarly named getBlockedUsersOfUserID below
    // asks for a given user's list at "blocked_user_ids.json" and passes the reply on raw, so the
    // two cannot stand in for each other.
    return list<MNUserInfo>({Method::GET, "users/blocked_users.json", {}}, nullptr, "user", std::move(completion),
                            std::move(failure));
}

Task MNSocialService::getBlockedUsersOfUserID(const std::string& userID, RawCompletion completion, Failure failure) {
    return raw({Method::GET, "users/%@/blocked_user_ids.json", {id(userID)}}, std::move(completion),
               std::move(failure));
}

Task MNSocialService::getRelationshipWithID(const std::string& userID, RawCompletion completion, Failure failure) {
    return raw({Method::GET, "users/%@/relationship.json", {id(userID)}}, std::move(completion), std::move(failure));
}

Task MNSocialService::searchFriendWithName(const std::string& name, ListCompletion<MNUserInfo> completion,
                                           Failure failure) {
    // The name is free text typed by someone and goes in through value, not by joining strings, so
    // a percent sign in it cannot be mistaken for a placeholder of the format.
    return list<MNUserInfo>({Method::GET, "users/search_friend.json?query=%@", {value(name)}}, nullptr, "user",
                            std::move(completion), std::move(failure));
}

Task MNSocialService::searchFriendsWithEmails(const json& emails, ListCompletion<MNUserInfo> completion,
                                              Failure failure) {
    // A search sent as a POST, so the addresses travel in a form field and not in the query of the
    // path. The empty braces are the path values; they have to be there so that the field list
    // lands in the fourth member of the row.
    return list<MNUserInfo>({Method::POST, "users/search_friends.json", {}, {{"query[emails]", emailsValue(emails)}}},
                            nullptr, "user", std::move(completion), std::move(failure));
}

Task MNSocialService::inviteFriendsWithEmails(const json& emails, DoneCompletion completion, Failure failure) {
    // Uses the same field name as the search above, "query[emails]", although this request sends
    // invitations. The reply is dropped, so the caller learns that the request succeeded but not
    // what became of the single addresses.
    return nothing({Method::POST, "users/invite_friends.json", {}, {{"query[emails]", emailsValue(emails)}}},
                   std::move(completion), std::move(failure));
}

// ---- Frequently asked questions -------------------------------------------------------------

Task MNSocialService::getFAQsForLanguage(const std::string& language,
                                         std::function<void(const std::vector<MNFaq>&)> completion, Failure failure) {
    // The reply's check needs the failure too: a copy, taken before the call gets its own.
    Failure replyFailure = failure;
    // The language fills the query's single placeholder. The lambda owns its own copy of the
    // failure handler while the original moves on to send, so errors of the request and errors
    // found in the reply end in the same handler.
    return send(
        {Method::GET, "api/v2/faqs.json?language=%@", {value(language)}},
        [completion = std::move(completion), failure = std::move(replyFailure)](const json& reply) {
            // A reply of the wrong shape counts as a failure even though the request itself
            // succeeded. The return ensures that the completion is not called as well. An empty
            // array is a valid reply and leads to the completion with an empty list.
            if (!reply.is_array()) {
                if (failure)
                    failure(foundation::Error::withDescription(MNWebServiceErrorDomain, MNWebServiceErrorBadRequest,
                                                              "The reply is not a list of questions."));
                return;
            }
            // Entries without a question object are left out rather than shown empty.
            std::vector<MNFaq> faqs;
            // The questions keep the order of the reply. For three entries of which the second has
            // a null "faq", the result holds the first and the third.
            for (const json& entry : reply) {
                const json& faq = mnjson::member(entry, "faq");
                if (faq.is_object()) faqs.push_back(MNFaq::initWithDictionary(faq));
            }
            // Tested only at the end, so the shape of the reply is checked, and an error reported,
            // even when there is no completion.
            if (completion) completion(faqs);
        },
        std::move(failure));
}

Task MNSocialService::getQuestionFAQ(RawCompletion completion, Failure failure) {
    // A single raw reply with no language parameter, in contrast to the list of questions above;
    // neither the shape check nor the conversion to MNFaq takes place.
    return raw({Method::GET, "api/v2/question_faq.json", {}}, std::move(completion), std::move(failure));
}

Task MNSocialService::getClosedPostsFAQ(RawCompletion completion, Failure failure) {
    // This path has neither the "api/v2/" nor the "users/" prefix that the other requests have.
    return raw({Method::GET, "closed_posts_faq.json", {}}, std::move(completion), std::move(failure));
}
