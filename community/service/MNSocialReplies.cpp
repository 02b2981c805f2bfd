/*
 * Picks optional members and grouped feeds out of parsed replies, and supplies the content type
 * tests that listOf and pageOf can take as `keep`.
 */
#include "community/service/MNSocialReplies.h"

namespace mnsocial {

std::optional<nlohmann::json> sentValue(const nlohmann::json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    const auto found = reply.find(key);
    if (found == reply.end() || found->is_null()) return std::nullopt;
    return *found;
}

bool followingFeedKeeps(const MNFeed& feed) { return feed.contentType != 5; }

bool chatsFeedKeeps(const MNFeed& feed) { return feed.contentType < 9 && feed.contentType != 5; }

MNFeedGroups feedGroupsOf(const nlohmann::json& reply) {
    MNFeedGroups grouped;
    if (!reply.is_object()) return grouped;
    for (const auto& [key, entries] : reply.items()) {
        // The group map is made before the array check, so a key whose value is no array still
        // appears, with no groups.
        auto& groups = grouped[key];
        if (!entries.is_array()) continue;
        for (const nlohmann::json& entry : entries) {
            MNFeed feed = MNFeed::initWithDictionary(entry);
            // Entries without a group name gather under "".
            groups[feed.groupName.value_or("")].push_back(std::move(feed));
        }
    }
    return grouped;
}

} // namespace mnsocial
