/*
 * Takes the application through launch, loss and return of activity, background and termination,
 * and through the pushes, quick actions and URLs that arrive in between. Events enter through
 * ui::Application and the notification centre, the delegate reacts, and the tests read the effect
 * from a record of service calls, the stored defaults, the shared services and the screen. State
 * carries over from step to step within a test, so the order of events matters. A lock holds back
 * pushes and quick actions until the right passcode is entered, and a push at launch waits for the
 * home screen.
 */
#include <algorithm>

#include "community/MNSocialService.h"
#include "health/MNFitbitService.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNLifestyleService.h"
#include "health/MNWatchAppConnection.h"
#include "model/RegisteredDefaults.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNDataShareService.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "partner/MNRealTimeService.h"
#include "platform/imagecache/ImageCache.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

using S = MNLifecycleService;
using cookies::AcceptPolicy;
using ui::Application;

// Builds the record expected after several activations: the given order, end to end, once per
// round. A count of 0 gives an empty list.
std::vector<S> repeated(const std::vector<S>& order, int times) {
    std::vector<S> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), order.begin(), order.end());
    return out;
}

std::vector<std::string> names(const std::vector<S>& services) {
    std::vector<std::string> out;
    for (S s : services) out.push_back(MNLifecycleServiceName(s));
    return out;
}

AcceptPolicy policy() { return cookies::CookieStorage::shared().cookieAcceptPolicy(); }

class LifecycleTest : public ShellTest {};

// starts(false) returns every start call, while starts(true) leaves out those that follow another
// start of the same service with no stop between. With ten services, the second activation brings
// the first list to 20 and leaves the second at 10; after a background and a third activation they
// stand at 30 and 20.
TEST_F(LifecycleTest, ServicesStartInOrderOnEachActivationAndStopInOrderOnBackground) {
    const std::vector<std::string> startOrder{"MNAccountService",   "MNBackupService",    "MNNotificationService",
                                              "MNRealTimeService",  "MNFitbitService",    "MNLifestyleService",
                                              "MNTtcService",       "MNSocialService",    "MNHealthKitIntegrationService",
                                              "MNDataShareService"};
    // This is not the start order repeated: the TTC service moves up to third place, and
    // MNWebService comes last although it is not among the services started on activation.
    const std::vector<std::string> stopOrder{"MNAccountService",    "MNBackupService",    "MNTtcService",
                                             "MNNotificationService", "MNRealTimeService", "MNFitbitService",
                                             "MNLifestyleService",  "MNSocialService",    "MNHealthKitIntegrationService",
                                             "MNDataShareService",  "MNWebService"};
    ASSERT_EQ(policy(), AcceptPolicy::OnlyFromMainDocumentDomain);

    launch(); // finishes launching and becomes active
    EXPECT_EQ(names(services().starts(false)), startOrder);
    EXPECT_EQ(policy(), AcceptPolicy::Always);
    // The policy in force before the launch is kept in the defaults, as the number 2, while the
    // application runs with Always.
    EXPECT_EQ(defaults().integerForKey(currentCookieAcceptPolicyKey), 2);

    Application::shared().resignActive();
    Application::shared().enterForeground(); // active again, no background between
    EXPECT_EQ(names(services().starts(false)), names(repeated(MenoliaAppDelegate::servicesStartedOnActivation(), 2)));
    EXPECT_EQ(names(services().starts(true)), startOrder); // the second start of each did nothing
    EXPECT_EQ(defaults().integerForKey(currentCookieAcceptPolicyKey), 2); // not the "always" in force
    EXPECT_TRUE(services().stops().empty());

    Application::shared().enterBackground();
    EXPECT_EQ(names(services().stops()), stopOrder);
    EXPECT_EQ(policy(), AcceptPolicy::OnlyFromMainDocumentDomain);
    // With the saved value removed, the next activation takes the platform's policy as new and
    // saves it again, which the 2 after the return to the foreground shows.
    EXPECT_FALSE(defaults().hasStoredValue(currentCookieAcceptPolicyKey));

    Application::shared().enterForeground(); // foreground, then active
    EXPECT_EQ(names(services().starts(false)), names(repeated(MenoliaAppDelegate::servicesStartedOnActivation(), 3)));
    EXPECT_EQ(names(services().starts(true)), names(repeated(MenoliaAppDelegate::servicesStartedOnActivation(), 2)));
    EXPECT_EQ(policy(), AcceptPolicy::Always);
    EXPECT_EQ(defaults().integerForKey(currentCookieAcceptPolicyKey), 2);

    // Ends the application straight from the active state, so termination has to put the policy
    // back without a background step before it.
    Application::shared().terminate();
    EXPECT_EQ(policy(), AcceptPolicy::OnlyFromMainDocumentDomain);
    EXPECT_FALSE(defaults().hasStoredValue(currentCookieAcceptPolicyKey));
}

TEST_F(LifecycleTest, ThePlatformPolicyIsSavedOnceAndPutBackEveryTime) {
    cookies::CookieStorage::shared().setCookieAcceptPolicy(AcceptPolicy::Never);
    launch();
    // Two activations come before each trip to the background. If the second one saved the policy
    // again, it would store Always, and the background would put that back instead of Never.
    for (int round = 0; round < 3; ++round) {
        Application::shared().resignActive();
        Application::shared().enterForeground();
        EXPECT_EQ(policy(), AcceptPolicy::Always);
        Application::shared().enterBackground();
        EXPECT_EQ(policy(), AcceptPolicy::Never) << round;
        Application::shared().enterForeground();
    }
}

TEST_F(LifecycleTest, BackgroundAndTerminationKeepTheScheduledNotificationsWithoutAnotherTurnOfTheLoop) {
    auto& center = notifications::Center::shared();
    const fs::path file = foundation::Folders::data() / "notifications.json";
    ASSERT_FALSE(center.setFile(file));
    launch();
    for (const std::string step : {"background", "terminate"}) {
        SCOPED_TRACE(step);
        notifications::Request request;
        request.fireDate = testsupport::LocalDate(2018, 5, 1, 7, 0);
        // The text names the step, so the request saved in the first round cannot pass for the one
        // of the second.
        request.alertBody = "scheduled before " + step;
        center.schedule(request);
        if (step == "background") Application::shared().enterBackground();
        else Application::shared().terminate();
        // Read straight after the event, with no settling and no time passed, so the file has to
        // be complete by the time the call returns.
        auto text = foundation::readFile(file);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(request.alertBody), std::string::npos);
        Application::shared().enterForeground();
    }
}

TEST_F(LifecycleTest, TheLeastServicesStartOnceUntilStopped) {
    struct Case {
        S service;
        std::function<bool()> started;
    };
    // HealthKit is not in the table because its start depends on a setting; it is tested after the
    // loop.
    const std::vector<Case> cases{
        {S::Account, [] { return MNAccountService::sharedService().started(); }},
        {S::Backup, [] { return MNBackupService::sharedService().started(); }},
        {S::RealTime, [] { return MNRealTimeService::sharedService().started(); }},
        {S::Fitbit, [] { return MNFitbitService::sharedService().started(); }},
        {S::Lifestyle, [] { return MNLifestyleService::sharedService().started(); }},
        {S::Social, [] { return MNSocialService::sharedService().started(); }},
        {S::DataShare, [] { return MNDataShareService::sharedService().started(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MNLifecycleServiceName(c.service));
        // Two starts followed by a single stop must leave the service stopped, so starts are not
        // counted. A further stop must change nothing.
        MenoliaAppDelegate::callService(c.service, true);
        MenoliaAppDelegate::callService(c.service, true);
        EXPECT_TRUE(c.started());
        MenoliaAppDelegate::callService(c.service, false);
        EXPECT_FALSE(c.started());
        MenoliaAppDelegate::callService(c.service, false);
        EXPECT_FALSE(c.started());
    }
    // The health-store service starts only while the integration or an import is on.
    auto& health = MNHealthKitIntegrationService::sharedService();
    MenoliaAppDelegate::callService(S::HealthKit, true);
    EXPECT_FALSE(health.started());
    // The setting is looked at when a start is asked for: the same call that did nothing above
    // works once the key is set. Stopping works while the setting is still on.
    defaults().setBool(MNHealthKitIntegrationService::EnabledSleepImportKey, true);
    MenoliaAppDelegate::callService(S::HealthKit, true);
    EXPECT_TRUE(health.started());
    MenoliaAppDelegate::callService(S::HealthKit, false);
    EXPECT_FALSE(health.started());
}

TEST_F(LifecycleTest, LaunchSetsUpDefaultsTablesClientsAndTheHiddenPage) {
    // Set before the launch, because registering for push happens during it and the account
    // service is expected to hold the token right afterwards.
    notifications::Center::shared().setRemoteDeviceToken(std::vector<std::uint8_t>{1, 2, 3});
    // Both switches are first seen in the opposite position, so their values after the launch
    // prove a change.
    ASSERT_TRUE(StorageClient::loggingEnabled());
    ASSERT_FALSE(StorageClient::reportsErrorsAsValues());
    auto& app = launch();
    EXPECT_TRUE(app.didApplicationLaunch());
    EXPECT_EQ(defaults().integerForKey(PeriodDaysKey), 3);
    ASSERT_EQ(app.ovulationMap().size(), 30u);
    EXPECT_EQ(app.ovulationMap()[1], "14");
    EXPECT_TRUE(app.freshInstall());
    EXPECT_TRUE(defaults().dateForKey(appFirstLaunchDateKey).has_value());
    EXPECT_TRUE(app.contactManager());

    EXPECT_EQ(analytics::AnalyticsClient::first().calls(), (std::vector<std::string>{"configure"}));
    EXPECT_EQ(analytics::RemoteConfig::shared().calls(),
              (std::vector<std::string>{"setDeveloperModeEnabled NO", "setDefaults"}));
    const std::string community = analytics::RemoteConfig::shared().stringForKey("web_social_base_url");
    EXPECT_FALSE(community.empty());
    ASSERT_TRUE(MNWebService::sharedService().configuration());
    // Compared with the remote configuration and not with a fixed address. The defaults of the
    // remote configuration therefore have to be set before the web service takes its host from
    // there.
    EXPECT_EQ(MNWebService::sharedService().configuration()->webHost(), community);
    EXPECT_EQ(MNWebService::sharedService().configuration()->bucket(), "qvbackup-production");
    auto crashes = analytics::CrashReporter::shared().calls();
    ASSERT_EQ(crashes.size(), 2u);
    EXPECT_EQ(crashes[1], "start");
    EXPECT_TRUE(analytics::AnalyticsClient::second().inSession());
    EXPECT_EQ(analytics::RatingPrompt::shared().calls(), (std::vector<std::string>{"appLaunched YES"}));
    // The storage client's two switches.
    EXPECT_FALSE(StorageClient::loggingEnabled());
    EXPECT_TRUE(StorageClient::reportsErrorsAsValues());
    ASSERT_TRUE(app.objectManager());
    ASSERT_TRUE(app.objectManager()->fileCache());
    const auto& cache = app.objectManager()->fileCache()->options();
    EXPECT_EQ(cache.root, foundation::Folders::temporary() / "image_caches");
    EXPECT_FALSE(cache.countsUsage);
    EXPECT_EQ(cache.maxFiles, 200u);
    EXPECT_EQ(cache.maxAge, 86400);

    // The TTC module's page: a 1x1 web view out of sight in the window, handed to the service.
    ASSERT_TRUE(app.ttcjsWebView());
    EXPECT_EQ(MNTtcService::sharedService().ttcjsWebView(), app.ttcjsWebView());
    const auto& subviews = app.window()->subviews();
    // A frame that begins at -1, -1 and is 1 wide and 1 high ends at 0, 0. The view belongs to the
    // window, yet no part of it lies inside the visible area.
    EXPECT_TRUE(std::any_of(subviews.begin(), subviews.end(),
                            [](auto& v) { return v->frame() == ui::Rect{-1, -1, 1, 1}; }));

    // Push registration, and the token handed to the account service.
    EXPECT_EQ(Application::shared().remoteNotificationRegistrationRequests(), 1);
    EXPECT_EQ(MNAccountService::sharedService().deviceToken(), (std::vector<std::uint8_t>{1, 2, 3}));

    // Active and the home screen shown: the router waits for nothing.
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    EXPECT_FALSE(handler.waitForActiveApplicationState());
    EXPECT_FALSE(handler.waitForMainPageAppearance());
    EXPECT_FALSE(handler.waitForPasscodeEntry());
    EXPECT_EQ(app.currentNavController(), app.mainNavController());

    // The first trip to the background ends both the fresh installation and the launch phase, and
    // makes the router wait for the active state again.
    Application::shared().enterBackground();
    EXPECT_FALSE(app.freshInstall());
    EXPECT_FALSE(app.didApplicationLaunch());
    EXPECT_FALSE(analytics::AnalyticsClient::second().inSession());
    EXPECT_TRUE(handler.waitForActiveApplicationState());
    Application::shared().enterForeground();
    EXPECT_TRUE(analytics::AnalyticsClient::second().inSession());
    EXPECT_EQ(analytics::RatingPrompt::shared().calls().back(), "appEnteredForeground YES");
}

TEST_F(LifecycleTest, ALaterLaunchIsNoFreshInstall) {
    const foundation::Date first = testsupport::LocalDate(2017, 1, 5);
    // A stored first-launch date is what tells a later launch from a fresh installation, so the
    // launch must keep it and not replace it with the current date.
    defaults().setDate(appFirstLaunchDateKey, first);
    auto& app = launch();
    EXPECT_FALSE(app.freshInstall());
    EXPECT_EQ(defaults().dateForKey(appFirstLaunchDateKey), first);
}

TEST_F(LifecycleTest, TheSkinColourComesFromTheStoredSkinOrTheDefaultOne) {
    // A name that matches no skin is replaced in the defaults themselves, so later reads find
    // "Nature Girl" too.
    defaults().setString(Skin_type_key, "No Such Skin");
    auto& app = launch();
    EXPECT_EQ(defaults().stringForKey(Skin_type_key), "Nature Girl");
    EXPECT_EQ(app.navBarColor(), *MNSkin::settingsColor("Nature Girl", topnavbarcolors_key));
    app.setNavBarColor(ui::Color::redColor());
    EXPECT_EQ(MNSkin::currentNavBarColor(), ui::Color::redColor());
    app.applySkinToAppearanceProxies();
    EXPECT_EQ(ui::Appearance::navigationBar().barTintColor, ui::Color::redColor());
}

TEST_F(LifecycleTest, DeletePassCodeKeyClearsTheLockAtLaunch) {
    // Asks the launch to remove the lock, once. The key has to be cleared along with it, or a
    // passcode set up later would be wiped at the following launch.
    defaults().setBool(DeletePassCodeKey, true);
    defaults().setBool(PasscodeEnabledKey, true);
    defaults().setBool(TouchIDEnabledKey, true);
    defaults().setInteger(PasscodeAttempts, 4);
    defaults().setDate(LastPasscodeAttemptDate, testsupport::LocalDate(2018, 4, 1));
    defaults().setInteger(LastPasscodeAttemptDateInSeconds, 300);
    defaults().setInteger(PasscodeRebootCount, 1);
    auto& app = launch();
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(TouchIDEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(DeletePassCodeKey));
    // Looks for stored values and not for zeros: the counters and dates are removed altogether, so
    // nothing of the old attempts carries over to a new passcode.
    for (const char* key : {PasscodeAttempts, LastPasscodeAttemptDate, LastPasscodeAttemptDateInSeconds, PasscodeRebootCount})
        EXPECT_FALSE(defaults().hasStoredValue(key)) << key;
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
}

TEST_F(LifecycleTest, QuickActionsArePublishedOnlyWith3DTouchAndNotInPregnancyMode) {
    launch();
    const auto& items = Application::shared().shortcutItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, std::string(MenoliaAppDelegate::QuickActionTypePrefix) + ".addperiodstart");
    EXPECT_EQ(items[0].localizedTitle, "Add Period Start");
    EXPECT_EQ(items[1].type, std::string(MenoliaAppDelegate::QuickActionTypePrefix) + ".addperiodend");
    EXPECT_EQ(items[1].localizedTitle, "Add Period End");
    for (const auto& item : items) {
        EXPECT_EQ(item.localizedSubtitle, "");
        EXPECT_EQ(item.icon, ui::ShortcutIconType::Add);
        EXPECT_TRUE(item.userInfo.is_null());
    }

    // The list is renewed on the way to the background, so turning the mode on beforehand is
    // enough to empty it there.
    defaults().setBool(PregnancyModeEnabledKey, true);
    Application::shared().enterBackground();
    EXPECT_TRUE(Application::shared().shortcutItems().empty());

    // Without 3D Touch nothing is published or removed.
    defaults().setBool(PregnancyModeEnabledKey, false);
    // With pregnancy mode off again, the two items would come back if the list were renewed. That
    // it stays empty shows that the step is skipped without 3D Touch.
    Application::shared().setForceTouchCapability(ui::ForceTouchCapability::Unavailable);
    Application::shared().enterForeground();
    Application::shared().enterBackground();
    EXPECT_TRUE(Application::shared().shortcutItems().empty());
}

TEST_F(LifecycleTest, QuickActionsAreMappedAndWaitForTheLock) {
    auto& app = launch();
    struct Case {
        std::string type;
        bool companion;
        bool acted;
        unsigned kind;
    };
    // The part after the last dot decides: "x.y.addperiodstart" gives 3, and a name without a dot
    // is taken whole. "x.addperiodstartx" leaves 0, because the name has to fit exactly. In
    // companion mode the start is still recognised as 3 but not acted on, so the call returns
    // false.
    const std::vector<Case> cases{
        {"com.menolia.app.viewcalendar", false, true, 1}, {"x.addnote", false, true, 2},
        {"x.y.addperiodstart", false, true, 3},           {"addperiodend", false, true, 4},
        {"x.addperiodstartx", false, false, 0},           {"x.addperiodstart", true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        defaults().setInteger(MNApplicationModeKey, c.companion ? 1 : 0);
        EXPECT_EQ(Application::shared().performShortcutItem(ui::ShortcutItem{c.type, "", "", ui::ShortcutIconType::None, nullptr}),
                  c.acted);
        EXPECT_EQ(app.quickActionType(), c.kind);
        // Without a lock the home screen takes the action at once.
        EXPECT_FALSE(app.needToHandleQuickAction());
        // With no period under way there is nothing to end, and the home screen says so.
        if (c.kind == 4) {
            EXPECT_TRUE(driver.pressAlertButton("OK"));
        }
    }
    // The last case left companion mode on, in which the action below would be refused.
    defaults().setInteger(MNApplicationModeKey, 0);

    // With the lock on, the action waits for the correct passcode.
    defaults().setBool(PasscodeEnabledKey, true);
    for (auto [key, digit] : {std::pair{PasscodeKey0, 1}, {PasscodeKey1, 9}, {PasscodeKey2, 8}, {PasscodeKey3, 4}})
        defaults().setInteger(key, digit);
    Application::shared().enterBackground();
    ASSERT_TRUE(app.passcodeViewController());
    EXPECT_TRUE(Application::shared().performShortcutItem(
        ui::ShortcutItem{"x.addperiodstart", "", "", ui::ShortcutIconType::None, nullptr}));
    EXPECT_TRUE(app.needToHandleQuickAction());
    for (const char* d : {"1", "9", "8", "4"}) ASSERT_TRUE(driver.tap(d));
    // The four digits are checked after a delay, so the clock has to move before the lock can go.
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    // Cleared by the unlocking, so the same action is not run again the next time a lock is
    // released.
    EXPECT_FALSE(app.needToHandleQuickAction());
}

TEST_F(LifecycleTest, TheLockGoesUpInTheBackgroundAndACorrectPasscodeReleasesTheHeldPush) {
    auto& app = launch();
    defaults().setBool(PasscodeEnabledKey, true);
    for (auto [key, digit] : {std::pair{PasscodeKey0, 2}, {PasscodeKey1, 0}, {PasscodeKey2, 1}, {PasscodeKey3, 8}})
        defaults().setInteger(key, digit);
    Application::shared().enterBackground();
    ASSERT_TRUE(app.passcodeViewController());
    EXPECT_EQ(app.passcodeViewController()->title(), "Menolia");
    EXPECT_EQ(app.passcodeViewController()->operationMode(), 0);
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    EXPECT_TRUE(handler.waitForPasscodeEntry());

    // Counts the companion messages that get through the router, which shows whether a push was
    // held, dropped or delivered twice.
    int received = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionMessageReceivedNotification, [&](const foundation::Notification&) { ++received; });
    Application::shared().enterForeground();
    EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
    // A push opened while locked is held.
    notifications::Delivery push;
    push.remote = true;
    push.request.userInfo = {{"tag", "COMPANION_MESSAGE"}};
    notifications::Center::shared().open(push);
    EXPECT_EQ(received, 0);

    // Wrong in the last digit only, 7 for 8. Four new taps are enough for the next attempt, so the
    // failed entry must have been cleared.
    for (const char* d : {"2", "0", "1", "7"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_TRUE(app.passcodeViewController()); // wrong: still locked
    EXPECT_TRUE(driver.shows("1 Failed Passcode Attempt"));
    for (const char* d : {"2", "0", "1", "8"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_FALSE(handler.waitForPasscodeEntry());
    EXPECT_EQ(received, 1);

    // A second trip to the background puts up a new lock; an existing one is not doubled.
    Application::shared().enterBackground();
    // Kept as a plain pointer to compare identity: after a return without unlocking, the next trip
    // to the background must find the same controller.
    auto* first = app.passcodeViewController();
    ASSERT_TRUE(first);
    Application::shared().enterForeground();
    Application::shared().enterBackground();
    EXPECT_EQ(app.passcodeViewController(), first);
}

TEST_F(LifecycleTest, PushMessagesInFrontAskTheRouter) {
    launch();
    int received = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionMessageReceivedNotification, [&](const foundation::Notification&) { ++received; });
    struct Case {
        nlohmann::json payload;
        unsigned presentation;
        int handled;
    };
    // A companion message is taken by the application itself, so it is presented without an alert
    // and counted once. The other two are shown to the user and not counted.
    const std::vector<Case> cases{
        {{{"aps", {{"alert", "hi"}}}}, notifications::kPresentAlert, 0},
        {{{"tag", "COMPANION_MESSAGE"}, {"aps", {{"badge", 3}}}}, notifications::kPresentNone, 1},
        {{{"tag", "WS_NEW_FOLLOWER"}}, notifications::kPresentAlert, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        received = 0;
        notifications::Center::shared().receiveRemoteNotification(c.payload);
        ASSERT_FALSE(notifications::Center::shared().delivered().empty());
        EXPECT_EQ(notifications::Center::shared().delivered().back().presentation, c.presentation);
        EXPECT_EQ(received, c.handled);
    }
    // The 3 was set by the second case. The third push has no badge and must leave it as it is.
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 3);
}

TEST_F(LifecycleTest, APushThatLaunchedTheApplicationWaitsForTheHomeScreen) {
    int received = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionMessageReceivedNotification, [&](const foundation::Notification&) { ++received; });
    // Launched by hand to look at the time between becoming active and the home screen, which a
    // fully settled launch would already have passed.
    delegate_ = std::make_shared<MenoliaAppDelegate>();
    Application::shared().setDelegate(delegate_);
    Application::shared().launch({{ui::LaunchOptionsRemoteNotificationKey, {{"tag", "COMPANION_MESSAGE"}}}});
    // Active, but the home screen has not appeared yet.
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(MNRemoteNotificationHandler::sharedHandler().waitForMainPageAppearance());
    settleLaunch();
    EXPECT_EQ(received, 1);
}

TEST_F(LifecycleTest, OpenedURLsWhileRunning) {
    auto& app = launch();
    // A backup is the store's database file.
    const fs::path file = foundation::Folders::temporary() / "mail.backup";
    fs::copy_file(liveFile(), file, fs::copy_options::overwrite_existing);
    // The URLs are delivered to an application in the background, so each round below goes back
    // there before the next one.
    Application::shared().enterBackground();

    // Not a readable file, or a scheme nobody handles: nothing happens.
    for (const std::string& url : std::vector<std::string>{"file:///no/such/file.backup", "https://example.org/x.backup",
                                                          "mailbox:whatever",
                                                          "file://" + foundation::Folders::temporary().string()}) {
        // The call returns true even for an address nobody acts on, so the proof lies in the
        // missing alert and the empty restoreFromEmailURL(). The last address names a folder that
        // exists: being there is not enough, it has to be a file.
        EXPECT_TRUE(Application::shared().deliverURL(url)) << url;
        EXPECT_EQ(ui::AlertBox::current(), nullptr) << url;
        EXPECT_FALSE(app.restoreFromEmailURL()) << url;
        Application::shared().enterBackground();
    }

    // A backup file asks first; "Cancel" keeps the file waiting and changes nothing.
    const std::string url = "file://" + file.string();
    EXPECT_TRUE(Application::shared().deliverURL(url));
    EXPECT_EQ(alertTitle(), "Restore From Email");
    EXPECT_EQ(alertMessage(), "This will overwrite any data you have entered into this app.");
    EXPECT_EQ(ui::AlertBox::current()->tag(), MenoliaAppDelegate::RestoreFromEmailAlertTag);
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(app.restoreFromEmailURL(), url);

    // The hand-over scheme marks the return; a community link closes what covers the home screen.
    Application::shared().enterBackground();
    Application::shared().deliverURL("tovanimenolia://import");
    EXPECT_TRUE(app.launchedByLite());
    app.mainNavController()->presentViewController(std::make_shared<ui::ViewController>(), false);
    Application::shared().deliverURL("tovanimenoliasocial://groups/1");
    driver.settle();
    EXPECT_EQ(app.mainNavController()->presentedViewController(), nullptr);
    Application::shared().deliverURL("tovanimenoliafitbit://auth?status=1");
    EXPECT_TRUE(Application::shared().deliverURL(""));
}

TEST_F(LifecycleTest, CompanionCalendarCarriesTheLockAndTheDelegateTakesItDown) {
    // With this key on, the launch leads to the companion calendar and there is no main navigation
    // controller. The lock then sits on the calendar, yet the delegate still holds it and takes it
    // down after the right digits.
    defaults().setBool(CompanionPushPullKey, true);
    defaults().setBool(PasscodeEnabledKey, true);
    for (auto [key, digit] : {std::pair{PasscodeKey0, 5}, {PasscodeKey1, 5}, {PasscodeKey2, 5}, {PasscodeKey3, 5}})
        defaults().setInteger(key, digit);
    auto& app = launch();
    EXPECT_EQ(app.mainNavController(), nullptr);
    ASSERT_TRUE(app.passcodeViewController());
    EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.tap("5"));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "CalendarViewController");
    EXPECT_FALSE(MNRemoteNotificationHandler::sharedHandler().waitForPasscodeEntry());
}

TEST_F(LifecycleTest, ReturningRefreshesTheScreenOnTop) {
    auto& app = launch();
    // Written with this-> because the variable being declared hides the fixture's method of the
    // same name.
    auto* home = this->home();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->dayLeftLabel()->text(), "0 Days Left");
    // Changes the data behind a screen that is already loaded. The label would go on showing 0
    // until something refreshes it, and the return to the foreground has to do that.
    addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    EXPECT_EQ(app.currentNavController(), app.mainNavController());
    EXPECT_EQ(home->dayLeftLabel()->text(), "15 Days Left");
}

} // namespace
} // namespace shelltest
