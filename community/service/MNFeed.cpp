/*
 * Reads a feed entry from JSON and derives its text and link from the content type. The setter
 * only stores values; the type is looked at when content, feedID, prefixString or linkString is
 * called, so keys may arrive in any order. An entry without content_type keeps 0 and acts as a
 * survey answer.
 */
#include "community/service/MNFeed.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

namespace {

// The prefix goes before the entry's text and linkKind before its id. An empty prefix also drops
// the ": " separator.
struct FeedType {
    const char* prefix;
    const char* linkKind;
};

// By content type 0 to 8; any other is as 5.
constexpr FeedType kFeedTypes[] = {
    {"Survey answer", "Answer_Link"}, {"", "Question_Link"}, {"Survey", "Survey_Link"},
    {"Tip", "Tip_Link"},             {"Tip comment", "Comment_Link"}, {"", ""},
    {"", "Conversation_Link"},       {"", "SQuestion_Link"}, {"Answer", "SQAnswer_Link"},
};

// The range check guards the array index, since the type comes from the JSON and can be any 32-bit
// number.
FeedType feedType(std::int32_t contentType) {
    if (contentType < 0 || contentType >= static_cast<std::int32_t>(std::size(kFeedTypes))) return {"", ""};
    return kFeedTypes[contentType];
}

bool isReply(std::int32_t contentType) { return contentType == 0 || contentType == 4 || contentType == 8; }

} // namespace

MNFeed MNFeed::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNFeed>(dictionary);
}

void MNFeed::setValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    if (key == "title") title = c::text(value);
    else if (key == "message") message = c::text(value);
    else if (key == "from") {
        const json& inner = mnjson::member(value, "user");
        // Without an inner object the outer value goes on unchanged, so author still tells null
        // from other types.
        userInfo = c::author(inner.is_object() ? inner : value);
    } else if (key == "content_type") contentType = c::integer32(value);
    else if (key == "group") {
        const json& inner = mnjson::member(value, "group");
        groupName = c::text(mnjson::member(inner.is_object() ? inner : value, "name"));
    } else if (key == "created_at") createdDate = c::date(value);
    else if (key == "source_id") sourceID = c::id(value);
    else if (key == "target_id") targetID = c::id(value);
    else if (key == "quality_score") score = c::floating(value);
    else if (key == "included_links") includedLinks = c::links(value);
    else if (key == "media_item") {
        auto media = c::media(value);
        largeImageURLString = std::move(media.large);
        mediumImageURLString = std::move(media.medium);
        smallImageURLString = std::move(media.small);
    }
}

std::string MNFeed::content() const { return (isReply(contentType) ? message : title).value_or(""); }

std::string MNFeed::feedID() const { return (isReply(contentType) ? targetID : sourceID).value_or(""); }

std::string MNFeed::prefixString() const { return feedType(contentType).prefix; }

// Type 8 with the message "Yes" gives "Answer: Yes"; type 1 with the title "Sleep" gives just
// "Sleep".
std::string MNFeed::completeContent() const {
    const std::string prefix = prefixString();
    return prefix + (prefix.empty() ? "" : ": ") + content();
}

// Type 4 with target id 77 gives "[Comment_Link:77]"; type 5 with source id 9 gives "[:9]".
std::string MNFeed::linkString() const { return "[" + std::string(feedType(contentType).linkKind) + ":" + feedID() + "]"; }
