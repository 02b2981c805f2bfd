/*
 * Fills a group category from three JSON keys, ignoring others, and writes it out as one line of
 * text.
 */
#include "community/service/MNGroupCategory.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNGroupCategory MNGroupCategory::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNGroupCategory>(dictionary);
}

void MNGroupCategory::setValueForKey(const std::string& key, const json& value) {
    if (key == "id") uniqueID = mncommunity::id(value);
    else if (key == "name") name = mncommunity::text(value);
    else if (key == "premium") isPremium = mncommunity::flag(value);
}

// An id sent as the number 7 prints as 7, a missing one as (null).
std::string MNGroupCategory::description() const {
    using mncommunity::described;
    return "MNGroupCategory {id: " + described(uniqueID) + ", name: " + described(name) +
           ", premium: " + std::to_string(isPremium ? 1 : 0) + "}";
}
