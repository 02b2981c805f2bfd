/*
 * Reads a post from JSON, matching its own keys first and leaving the rest to the shared item
 * setter.
 */
#include "community/service/MNPost.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNPost MNPost::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNPost>(dictionary);
}

void MNPost::setValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    if (key == "title") title = c::text(value);
    else if (key == "group_id") groupID = c::id(value);
    else if (key == "post_type") type = c::integer32(value);
    else if (key == "best_answer_id") bestAnswerID = c::id(value);
    else setSharedValueForKey(key, value);
}

// Type 0 and other numbers not listed give no prefix.
std::string MNPost::prefixString() const {
    if (type == 1) return "Survey";
    if (type == 2) return "Tip";
    return "";
}

// Missing values print as "(null)", and the links as compact JSON. Of the photo addresses only the
// large one is shown.
std::string MNPost::description() const {
    using mncommunity::described;
    return "MNPost {title:" + described(title) + ", type:" + std::to_string(type) +
           ", createdAt:" + described(createdDate) + ", rankAt:" + described(rankDate) +
           ", includedLinks:" + described(includedLinks) + ", " + described(largeImageURLString) + "}";
}
