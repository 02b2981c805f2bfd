/*
 * Builds a comment from JSON: two keys are matched here and the rest go to the shared setter,
 * whose false for an unknown key is ignored.
 */
#include "community/service/MNComment.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNComment MNComment::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNComment>(dictionary);
}

void MNComment::setValueForKey(const std::string& key, const json& value) {
    if (key == "content") content = mncommunity::text(value);
    else if (key == "post_id") postID = mncommunity::id(value);
    else setSharedValueForKey(key, value);
}
