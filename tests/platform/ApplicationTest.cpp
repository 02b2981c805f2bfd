/*
 * Drives the process-wide Application through launch, foreground and background changes, links,
 * shortcut items, the badge and background tasks, and checks what comes out. Delegate calls end up
 * as strings in one list, some of them carrying the notification centre's active flag as read
 * during the call, so one comparison covers both order and timing. Links are judged by the
 * installed schemes or, once an opener is set, by that opener. Results that arrive later need
 * runLoop() or advance() before they are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/support/TestEnvironment.h"

namespace {

using ui::Application;
using ui::ApplicationState;

// Records the delegate calls in order.
class RecordingDelegate : public ui::ApplicationDelegate {
public:
    // The tests compare the whole list and clear it between steps, so an extra or missing call
    // fails as surely as a wrong one.
    std::vector<std::string> calls;
    bool didFinishLaunching(Application&, const nlohmann::json& options) override {
        calls.push_back("launch");
        return true;
    }
    void didBecomeActive(Application&) override {
        // The flag is read at the moment of the call: "active yes" appears only if the centre was
        // switched on before the delegate was told.
        calls.push_back(std::string("active ") + (notifications::Center::shared().applicationActive() ? "yes" : "no"));
    }
    void willResignActive(Application&) override { calls.push_back("resign"); }
    void didEnterBackground(Application&) override {
        calls.push_back(std::string("background ") + (notifications::Center::shared().applicationActive() ? "yes" : "no"));
    }
    void willEnterForeground(Application&) override { calls.push_back("foreground"); }
    bool openURL(Application&, const std::string& url, const nlohmann::json&) override {
        calls.push_back("url " + url);
        return true;
    }
    void performActionForShortcutItem(Application&, const ui::ShortcutItem& item,
                                      std::function<void(bool)> completion) override {
        calls.push_back("shortcut " + item.type);
        // Answered within the call. This is the value performShortcutItem returns in the test:
        // false for "no", true for "ok".
        completion(item.type == "ok");
    }
};

// gtest builds a new fixture for each test, so the delegate starts with an empty list while app
// refers to the same Application throughout the process.
class ApplicationTest : public testsupport::AppTest {
protected:
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Application& app = Application::shared();
    ApplicationTest() { app.setDelegate(delegate); }
};

TEST_F(ApplicationTest, StateChangesReachTheDelegateAndTheNotificationCentreInOrder) {
    // A link given at launch arrives after the launch call and before the app becomes active.
    app.launch({{ui::LaunchOptionsURLKey, "x://cold"}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"launch", "url x://cold", "active yes"}));
    delegate->calls.clear();
    app.resignActive();
    EXPECT_FALSE(notifications::Center::shared().applicationActive());
    // No "foreground" is recorded here, because the app had only resigned and had not reached the
    // background.
    app.enterForeground();
    app.enterBackground();
    // A link delivered in the background brings the app forward; it arrives between "foreground"
    // and "active yes".
    app.deliverURL("x://warm");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "active yes", "resign", "background no", "foreground",
                                                         "url x://warm", "active yes"}));
    delegate->calls.clear();
    app.enterBackground();
    // Unlike a link, a shortcut arrives once the app is active. The first item wakes the app, so
    // the second adds only its own entry.
    EXPECT_FALSE(app.performShortcutItem(ui::ShortcutItem{"no", "", "", ui::ShortcutIconType::None, nullptr}));
    EXPECT_TRUE(app.performShortcutItem(ui::ShortcutItem{"ok", "", "", ui::ShortcutIconType::None, nullptr}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "background no", "foreground", "active yes",
                                                         "shortcut no", "shortcut ok"}));
    EXPECT_EQ(app.state(), ApplicationState::Active);
}

TEST_F(ApplicationTest, OnlyInstalledSchemesOpen) {
    EXPECT_TRUE(app.canOpenURL("https://example.org"));
    EXPECT_TRUE(app.canOpenURL("MAILTO:me@example.org"));
    EXPECT_FALSE(app.canOpenURL("tovanimenolialite://"));
    EXPECT_FALSE(app.canOpenURL("no scheme"));
    EXPECT_FALSE(app.canOpenURL("1abc://x"));
    EXPECT_FALSE(app.openURL("tovanimenolialite://"));
    // Registered in mixed case, then opened and unregistered in lower case: schemes compare
    // without regard to case.
    app.registerInstalledScheme("TovaniMenoliaLite");
    EXPECT_TRUE(app.openURL("tovanimenolialite://"));
    // The refused attempt before the registration left no entry.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tovanimenolialite://"}));
    app.unregisterInstalledScheme("tovanimenolialite");
    EXPECT_FALSE(app.canOpenURL("tovanimenolialite://"));
}

// A desktop's programs for schemes, as a host hands addresses to them.
class DesktopPrograms : public Application::URLOpener {
public:
    std::vector<std::string> schemes;      // a program opens these
    std::vector<std::string> failing;      // a program is named for these but does not start
    std::vector<std::string> handed;
    bool handlesScheme(const std::string& scheme) const override {
        return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
    }
    // Reports through the main run loop, so the caller hears nothing until the loop runs. The
    // result is captured by value because the locals are gone by then.
    void open(const std::string& url, std::function<void(bool)> done) override {
        handed.push_back(url);
        const std::string scheme = url.substr(0, url.find(':'));
        const bool starts = std::find(failing.begin(), failing.end(), scheme) == failing.end();
        foundation::RunLoop::main().post([done, starts] { done(starts); });
    }
};

// With the host's way to the desktop, the desktop's programs decide what opens; an address no
// program takes is said to the person, and the caller hears whether it went.
TEST_F(ApplicationTest, AddressesGoToTheDesktopsProgramsAndOnesThatGoNowhereAreSaid) {
    auto programs = std::make_shared<DesktopPrograms>();
    // "broken" stands in both lists: handlesScheme accepts it, and open then reports that it did
    // not start.
    programs->schemes = {"https", "mailto", "tovanimenolialite", "broken"};
    programs->failing = {"broken"};
    app.setURLOpener(programs);
    struct Case {
        const char* url;
        bool can;      // canOpenURL
        bool handed;   // reached the desktop
        bool opened;   // what the caller heard
    } const cases[] = {
        {"https://example.org/review", true, true, true},
        {"mailto:me@example.org", true, true, true},
        {"tovanimenolialite://", true, true, true},        // installed on this desktop
        {"tel:+15550100", false, false, false},             // the phone's own, no program here
        {"app-settings:", false, false, false},
        {"broken://x", true, true, false},                  // named, but did not start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        programs->handed.clear();
        // Stays empty until the callback runs, which keeps "never answered" apart from "answered
        // false".
        std::optional<bool> heard;
        EXPECT_EQ(app.canOpenURL(c.url), c.can);
        EXPECT_EQ(app.openURL(c.url, [&](bool opened) { heard = opened; }), c.can);
        runLoop();
        EXPECT_EQ(programs->handed, c.handed ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(heard, std::optional<bool>(c.opened));
        auto* alert = ui::AlertBox::current();
        if (c.opened) {
            EXPECT_FALSE(alert);
        } else {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Cannot Open Link");
            EXPECT_NE(alert->message().find(c.url), std::string::npos) << alert->message();
        }
        // An alert left up would be found by the next case, which may expect none.
        ui::AlertBox::dismissAllForTests();
    }
    // The runner's record holds every address handed on.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.org/review", "mailto:me@example.org",
                                                          "tovanimenolialite://", "broken://x"}));
    // Without the host's way the system of the phone answers again, and nothing is said.
    app.setURLOpener(nullptr);
    // The same address was refused while the desktop's programs decided, so removing the opener
    // really changes who answers.
    EXPECT_TRUE(app.openURL("tel:+15550100"));
    EXPECT_FALSE(app.openURL("broken://x"));
    // Gives an alert posted for later the chance to appear before its absence is checked.
    runLoop();
    EXPECT_FALSE(ui::AlertBox::current());
}

TEST_F(ApplicationTest, TheBadgeIsTheNotificationCentresAndPushRequestsAreCounted) {
    app.setApplicationIconBadgeNumber(4);
    EXPECT_EQ(notifications::Center::shared().applicationIconBadgeNumber(), 4);
    notifications::Center::shared().setRemoteDeviceToken(std::vector<std::uint8_t>{9});
    app.registerForRemoteNotifications();
    EXPECT_EQ(app.remoteNotificationRegistrationRequests(), 1);
    // The request is counted at once; the registered state is checked only after the loop has run.
    runLoop();
    EXPECT_TRUE(notifications::Center::shared().isRegisteredForRemoteNotifications());
}

TEST_F(ApplicationTest, BackgroundTasksExpireAfterTheAllowedTime) {
    app.launch();
    int expired = 0;
    auto finished = app.beginBackgroundTask([&] { ++expired; });
    // The identifier is dropped, so nothing can end this task and it is the one that runs out of
    // time.
    app.beginBackgroundTask([&] { ++expired; });
    app.enterBackground();
    app.endBackgroundTask(finished);
    // One second short of the limit nothing has expired; the next advance(2) passes it by one. The
    // task ended by hand does not call its handler.
    advance(Application::kBackgroundTimeAllowed - 1);
    EXPECT_EQ(expired, 0);
    EXPECT_EQ(app.runningBackgroundTasks().size(), 1u);
    advance(2);
    EXPECT_EQ(expired, 1);
    EXPECT_TRUE(app.runningBackgroundTasks().empty());

    // Back in front before the time is up: nothing expires.
    auto task = app.beginBackgroundTask([&] { ++expired; });
    app.enterForeground();
    app.enterBackground();
    // The return to the background started a new allowance. The 100 must stay below
    // kBackgroundTimeAllowed, or the task would expire here.
    advance(100);
    app.enterForeground();
    // A whole allowance passes in front without an expiry, so the count stays at the 1 from the
    // first half.
    advance(Application::kBackgroundTimeAllowed);
    EXPECT_EQ(expired, 1);
    // The handler refers to the local counter, so the task must not outlive this test.
    app.endBackgroundTask(task);
}

} // namespace
