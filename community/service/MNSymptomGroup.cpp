/*
 * Fills a group record key by key and answers questions about its post settings. The settings stay
 * as raw JSON in postSettings, and the getters look their key up on each call, so a replaced
 * object changes their answers at once.
 */
#include "community/service/MNSymptomGroup.h"

#include "community/service/MNCommunityValues.h"

using nlohmann::json;

MNSymptomGroup MNSymptomGroup::initWithDictionary(const json& dictionary) {
    return mncommunity::recordFromDictionary<MNSymptomGroup>(dictionary);
}

void MNSymptomGroup::setValueForKey(const std::string& key, const json& value) {
    namespace c = mncommunity;
    // A key that matches no branch is ignored and leaves the record as it was.
    if (key == "id") uniqueID = c::id(value);
    else if (key == "name") name = c::text(value);
    else if (key == "application_open") moderatorApplicationOpen = c::flag(value);
    else if (key == "post_settings") postSettings = c::dictionary(value);
    else if (key == "premium") isPremium = c::flag(value);
    else if (key == "sticky") {
        stickyTitle = c::text(mnjson::member(value, "title"));
        stickyBody = c::text(mnjson::member(value, "body"));
    }
}

bool MNSymptomGroup::hideNewPost() const {
    // postSettings is tested first because reading an empty optional is undefined; without
    // settings the answer is no.
    return postSettings && mncommunity::flag(mnjson::member(*postSettings, "hide_new_post"));
}

bool MNSymptomGroup::hideFollowGroup() const {
    return postSettings && mncommunity::flag(mnjson::member(*postSettings, "hide_follow_group"));
}

std::int32_t MNSymptomGroup::postTypesGroup() const {
    return postSettings ? mncommunity::integer32(mnjson::member(*postSettings, "post_types_group")) : 0;
}

std::string MNSymptomGroup::description() const {
    using mncommunity::described;
    return "MNSymptomGroup {id: " + described(uniqueID) + ", name: " + described(name) +
           ", postSettings: " + described(postSettings) + "}";
}
