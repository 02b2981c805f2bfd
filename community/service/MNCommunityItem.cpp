/*
 * Turns the keys that community records share into fields. A record's own setValueForKey tries its
 * keys first and passes only the rest here, so a key matched there never reaches this chain.
 */
#include "community/service/MNCommunityItem.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

// Openness counts only as a JSON number: the text "1" or a true, which integer would read as 1,
// gives 0 here and leaves the item unlimited.
bool MNCommunityItem::setSharedValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    if (key == "id") uniqueID = c::id(value);
    else if (key == "user") userInfo = c::author(value);
    else if (key == "created_at") createdDate = c::date(value);
    else if (key == "ranked_at") rankDate = c::date(value);
    else if (key == "votes_count") totalVotesCount = c::integer(value);
    else if (key == "helpful_votes_count") helpfulVotesCount = c::integer(value);
    else if (key == "closed") isClosed = c::flag(value);
    else if (key == "closed_reason") reasonClosed = c::text(value);
    else if (key == "deleted") isDeleted = c::flag(value);
    else if (key == "bumped_down_alot") isBumpedDownALot = c::flag(value);
    else if (key == "quality_score") score = c::floating(value);
    else if (key == "included_links") includedLinks = c::links(value);
    else if (key == "media_item") {
        auto media = c::media(value);
        largeImageURLString = std::move(media.large);
        mediumImageURLString = std::move(media.medium);
        smallImageURLString = std::move(media.small);
    } else if (key == "answered") isAnswered = c::flag(value);
    else if (key == "openness") openness = value.is_number() ? c::integer(value) : 0;
    else if (key == "premium") isPremium = c::flag(value);
    else return false;
    // A matched key counts as handled even when its value converted to nothing.
    return true;
}

// "Answer" and "Yes" give "Answer: Yes"; a missing body still leaves "Answer: ".
std::string MNCommunityItem::joined(const std::string& prefix, const std::optional<std::string>& body) {
    return prefix + (prefix.empty() ? "" : ": ") + body.value_or("");
}
