#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"

// What a post, an answer and a comment of the community have in common: author, dates, votes,
// closing, quality, links and photo addresses. The three records add their own keys.
struct MNCommunityItem {
    std::optional<std::string> uniqueID;
    std::optional<MNUserInfo> userInfo;
    foundation::OptionalDate createdDate;
    foundation::OptionalDate rankDate;
    std::int64_t totalVotesCount = 0;
    std::int64_t helpfulVotesCount = 0;
    bool isClosed = false;
    std::optional<std::string> reasonClosed;
    bool isDeleted = false;
    bool isBumpedDownALot = false;
    float score = 0;
    // Address -> link text, from the JSON text the server sends.
    std::optional<nlohmann::json> includedLinks;
    std::optional<std::string> largeImageURLString;
    std::optional<std::string> mediumImageURLString;
    std::optional<std::string> smallImageURLString;
    bool isAnswered = false;
    std::int64_t openness = 0;
    bool isPremium = false;

    // Readers limited to some members see an openness of 1.
    bool isLimited() const { return openness == 1; }

protected:
    // Applies one of the shared keys; false for a key of the record's own.
    bool setSharedValueForKey(const std::string& key, const nlohmann::json& value);
    // "prefix: body", or the body alone without a prefix.
    static std::string joined(const std::string& prefix, const std::optional<std::string>& body);
};
