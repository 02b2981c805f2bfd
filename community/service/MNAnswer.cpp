/*
 * Fills an answer from the service's JSON one key at a time, and hands keys it doesn't match
 * itself to the shared item setter.
 */
#include "community/service/MNAnswer.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNAnswer MNAnswer::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNAnswer>(dictionary);
}

void MNAnswer::setValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    if (key == "content") content = c::text(value);
    else if (key == "post_id") postID = c::id(value);
    else if (key == "is_suggestion") isSuggestion = c::flag(value);
    else if (key == "answer_type") type = c::integer32(value);
    else if (key == "chosen_best_answer") isChosenBestAnswer = c::flag(value);
    else setSharedValueForKey(key, value);
}

// An answer whose answer_type is missing or unreadable has type 0, so it shows as a survey answer.
std::string MNAnswer::prefixString() const {
    if (type == 0) return "Survey answer";
    if (type == 1) return "Answer";
    return "";
}
