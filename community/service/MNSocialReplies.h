#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/service/MNCommunityValues.h"
#include "community/service/MNFeed.h"
#include "online/MNUserInfo.h"

// One page of a paged list. `listKey` names the list as the service does ("posts", "answers",
// ...); the next values are there only when the reply sent them, as sent.
template <class Record>
struct MNSocialPage {
    std::string listKey;
    std::vector<Record> items;
    bool shouldLoadMore = false;
    std::optional<nlohmann::json> nextDate;
    std::optional<nlohmann::json> nextHelpfulVotesCount;
};

// The helpful feed: reply key -> group name -> its entries in reply order.
using MNFeedGroups = std::map<std::string, std::map<std::string, std::vector<MNFeed>>>;

// How the community client turns replies into records, lists and pages. Replies of another
// shape than expected give empty lists and records with no field set; nothing throws.
namespace mnsocial {

template <class Record>
using Keep = bool (*)(const Record&);

// The record built from the reply's object under `key`, or from the reply itself without one.
template <class Record>
Record recordUnder(const nlohmann::json& reply, const char* key) {
    return Record::initWithDictionary(key ? mnjson::member(reply, key) : reply);
}

// The records of the array under `key` (the reply itself without one), each from the entry's
// object under `entryKey` (the entry itself without one), in reply order, those `keep` refuses
// left out; an absent array gives none.
template <class Record>
std::vector<Record> listOf(const nlohmann::json& reply, const char* key, const char* entryKey,
                           Keep<Record> keep = nullptr) {
    std::vector<Record> records;
    const nlohmann::json& array = key ? mnjson::member(reply, key) : reply;
    if (!array.is_array()) return records;
    records.reserve(array.size());
    for (const nlohmann::json& entry : array) {
        Record built = recordUnder<Record>(entry, entryKey);
        if (!keep || keep(built)) records.push_back(std::move(built));
    }
    return records;
}

// A member as sent; none when absent or null.
std::optional<nlohmann::json> sentValue(const nlohmann::json& reply, const char* key);

// The list under `listKey`, "next" as a flag, "next_date" and "next_helpful_votes_count" as sent.
template <class Record>
MNSocialPage<Record> pageOf(const nlohmann::json& reply, const char* listKey, const char* entryKey,
                            Keep<Record> keep = nullptr) {
    MNSocialPage<Record> page;
    page.listKey = listKey;
    page.items = listOf<Record>(reply, listKey, entryKey, keep);
    page.shouldLoadMore = mncommunity::flag(mnjson::member(reply, "next"));
    page.nextDate = sentValue(reply, "next_date");
    page.nextHelpfulVotesCount = sentValue(reply, "next_helpful_votes_count");
    return page;
}

// The following feed never shows content type 5; the chats feed shows only types below 9
// other than 5.
bool followingFeedKeeps(const MNFeed& feed);
bool chatsFeedKeeps(const MNFeed& feed);

// Every key of the reply to its entries grouped by group name, each group in reply order.
MNFeedGroups feedGroupsOf(const nlohmann::json& reply);

} // namespace mnsocial
