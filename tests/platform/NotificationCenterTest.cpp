#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

class NotificationCenterTest : public testsupport::AppTest {
protected:
    NotificationCenter& center = NotificationCenter::defaultCenter();
};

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
    ObserverToken second;
    int secondCalls = 0;
    auto first = center.addObserver("N", [&](const Notification&) { second.reset(); });
    second = center.addObserver("N", [&](const Notification&) { ++secondCalls; });
    center.post("N");
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, ObserverMayPostAndRegisterWhileDelivering) {
    std::vector<std::string> calls;
    ObserverToken late;
    auto first = center.addObserver("A", [&](const Notification&) {
        calls.push_back("A");
        late = center.addObserver("A", [&](const Notification&) { calls.push_back("late"); });
        center.post("B");
    });
    auto b = center.addObserver("B", [&](const Notification&) { calls.push_back("B"); });
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
}

TEST_F(NotificationCenterTest, PostOnMainWaitsForTheLoop) {
    int calls = 0;
    auto token = center.addObserver("N", [&](const Notification& n) { calls += n.userInfo["status"].get<int>(); });
    dispatchBackground([] { NotificationCenter::defaultCenter().postOnMain("N", {{"status", 1}}); });
    waitForBackgroundIdle();
    EXPECT_EQ(calls, 0);
    runLoop();
    EXPECT_EQ(calls, 1);
}
