#pragma once
#include <nlohmann/json.hpp>

// Posted (object: the handler, no user info) when a partner message arrived by push.
inline constexpr const char* MNCompanionMessageReceivedNotification = "MNCompanionMessageReceivedNotification";
// Posted (object: the handler, user info: the payload) to open the web community on the page
// a community push names.
inline constexpr const char* MNWebSocialOpenedNotification = "MNWebSocialOpenedNotification";

// Holds the latest push payload until the application can act on it (passcode entered,
// application active, home screen shown), then routes it by its "tag". It routes nothing by
// itself: the application delegate and the home screen hand it payloads, clear its wait flags
// and call process(). Main thread only.
class MNRemoteNotificationHandler {
public:
    static constexpr const char* CompanionMessageTag = "COMPANION_MESSAGE";
    static constexpr const char* SocialOwnPostNewReplyTag = "WS_OWNPOST_NEWREPLY";
    static constexpr const char* SocialFollowedPostNewRepliesTag = "WS_FOLLOWEDPOST_NEWREPLIES";
    static constexpr const char* SocialOwnPostNewMainReplyTag = "WS_OWNPOST_NEWMAINREPLY";
    static constexpr const char* SocialFollowedPostNewMainRepliesTag = "WS_FOLLOWEDPOST_NEWMAINREPLIES";
    static constexpr const char* SocialNewFollowerTag = "WS_NEW_FOLLOWER";
    static constexpr const char* SocialFollowedUserNewPostTag = "WS_FOLLOWEDUSER_NEWPOST";

    static MNRemoteNotificationHandler& sharedHandler();

    // Makes the payload the pending one, replacing any earlier one; routes nothing.
    void handleRemoteNotification(nlohmann::json payload);
    // Routes the pending payload unless a wait flag is set or its tag is unknown.
    void process();

    // A push arriving while the application is in front: whether to hand it over and process
    // it at once, and whether to present it as an alert.
    bool shouldHandleOnWillPresentForNotification(const nlohmann::json& payload) const;
    bool shouldPresentOptionAlertForNotification(const nlohmann::json& payload) const;

    static bool hasNoTagForUserInfo(const nlohmann::json& payload);
    static bool isCompanionMessageNotificationTagForUserInfo(const nlohmann::json& payload);
    static bool isSocialNotificationTagForUserInfo(const nlohmann::json& payload);
    static bool isSocialNotificationNewFollowerTagForUserInfo(const nlohmann::json& payload);

    // Null when nothing is pending.
    const nlohmann::json& userInfo() const { return userInfo_; }
    void setUserInfo(nlohmann::json payload) { userInfo_ = std::move(payload); }
    bool waitForPasscodeEntry() const { return waitForPasscodeEntry_; }
    void setWaitForPasscodeEntry(bool wait) { waitForPasscodeEntry_ = wait; }
    bool waitForActiveApplicationState() const { return waitForActiveApplicationState_; }
    void setWaitForActiveApplicationState(bool wait) { waitForActiveApplicationState_ = wait; }
    bool waitForMainPageAppearance() const { return waitForMainPageAppearance_; }
    void setWaitForMainPageAppearance(bool wait) { waitForMainPageAppearance_ = wait; }
    bool webSocialLoaded() const { return webSocialLoaded_; }
    void setWebSocialLoaded(bool loaded) { webSocialLoaded_ = loaded; }

    // Tests: no payload, every flag false.
    void resetForTesting();

    MNRemoteNotificationHandler(const MNRemoteNotificationHandler&) = delete;
    MNRemoteNotificationHandler& operator=(const MNRemoteNotificationHandler&) = delete;

private:
    MNRemoteNotificationHandler() = default;
    void handleCompanionMessageNotification();
    void handleSocialNotification();

    nlohmann::json userInfo_;
    bool waitForPasscodeEntry_ = false;
    bool waitForActiveApplicationState_ = false;
    bool waitForMainPageAppearance_ = false;
    bool webSocialLoaded_ = false;
};
