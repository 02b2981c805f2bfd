// Holding and routing push payloads.
#include <any>

#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/Center.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;

// Writes down what the shared handler routes, in order, so that tests can compare it with what
// they pushed. The handler announces a partner message and a community push through two different
// notifications; the observers here turn them into "companion" and "social:tag:data".
class RemoteNotificationHandlerTest : public testsupport::AppTest {
protected:
    RemoteNotificationHandlerTest() {
        // The handler outlives the test, so a held payload or a wait flag from an earlier one
        // would otherwise decide what is routed here.
        handler().resetForTesting();
        auto& nc = foundation::NotificationCenter::defaultCenter();
        // The callbacks write into this fixture through `this`, so their tokens are kept as its
        // members.
        tokens_.push_back(nc.addObserver(MNCompanionMessageReceivedNotification, [this](const foundation::Notification& n) {
            routed_.push_back("companion");
            EXPECT_EQ(std::any_cast<MNRemoteNotificationHandler*>(n.object), &handler());
        }));
        tokens_.push_back(nc.addObserver(MNWebSocialOpenedNotification, [this](const foundation::Notification& n) {
            // A missing tag or data is recorded as an empty string, so a push without data ends in
            // a bare colon.
            routed_.push_back("social:" + n.userInfo.json().value("tag", std::string()) + ":" + n.userInfo.json().value("data", std::string()));
        }));
    }
    ~RemoteNotificationHandlerTest() override { handler().resetForTesting(); }

    static MNRemoteNotificationHandler& handler() { return MNRemoteNotificationHandler::sharedHandler(); }
    static int badge() { return notifications::Center::shared().applicationIconBadgeNumber(); }

    std::vector<std::string> routed_;
    std::vector<foundation::ObserverToken> tokens_;
};

// The handler holds a single payload, so the second push replaces the first. The two waits are
// lifted one at a time to show that process() does nothing while either is still set.
TEST_F(RemoteNotificationHandlerTest, TwoPushesBeforeTheHomeScreenRouteOnlyTheSecond) {
    handler().setWaitForActiveApplicationState(true);
    handler().setWaitForMainPageAppearance(true);
    handler().handleRemoteNotification({{"tag", "WS_NEW_FOLLOWER"}, {"data", "first"}});
    handler().handleRemoteNotification({{"tag", "WS_OWNPOST_NEWREPLY"}, {"data", "second"}});
    handler().process();
    handler().setWaitForActiveApplicationState(false);
    handler().process();
    EXPECT_TRUE(routed_.empty());
    handler().setWaitForMainPageAppearance(false);
    handler().process();
    EXPECT_EQ(routed_, (std::vector<std::string>{"social:WS_OWNPOST_NEWREPLY:second"}));
    // Routing empties the held payload, which is why one more process() does not route it twice.
    EXPECT_TRUE(handler().userInfo().is_null());
    handler().process();
    EXPECT_EQ(routed_.size(), 1u);
}

// The badge is set when the message is routed, not when it arrives: it stays 0 behind the passcode
// and becomes 3 afterwards.
TEST_F(RemoteNotificationHandlerTest, PartnerMessageWaitsForThePasscode) {
    handler().setWaitForPasscodeEntry(true);
    handler().handleRemoteNotification({{"tag", "COMPANION_MESSAGE"}, {"aps", {{"badge", 3}}}});
    handler().process();
    EXPECT_TRUE(routed_.empty());
    EXPECT_EQ(badge(), 0);
    handler().setWaitForPasscodeEntry(false);
    handler().process();
    EXPECT_EQ(routed_, (std::vector<std::string>{"companion"}));
    EXPECT_EQ(badge(), 3);
}

TEST_F(RemoteNotificationHandlerTest, PartnerMessageBadge) {
    struct Case {
        const char* name;
        json aps;
        // The badge expected after routing. Text, negative and floating-point values give 0, so
        // 1e12 ends as 0, while the integer 99999999999 is cut to the largest 32-bit value,
        // 2147483647.
        int badge;
    } cases[] = {
        {"three", {{"badge", 3}}, 3},
        {"missing", json::object(), 0},
        {"no aps", nullptr, 0},
        {"text", {{"badge", "7"}}, 0},
        {"negative", {{"badge", -2}}, 0},
        {"huge", {{"badge", 1e12}}, 0},
        {"too large", {{"badge", 99999999999LL}}, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 5 tells a badge that was set to 0 from one that was left alone.
        notifications::Center::shared().setApplicationIconBadgeNumber(5);
        json payload{{"tag", "COMPANION_MESSAGE"}};
        // A null in the table means no "aps" key at all, which is a different case from an empty
        // "aps" object.
        if (!c.aps.is_null()) payload["aps"] = c.aps;
        handler().handleRemoteNotification(payload);
        handler().process();
        EXPECT_EQ(badge(), c.badge);
        EXPECT_TRUE(handler().userInfo().is_null());
    }
}

TEST_F(RemoteNotificationHandlerTest, CommunityTagsAreRoutedWithTheirPayloadAndOthersStayPending) {
    for (const char* tag : {"WS_OWNPOST_NEWREPLY", "WS_FOLLOWEDPOST_NEWREPLIES", "WS_OWNPOST_NEWMAINREPLY",
                            "WS_FOLLOWEDPOST_NEWMAINREPLIES", "WS_NEW_FOLLOWER", "WS_FOLLOWEDUSER_NEWPOST"}) {
        handler().handleRemoteNotification({{"tag", tag}, {"data", "p"}});
        // Processed inside the loop, since the next push would replace one that is still held.
        handler().process();
    }
    EXPECT_EQ(routed_.size(), 6u);
    EXPECT_EQ(routed_.back(), "social:WS_FOLLOWEDUSER_NEWPOST:p");

    routed_.clear();
    // No tag, an unknown tag, the wrong case, a number as tag, and an array instead of an object:
    // the handler must neither route these nor drop them.
    for (const json& held : {json{{"data", "no tag"}}, json{{"tag", "SOMETHING_ELSE"}}, json{{"tag", "ws_new_follower"}},
                             json{{"tag", 5}}, json::array({"tag"})}) {
        handler().handleRemoteNotification(held);
        handler().process();
        EXPECT_EQ(handler().userInfo(), held);
    }
    EXPECT_TRUE(routed_.empty());
    // Held until another replaces it.
    handler().handleRemoteNotification({{"tag", "WS_NEW_FOLLOWER"}});
    // One route, not two: the array held from the loop above was replaced and is not routed later.
    handler().process();
    EXPECT_EQ(routed_.size(), 1u);
}

// With the community open, pushes about posts are no longer presented, but a new follower still
// is. A push without a tag is presented for its alert text, one with an unknown tag is not, and a
// partner message is handled at once instead of being presented.
TEST_F(RemoteNotificationHandlerTest, WhatArrivesInFrontIsPresentedAsTheTagSays) {
    struct Case {
        json payload;
        bool presentedOutsideCommunity;
        bool presentedInCommunity;
        bool handledAtOnce;
    } cases[] = {
        {{{"tag", "WS_NEW_FOLLOWER"}}, true, true, false},
        {{{"tag", "WS_OWNPOST_NEWREPLY"}}, true, false, false},
        {{{"tag", "WS_FOLLOWEDUSER_NEWPOST"}}, true, false, false},
        {{{"tag", "COMPANION_MESSAGE"}}, false, false, true},
        {{{"aps", {{"alert", "hi"}}}}, true, true, false},
        {{{"tag", "OTHER"}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        handler().setWebSocialLoaded(false);
        EXPECT_EQ(handler().shouldPresentOptionAlertForNotification(c.payload), c.presentedOutsideCommunity);
        handler().setWebSocialLoaded(true);
        EXPECT_EQ(handler().shouldPresentOptionAlertForNotification(c.payload), c.presentedInCommunity);
        EXPECT_EQ(handler().shouldHandleOnWillPresentForNotification(c.payload), c.handledAtOnce);
    }
}

} // namespace
