/*
 * Checks how notifications reach their observers and how the JSON they carry behaves when it is
 * read, copied or moved. Tests register callbacks on the shared default center and hold the
 * returned tokens, since a registration lasts only as long as its token. A direct post runs the
 * callbacks before it returns, while one made through postOnMain is delivered when the main loop
 * runs. The later tests also use UserInfo and Error on their own, without a post.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

class NotificationCenterTest : public testsupport::AppTest {
protected:
    NotificationCenter& center = NotificationCenter::defaultCenter();
};

// The status 1 is dumped as JSON text, which makes the first entry "a1". The observer of "Other"
// sits between the two of "Changed" and must leave no entry.
TEST_F(NotificationCenterTest, ObserversRunInRegistrationOrderWithTheUserInfo) {
    std::vector<std::string> calls;
    auto a = center.addObserver("Changed", [&](const Notification& n) { calls.push_back("a" + n.userInfo["status"].dump()); });
    auto other = center.addObserver("Other", [&](const Notification&) { calls.push_back("other"); });
    auto b = center.addObserver("Changed", [&](const Notification&) { calls.push_back("b"); });
    auto all = center.addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });
    center.post("Changed", {{"status", 1}});
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b", "all:Changed"}));
}

TEST_F(NotificationCenterTest, ReleasedTokenStopsDelivery) {
    int calls = 0;
    auto token = center.addObserver("N", [&](const Notification&) { ++calls; });
    {
        // This token ends with the block, so only the first post reaches both observers: 1 + 10 =
        // 11. A later call of either one would change the sum.
        auto scoped = center.addObserver("N", [&](const Notification&) { calls += 10; });
        center.post("N");
    }
    EXPECT_EQ(calls, 11);
    token.reset();
    center.post("N");
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(center.observerCount("N"), 0u);
}

TEST_F(NotificationCenterTest, ObserverReleasedDuringAPostIsNotCalled) {
    // Declared before the first observer so that its callback can release it. The first runs
    // earlier in the same post, so delivery has to notice a registration that ended after the post
    // began.
    ObserverToken second;
    int secondCalls = 0;
    auto first = center.addObserver("N", [&](const Notification&) { second.reset(); });
    second = center.addObserver("N", [&](const Notification&) { ++secondCalls; });
    center.post("N");
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, ObserverMayPostAndRegisterWhileDelivering) {
    std::vector<std::string> calls;
    // Held outside the callback, as a token local to it would end the new registration on return.
    ObserverToken late;
    auto first = center.addObserver("A", [&](const Notification&) {
        calls.push_back("A");
        late = center.addObserver("A", [&](const Notification&) { calls.push_back("late"); });
        center.post("B");
    });
    auto b = center.addObserver("B", [&](const Notification&) { calls.push_back("B"); });
    center.post("A");
    // The nested post of "B" is delivered at once, and the observer added during the post of "A"
    // is not called by that same post.
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
}

TEST_F(NotificationCenterTest, PostOnMainWaitsForTheLoop) {
    int calls = 0;
    auto token = center.addObserver("N", [&](const Notification& n) { calls += n.userInfo["status"].get<int>(); });
    dispatchBackground([] { NotificationCenter::defaultCenter().postOnMain("N", {{"status", 1}}); });
    // With the background work finished, a count still at 0 shows that the notification is queued
    // for the loop and was not delivered on the posting thread.
    waitForBackgroundIdle();
    EXPECT_EQ(calls, 0);
    runLoop();
    EXPECT_EQ(calls, 1);
}

// Whatever JSON goes in comes back the same: posted, posted from the loop, or carried by an error.
TEST_F(NotificationCenterTest, UserInfoGivesBackTheJSONItWasBuiltFrom) {
    // The big number is 2^53 + 1, which a double cannot hold: a trip through one would give
    // 9007199254740992.
    const nlohmann::json sent = {{"status", 1},         {"name", "Zoë"},
                                 {"list", {1, 2.5, nullptr, "x"}}, {"nested", {{"on", true}, {"none", nullptr}}},
                                 {"big", 9007199254740993LL}};
    std::vector<nlohmann::json> received;
    auto token = center.addObserver("N", [&](const Notification& n) { received.push_back(n.userInfo.json()); });
    center.post("N", sent);
    center.postOnMain("N", sent);
    runLoop();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], sent);
    EXPECT_EQ(received[1], sent);

    EXPECT_EQ(UserInfo(sent).json(), sent);
    EXPECT_EQ(UserInfo(sent)["nested"], sent["nested"]);
    EXPECT_EQ(Error("D", 1, sent).userInfo.json(), sent);
    EXPECT_EQ(Error("D", 1).userInfo.json(), nlohmann::json::object()) << "an error starts with an empty object";
    EXPECT_EQ(Error().userInfo.json(), nlohmann::json::object());
}

// No user info, a value that is not an object, or a missing key: every key reads as null.
TEST_F(NotificationCenterTest, AbsentUserInfoReadsAsNull) {
    std::vector<nlohmann::json> seen;
    auto token = center.addObserver("N", [&](const Notification& n) {
        seen.push_back(n.userInfo.json());
        seen.push_back(n.userInfo["status"]);
    });
    center.post("N");
    center.post("N", nullptr, 7);
    center.postOnMain("N");
    runLoop();
    // Three posts with two entries each, the whole info and one key, make six nulls.
    EXPECT_EQ(seen, std::vector<nlohmann::json>(6, nullptr));

    // The source of the move is read again below, so it must stay usable and read as null.
    UserInfo moved(nlohmann::json{{"status", 1}});
    UserInfo taker(std::move(moved));
    const struct {
        const char* what;
        UserInfo info;
    } cases[] = {
        {"default", UserInfo()},
        {"null", UserInfo(nlohmann::json())},
        {"array", UserInfo(nlohmann::json::array({"status", 1}))},
        {"number", UserInfo(nlohmann::json(3))},
        {"other keys", UserInfo(nlohmann::json{{"state", 1}})},
        {"moved from", moved},
    };
    // A plain nlohmann::json throws when an array or a number is indexed by a string, so the null
    // for those cases has to come from UserInfo's own lookup.
    for (const auto& c : cases) EXPECT_TRUE(c.info["status"].is_null()) << c.what;
    EXPECT_TRUE(UserInfo().json().is_null());
    EXPECT_TRUE(moved.json().is_null());
    EXPECT_EQ(taker["status"], 1);
}

// Copies keep their contents, and a key set on one copy shows in no other, nor in other errors.
TEST_F(NotificationCenterTest, UserInfoCopiesAreIndependent) {
    UserInfo original(nlohmann::json{{"status", 1}, {"list", {1, 2}}});
    UserInfo copy = original;
    copy.set("status", 2);
    EXPECT_EQ(original.json(), (nlohmann::json{{"status", 1}, {"list", {1, 2}}}));
    EXPECT_EQ(copy.json(), (nlohmann::json{{"status", 2}, {"list", {1, 2}}}));
    UserInfo assigned;
    assigned = copy;
    // Changes the source after the assignment, to show that assigning separates the two as copy
    // construction does.
    copy.set("list", nullptr);
    EXPECT_EQ(assigned["list"], (nlohmann::json{1, 2}));

    UserInfo empty;
    empty.set("statusCode", 404);
    EXPECT_EQ(empty.json(), (nlohmann::json{{"statusCode", 404}})) << "an empty info becomes an object";

    // Both errors start with an empty object. Setting a key on the first must not reach the second
    // or an error made later, and the copy taken at 500 must not follow the change to 501.
    Error first("D", 1), second("D", 2);
    first.userInfo.set("statusCode", 500);
    const Error kept = first;
    first.userInfo.set("statusCode", 501);
    EXPECT_EQ(kept.userInfo["statusCode"], 500);
    EXPECT_EQ(second.userInfo.json(), nlohmann::json::object());
    EXPECT_EQ(Error().userInfo.json(), nlohmann::json::object());
}
