/*
 * Keeps one pending push payload and turns it into an in-app notification once its tag is
 * recognised and no wait flag is set. handleRemoteNotification() stores the payload; process()
 * checks the three flags, matches the tag and passes control to one of two private handlers, which
 * empty the pending slot and post. A process() call that meets a set flag changes nothing, so it
 * has to be called again after the flag is cleared. The two "should" questions judge the payload
 * passed in and leave the pending one alone.
 */
#include "reminders/MNRemoteNotificationHandler.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/Center.h"

namespace {

// A further community tag must be listed here too, or process() leaves its payload pending and
// shouldPresentOptionAlertForNotification() answers false for it.
constexpr std::array<const char*, 6> SocialTags = {
    MNRemoteNotificationHandler::SocialOwnPostNewReplyTag,
    MNRemoteNotificationHandler::SocialFollowedPostNewRepliesTag,
    MNRemoteNotificationHandler::SocialOwnPostNewMainReplyTag,
    MNRemoteNotificationHandler::SocialFollowedPostNewMainRepliesTag,
    MNRemoteNotificationHandler::SocialNewFollowerTag,
    MNRemoteNotificationHandler::SocialFollowedUserNewPostTag,
};

// The payload's tag when it is a text.
const std::string* tagOf(const nlohmann::json& payload) {
    if (!payload.is_object()) return nullptr;
    auto it = payload.find("tag");
    if (it == payload.end() || !it->is_string()) return nullptr;
    // Points into the payload itself, so it is valid only while that payload lives unchanged.
    return it->get_ptr<const std::string*>();
}

bool hasTag(const nlohmann::json& payload, const char* tag) {
    const std::string* value = tagOf(payload);
    return value && *value == tag;
}

// The badge number of a payload: a whole number within the icon's range, else 0.
int badgeOf(const nlohmann::json& payload) {
    auto aps = payload.find("aps");
    if (aps == payload.end() || !aps->is_object()) return 0;
    auto badge = aps->find("badge");
    if (badge == aps->end()) return 0;
    // Unsigned is tested first because is_number_integer() is also true for unsigned values, and a
    // huge one read as signed could turn negative. 3000000000 becomes 2147483647 here, while -3
    // becomes 0 on the next line.
    if (badge->is_number_unsigned()) return static_cast<int>(std::min<std::uint64_t>(badge->get<std::uint64_t>(), INT_MAX));
    if (badge->is_number_integer()) return static_cast<int>(std::clamp<std::int64_t>(badge->get<std::int64_t>(), 0, INT_MAX));
    return 0;
}

} // namespace

MNRemoteNotificationHandler& MNRemoteNotificationHandler::sharedHandler() {
    // Every call reaches the handler through here.
    MENOLIA_ASSERT_MAIN_THREAD();
    static MNRemoteNotificationHandler handler;
    return handler;
}

void MNRemoteNotificationHandler::resetForTesting() {
    userInfo_ = nullptr;
    waitForPasscodeEntry_ = false;
    waitForActiveApplicationState_ = false;
    waitForMainPageAppearance_ = false;
    webSocialLoaded_ = false;
}

void MNRemoteNotificationHandler::handleRemoteNotification(nlohmann::json payload) {
    userInfo_ = std::move(payload);
}

void MNRemoteNotificationHandler::process() {
    if (userInfo_.is_null()) return;
    if (waitForPasscodeEntry_ || waitForActiveApplicationState_ || waitForMainPageAppearance_) return;
    if (hasNoTagForUserInfo(userInfo_)) return;
    if (isCompanionMessageNotificationTagForUserInfo(userInfo_)) {
        handleCompanionMessageNotification();
    } else if (isSocialNotificationTagForUserInfo(userInfo_)) {
        handleSocialNotification();
    }
    // Any other tag stays pending until another payload replaces it.
}

void MNRemoteNotificationHandler::handleCompanionMessageNotification() {
    // The badge must be read before the payload is cleared. A message without a usable badge sets
    // the icon number to 0.
    notifications::Center::shared().setApplicationIconBadgeNumber(badgeOf(userInfo_));
    userInfo_ = nullptr;
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification, nullptr, this);
}

void MNRemoteNotificationHandler::handleSocialNotification() {
    // The slot is emptied before posting, so an observer that calls process() finds nothing
    // pending, and one that hands over a new payload does not lose it.
    nlohmann::json payload = std::move(userInfo_);
    userInfo_ = nullptr;
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialOpenedNotification, std::move(payload), this);
}

bool MNRemoteNotificationHandler::shouldHandleOnWillPresentForNotification(const nlohmann::json& payload) const {
    return isCompanionMessageNotificationTagForUserInfo(payload);
}

bool MNRemoteNotificationHandler::shouldPresentOptionAlertForNotification(const nlohmann::json& payload) const {
    if (hasNoTagForUserInfo(payload)) return true;
    // Must come before the general social check, which also matches this tag and would answer
    // false once webSocialLoaded_ is set.
    if (isSocialNotificationNewFollowerTagForUserInfo(payload)) return true;
    if (isSocialNotificationTagForUserInfo(payload)) return !webSocialLoaded_;
    return false;
}

// Looks for the key alone, so a payload whose tag is the number 5 counts as tagged here yet
// matches no tag test: process() keeps it pending and no alert is presented.
bool MNRemoteNotificationHandler::hasNoTagForUserInfo(const nlohmann::json& payload) {
    return !payload.is_object() || !payload.contains("tag");
}

bool MNRemoteNotificationHandler::isCompanionMessageNotificationTagForUserInfo(const nlohmann::json& payload) {
    return hasTag(payload, CompanionMessageTag);
}

bool MNRemoteNotificationHandler::isSocialNotificationTagForUserInfo(const nlohmann::json& payload) {
    const std::string* tag = tagOf(payload);
    return tag && std::any_of(SocialTags.begin(), SocialTags.end(), [&](const char* t) { return *tag == t; });
}

bool MNRemoteNotificationHandler::isSocialNotificationNewFollowerTagForUserInfo(const nlohmann::json& payload) {
    return hasTag(payload, SocialNewFollowerTag);
}
