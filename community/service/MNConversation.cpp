/*
 * Builds one thread message from JSON. It has no shared item base, so the common keys such as id,
 * user and votes_count are matched in its own chain. Each key sets its own fields without looking
 * at others, so their order doesn't matter.
 */
#include "community/service/MNConversation.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNConversation MNConversation::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNConversation>(dictionary);
}

void MNConversation::setValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    if (key == "id") uniqueID = c::id(value);
    else if (key == "content") content = c::text(value);
    else if (key == "user") userInfo = c::author(value);
    else if (key == "created_at") createdDate = c::date(value);
    else if (key == "is_suggestion") isSuggestion = c::flag(value);
    else if (key == "votes_count") totalVotesCount = c::integer(value);
    else if (key == "helpful_votes_count") helpfulVotesCount = c::integer(value);
    else if (key == "deleted") isDeleted = c::flag(value);
    else if (key == "quality_score") score = c::floating(value);
    else if (key == "included_links") includedLinks = c::links(value);
    else if (key == "post_id") postID = c::id(value);
    else if (key == "answer_id") answerID = c::id(value);
    else if (key == "comment_id") commentID = c::id(value);
    else if (key == "media_item") {
        // One key fills three fields, and all three are overwritten: a size that media finds no
        // text for ends up empty.
        auto media = c::media(value);
        largeImageURLString = std::move(media.large);
        mediumImageURLString = std::move(media.medium);
        smallImageURLString = std::move(media.small);
    }
}

// A missing date or content shows as "(null)", so the two places stay in the same order.
std::string MNConversation::description() const {
    using mncommunity::described;
    return "MNConversation {" + described(createdDate) + ", " + described(content) + "}";
}
