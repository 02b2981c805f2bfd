// What the home screen does at each start and return beyond its countdown: the first-run screen,
// the one-time notices and offers, the backup prompts and the automatic online backup, quick
// actions behind the lock, the account and partner badges, the community with its heartbeat, and
// the older contacts-sync push. The online services that would need a server are recording
// doubles here.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/MNSocialService.h"
#include "community/web/WebSocialNotifications.h"
#include "community/WebSocialController.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "online/MNAccountService.h"
#include "online/MNAccountSetupTableViewController.h"
#include "online/MNBackupService.h"
#include "partner/GContactsSyncManager.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "online/EmailBackup.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "shell/SettingsViewController.h"
#include "tests/shell/ShellFixture.h"

using testsupport::LocalDate;

namespace {

// Launches the whole application at a chosen date and checks what the home screen asks, opens,
// sends and remembers. The online calls are replaced by doubles that only record, so a test reads
// its outcome from counters, the stored defaults, the current alert and the class of the visible
// screen. Most tests go through start(), which may lay down records first, then launches and lets
// the first appearance finish; after that they call the prompts directly or post the notifications
// the services would post. Much of the state is shared by the process, so the destructor restores
// it and loops clear what an earlier case left.
class HomeHooksTest : public shelltest::ShellTest {
protected:
    HomeHooksTest() {
        resetAccount();
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        // The doubles go into the fixture's dependencies here because the launch happens later, in
        // the test body, and its first appearance may already log in, check the service and back
        // up.
        HomeServiceCalls& calls = dependencies_.homeCalls;
        calls.login = [this] { ++logins; };
        calls.checkBackupServiceVersion = [this] { ++serviceChecks; };
        calls.autoBackup = [this] { ++autoBackups; };
        calls.sendHeartBeat = [this] {
            // The time is kept, not just a count, so that the community test can measure the 600
            // seconds between beats.
            heartBeats.push_back(foundation::Clock::bootTime());
            return nullptr;
        };
        calls.resendActivation = [this](const std::string& email, std::function<void()> ok, std::function<void()> failed) {
            resendEmails.push_back(email);
            // The answer comes on the main loop, as the web service delivers it.
            foundation::dispatchMain([this, ok, failed] {
                // The outcome is read when the answer is delivered, not when the request is made,
                // so a test has to set resendSucceeds before it lets the loop turn.
                if (resendSucceeds) ok();
                else failed();
                // Looked at in the same turn as the callback. An alert that the callback only
                // queued for a later turn would not be visible yet, and this would stay false.
                resendShownByTheAnswer = dynamic_cast<ui::AlertController*>(driver.visibleViewController()) != nullptr;
            });
            return nullptr;
        };
    }
    // All of this belongs to the process and not to the fixture. A test that left mail switched
    // off, companion mode on or the network unreachable would change the tests that run after it.
    ~HomeHooksTest() override {
        // The tests behind the lock lower the iterations to 10; the ones that follow get the
        // default back.
        PasscodeStore::setIterations(PasscodeStore::kDefaultIterations);
        mail::ComposeViewController::setCanSendMail(true);
        ui::WebView::setEngineFactory(nullptr);
        MNBackupService::sharedService().setVersionUpdateForTesting(nullptr, MNServiceVersionUpdateStatusNone);
        MNDataShareService::sharedService().resetForTesting();
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        resetAccount();
    }
    // Also used between the cases of a loop, where no new fixture is made.
    static void resetAccount() {
        auto& account = MNAccountService::sharedService();
        account.setAccountStatusForTesting(MNAccountStatusNotStarted);
        account.setCurrentUserInfo(std::nullopt);
    }

    // Records made before the launch, as an earlier run left them; then the launch at `now`.
    MainViewController& start(foundation::Date now, const std::function<void()>& records = {}) {
        // The clock comes first, so that the defaults, the records and the launch all see `now`.
        foundation::Clock::setWall(now);
        RegisterDefaultSettings();
        if (records) {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
            // function returns a reference.
            EXPECT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
            EXPECT_TRUE(MNDataStore::defaultStore().migrateDB());
            records();
            // The store is dropped after the records are saved, so that the launch opens it afresh
            // from disk.
            MNDataStore::resetForTesting();
        }
        launch();
        // The home screen tries the automatic backup a second after it appears. Letting that
        // second pass here means that a test with records and a backup due starts with autoBackups
        // at 1 and not with one still to come.
        advance(1);
        driver.settle();
        // The reference belongs to this launch. A test that starts more than once asks home()
        // again afterwards.
        return *home();
    }
    // One start, eleven days before the 3 March used by most tests. It is there to make the store
    // non-empty, which is what several prompts look at.
    static void onePeriod() { addPeriodStarts({LocalDate(2019, 2, 20)}); }
    // Empty when no controller is visible, so a comparison with a class name fails instead of
    // crashing.
    std::string visible() const {
        auto* top = driver.visibleViewController();
        return top ? top->className() : std::string();
    }
    // Only posts the message. The account service keeps the status it had, so a test that needs
    // the two to agree sets the service first.
    static void postStatus(std::uint64_t status) {
        foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification,
                                                             {{"accountStatus", status}});
    }
    // Stands for "no alert" with -1, which lets one comparison tell both that an alert is up and
    // which one it is.
    static long alertTag() {
        auto* a = ui::AlertBox::current();
        return a ? a->tag() : -1;
    }

    int logins = 0, serviceChecks = 0, autoBackups = 0;
    std::vector<double> heartBeats;
    std::vector<std::string> resendEmails;
    bool resendSucceeds = true;
    bool resendShownByTheAnswer = false;
};

// ---- First run, notice and offer --------------------------------------------------------------------

TEST_F(HomeHooksTest, TheGetStartedScreenGreetsAFreshEmptyInstallationAtItsFirstAppearanceOnly) {
    // Set before start(), because start() is what launches.
    firstRun_ = true;
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    EXPECT_EQ(visible(), "MNGetStartedViewController");
    EXPECT_TRUE(screen.loadedGetStartedVC());
    // The key is stored as soon as the screen has been shown, before anything on it is tapped.
    EXPECT_TRUE(defaults().boolForKey(hasShownAccountSignupKey));
    ASSERT_TRUE(driver.tap("Let's Get Started!"));
    ASSERT_TRUE(driver.tap("Skip this step >"));
    EXPECT_EQ(visible(), "MainViewController");
    // The next appearance finds the key set.
    ASSERT_TRUE(driver.tap("settings"));
    ASSERT_TRUE(driver.tap("Home"));
    EXPECT_EQ(visible(), "MainViewController");
    // The flag speaks of the latest appearance: it was true for the first one and is false again
    // on the same screen object now.
    EXPECT_FALSE(screen.loadedGetStartedVC());
}

// Each case supplies a single reason for the screen to stay away and is otherwise a fresh
// installation, so a pass shows that any one of the three is enough.
TEST_F(HomeHooksTest, TheGetStartedScreenStaysAwayWithDataAnAccountOrAnEarlierStart) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> records;
    };
    const Case cases[] = {
        {"periods", nullptr, [] { onePeriod(); }},
        {"an account's e-mail", [] { defaults().setString(onlineBackupEmailKey, "ann@example.com"); }, nullptr},
        {"an earlier start", [] { defaults().setDate(appFirstLaunchDateKey, LocalDate(2019, 1, 1)); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents());
        std::filesystem::create_directories(documents());
        // The keys of all cases are removed, including the one that marks the screen as shown.
        // Otherwise an earlier case could be the reason why a later one passes.
        for (const char* key : {hasShownAccountSignupKey, onlineBackupEmailKey, appFirstLaunchDateKey})
            defaults().removeObjectForKey(key);
        firstRun_ = true;
        // Defaults are written before start(), so the launch finds them; records go through
        // start(), which has to open the store for them first.
        if (c.before) c.before();
        start(LocalDate(2019, 3, 3, 9), c.records);
        EXPECT_EQ(visible(), "MainViewController");
        EXPECT_FALSE(home()->loadedGetStartedVC());
    }
}

// The notice needs the 7.4 key together with the 7.0 or the 7.1 key, and the 7.4.5 key must be
// missing. The 7.4 key alone shows nothing, and the same pair with the 7.4.5 key added shows
// nothing either.
TEST_F(HomeHooksTest, TheNewVersionNoticeShowsOnceForAnUpdateFromSevenFour) {
    struct Case {
        std::vector<const char*> set;
        bool shown;
    };
    const Case cases[] = {
        {{hasLaunched74Key, hasLaunched70Key}, true},
        {{hasLaunched74Key, hasLaunched71Key}, true},
        {{hasLaunched74Key}, false},
        {{hasLaunched74Key, hasLaunched70Key, hasLaunched745Key}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set.size());
        // The launch of the case before has set all four keys, as checked at the end of the loop,
        // so each case begins by removing them.
        for (const char* key : {hasLaunched70Key, hasLaunched71Key, hasLaunched74Key, hasLaunched745Key})
            defaults().removeObjectForKey(key);
        for (const char* key : c.set) defaults().setBool(key, true);
        start(LocalDate(2019, 3, 3, 9));
        EXPECT_EQ(alertTitle() == "New in version:", c.shown);
        if (c.shown) {
            EXPECT_EQ(alertMessage(), "1. 2 new free skins! lux girl and glow girl\n 2. fertility tracking");
            // Answered, so that the alert is not still up when the next case looks at the title.
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        // The keys are set by every launch, whether or not the notice showed. That is what keeps
        // it from coming a second time.
        for (const char* key : {hasLaunched70Key, hasLaunched71Key, hasLaunched74Key, hasLaunched745Key})
            EXPECT_TRUE(defaults().boolForKey(key)) << key;
    }
}

// Follows one offer through its states on a single launch: the other edition missing, then
// installed, then already asked, and last a store that holds data. Only the first leaves the key
// unset, so only then can the offer still come later.
TEST_F(HomeHooksTest, TheImportOfferNeedsTheFreeEditionAndAnEmptyStore) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    // Not installed: nothing, and the offer is tried again later.
    EXPECT_EQ(alertTag(), -1);
    EXPECT_FALSE(defaults().hasStoredValue(hasPromptedImportFromLiteKey));

    ui::Application::shared().registerInstalledScheme("tovanimenolialite");
    // The scheme was registered after the launch had made its own attempt, so the offer is asked
    // for by hand.
    screen.prompts().importFromLiteIfNeeded();
    EXPECT_EQ(alertTag(), HomePrompts::kImportFromLiteAlertTag);
    // Stored when the alert is shown, before any button is pressed, so an unanswered offer counts
    // as made.
    EXPECT_TRUE(defaults().boolForKey(hasPromptedImportFromLiteKey));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    const auto& opened = ui::Application::shared().openedURLs();
    EXPECT_NE(std::find(opened.begin(), opened.end(), "tovanimenolialite://"), opened.end());
    // Asked once only.
    screen.prompts().importFromLiteIfNeeded();
    EXPECT_EQ(alertTag(), -1);

    // With data the key is set and nothing is asked.
    defaults().removeObjectForKey(hasPromptedImportFromLiteKey);
    onePeriod();
    screen.prompts().importFromLiteIfNeeded();
    EXPECT_EQ(alertTag(), -1);
    EXPECT_TRUE(defaults().boolForKey(hasPromptedImportFromLiteKey));
}

// Here the scheme is registered before the launch, so the offer comes by itself, on top of the
// get-started screen of a first run. Accepting it has to clear that screen as well as open the
// address.
TEST_F(HomeHooksTest, TheImportOfferClosesTheGetStartedScreenBeforeOpeningTheFreeEdition) {
    firstRun_ = true;
    ui::Application::shared().registerInstalledScheme("tovanimenolialite");
    start(LocalDate(2019, 3, 3, 9));
    EXPECT_EQ(visible(), "MNGetStartedViewController");
    EXPECT_EQ(alertTag(), HomePrompts::kImportFromLiteAlertTag);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    driver.settle();
    EXPECT_EQ(visible(), "MainViewController");
    // Checks the root of the stack as well as the visible screen, so a second home screen
    // presented on top would not pass.
    EXPECT_EQ(app().mainNavController()->viewControllers().front().get(), home());
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "tovanimenolialite://");
}

// ---- Backup prompts and the automatic backup ----------------------------------------------------

TEST_F(HomeHooksTest, BackupPromptsMoveTheNextDateByWholeDaysFromMidnight) {
    struct Case {
        const char* name;
        // The schedule as stored: 0 is weekly, 1 is monthly and 2 is never.
        long schedule;
        foundation::Date now;
        foundation::Date next;
    };
    // New York: the clocks go forward on 10 March 2019; the next prompt is still at midnight.
    const Case cases[] = {
        {"weekly", 0, LocalDate(2019, 3, 3, 9), LocalDate(2019, 3, 10)},
        {"monthly, the first time a week", 1, LocalDate(2019, 3, 3, 9), LocalDate(2019, 3, 10)},
        {"across the change of the clocks", 1, LocalDate(2019, 3, 5, 23, 30), LocalDate(2019, 3, 12)},
    };
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::Clock::setWall(c.now);
        defaults().setInteger(backupScheduleKey, c.schedule);
        // Without a stored date the prompt counts as the first one. It only sets a date a week
        // ahead, for the monthly schedule too, and asks nothing.
        defaults().removeObjectForKey(nextBackupDateKey);
        screen.prompts().promptForBackupIfNeeded();
        // In the last case the clock stands at 23:30 on 5 March and the date has to be 12 March at
        // 0:00. Seven times 86,400 seconds from midnight on the 5th would give 1:00, because the
        // night of the 10th is an hour short.
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), c.next);
        EXPECT_EQ(alertTag(), -1);
    }
    // Never: nothing stored.
    defaults().setInteger(backupScheduleKey, 2);
    defaults().removeObjectForKey(nextBackupDateKey);
    screen.prompts().promptForBackupIfNeeded();
    EXPECT_FALSE(defaults().dateForKey(nextBackupDateKey));
}

// Takes the prompt through its two forms on one launch. What separates them is
// donePromptingOnlineBackupKey: unset, the sign-up offer comes; once that has been made, the same
// call gives the backup-due alert.
TEST_F(HomeHooksTest, TheSignupOfferAndTheBackupDueAlertEachMoveThePromptOnByTheirSchedule) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9), [] { onePeriod(); });
    defaults().setInteger(backupScheduleKey, 1);
    // Two days in the past, so the prompt is due at once.
    defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));

    // No e-mail backup yet: the sign-up offer, once; Cancel moves the prompt thirty days on.
    screen.prompts().promptForBackupIfNeeded();
    EXPECT_EQ(alertTag(), HomePrompts::kSignupOfferAlertTag);
    EXPECT_EQ(alertMessage(), "Would you like to set up an account to automatically backup your data every month?");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    // Counted from today and not from the date that was due: 3 March and thirty days is 2 April,
    // while 1 March would have given 31 March.
    EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 4, 2));
    EXPECT_TRUE(defaults().boolForKey(donePromptingOnlineBackupKey));

    // Then the backup-due alert; "Email Backup" makes the mail, weekly moves by seven days.
    defaults().setInteger(backupScheduleKey, 0);
    defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 2));
    screen.prompts().promptForBackupIfNeeded();
    EXPECT_EQ(alertTag(), HomePrompts::kBackupDueAlertTag);
    EXPECT_EQ(alertMessage(), "You are scheduled to backup your data. Continue?");
    ASSERT_TRUE(driver.pressAlertButton("Email Backup"));
    // Again from today: 3 March and seven days is the 10th, where the date that was due, the 2nd,
    // would give the 9th.
    EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 10));
    EXPECT_NE(app().backupPicker(), nullptr);
    EXPECT_NE(visible().find("Compose"), std::string::npos) << visible();
}

// The home screen normally hides the navigation bar and the setup needs it, so the bar has to come
// with the setup and go when it is left. The test follows it both ways.
TEST_F(HomeHooksTest, TheSignupOfferOpensTheAccountSetupWithTheBar) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    defaults().setInteger(backupScheduleKey, 1);
    defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));
    screen.prompts().promptForBackupIfNeeded();
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    driver.settle();
    auto* setup = dynamic_cast<MNAccountSetupTableViewController*>(driver.visibleViewController());
    // Asserted, because the checks below and the call to the delegate all use the pointer.
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->message(),
              "Your app data is not being backed up. Without a backup, if you lose or change your phone, or "
              "accidentally delete your app, your app data can not be recovered.\n\nTo back up your data, sign up "
              "for a free Menolia account. Or if you already have a Menolia account, sign in to your existing "
              "account.");
    EXPECT_FALSE(setup->showRestoreEmailOption());
    // Asks the setup to take the bar away when it leaves, so that the home screen is not left with
    // it.
    EXPECT_TRUE(setup->hideNavigationBarOnDisappear());
    EXPECT_FALSE(app().mainNavController()->isNavigationBarHidden());
    // Finishing or cancelling hides the bar again.
    screen.accountLinks().accountSetupTableViewControllerDidCancel(*setup);
    driver.settle();
    EXPECT_TRUE(app().mainNavController()->isNavigationBarHidden());
}

// The age of the last backup is counted in calendar days of the local zone. From 1 February at
// 23:00 to 3 March at 0:01 is thirty days on the calendar, though little more than twenty-nine
// times 24 hours, and the backup is due; from 2 February it is one day short.
TEST_F(HomeHooksTest, TheAutomaticBackupRunsFromTheThirtiethLocalDay) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    // An empty store backs up nothing.
    screen.prompts().checkForOnlineBackup();
    EXPECT_EQ(autoBackups, 0);
    // Added only after the check on the empty store, so that from here on the dates and settings
    // alone decide.
    onePeriod();

    struct Case {
        const char* name;
        foundation::Date now;
        foundation::Date last;
        // Applied after the loop has put the ordinary settings back. The two cases that use it
        // have a backup months old, so only the setting can hold the backup back.
        std::function<void()> setting;
        bool runs;
    };
    const Case cases[] = {
        {"30 days since 23:00", LocalDate(2019, 3, 3, 0, 1), LocalDate(2019, 2, 1, 23), nullptr, true},
        {"29 days", LocalDate(2019, 3, 3, 0, 1), LocalDate(2019, 2, 2, 23), nullptr, false},
        // Thirty civil days across the spring change: due at midnight, an hour before 30 x 86,400 s.
        {"across the change of the clocks", LocalDate(2019, 3, 31, 0, 30), LocalDate(2019, 3, 1, 10), nullptr, true},
        {"logged out", LocalDate(2019, 3, 3, 9), LocalDate(2019, 1, 1),
         [] { MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusLoggedOut); }, false},
        {"manual backups", LocalDate(2019, 3, 3, 9), LocalDate(2019, 1, 1),
         [] { defaults().setBool(onlineBackupScheduleKey, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status and schedule are put back for every case. Without this, "manual backups" would
        // still be logged out and would pass for the wrong reason.
        MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusActive);
        defaults().setBool(onlineBackupScheduleKey, false);
        if (c.setting) c.setting();
        foundation::Clock::setWall(c.now);
        defaults().setDate(onlineLastBackupDateKey, c.last);
        autoBackups = 0;
        // Called directly and not through an appearance, so there is no one-second wait and the
        // counter can be read at once.
        screen.prompts().checkForOnlineBackup();
        EXPECT_EQ(autoBackups, c.runs ? 1 : 0);
    }
}

// Cancelling the update prompt stores the time, and the service is then not asked again for thirty
// days. The backup does not wait with it: on 1 April, the twenty-ninth day, it runs while the
// check does not, and on 2 April the check is made again.
TEST_F(HomeHooksTest, TheServiceCheckWaitsThirtyDaysAfterTheUpdatePrompt) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9), [] { onePeriod(); });
    // The launch's appearance has checked and backed up once.
    MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusActive);
    EXPECT_EQ(serviceChecks, 1);
    EXPECT_EQ(autoBackups, 1);

    foundation::Clock::setWall(LocalDate(2019, 3, 3, 12));
    // The prompt needs a description with a message; the "Cancel" pressed next is the button of
    // this alert.
    MNBackupService::sharedService().setVersionUpdateForTesting({{"message", {{"en", "New"}}}});
    screen.prompts().checkForBackupVersionUpdate();
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    // The time of day is stored too, which is why the later check is placed at 12:00 on the
    // thirtieth day.
    EXPECT_EQ(defaults().dateForKey(onlineBackupLastServiceCheckDate), LocalDate(2019, 3, 3, 12));
    foundation::Clock::setWall(LocalDate(2019, 4, 1, 9));
    screen.prompts().checkForOnlineBackup();
    EXPECT_EQ(serviceChecks, 1);
    // The double only counts and stores no date of a last backup, so the backup remains due and
    // runs at each check.
    EXPECT_EQ(autoBackups, 2);
    foundation::Clock::setWall(LocalDate(2019, 4, 2, 12));
    screen.prompts().checkForOnlineBackup();
    EXPECT_EQ(serviceChecks, 2);
}

// Going to the settings and back gives the second appearance. The two steps of 0.9 and 0.2 seconds
// lie on either side of the one-second delay, so a backup made at once and one that never comes
// would both be noticed.
TEST_F(HomeHooksTest, EachAppearanceOutsideCompanionModeTriesTheBackupASecondLater) {
    start(LocalDate(2019, 3, 3, 9), [] { onePeriod(); });
    MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusActive);
    EXPECT_EQ(autoBackups, 1) << "the launch's appearance";
    ASSERT_TRUE(driver.tap("settings"));
    ASSERT_TRUE(driver.tap("Home"));
    advance(0.9);
    EXPECT_EQ(autoBackups, 1);
    advance(0.2);
    EXPECT_EQ(autoBackups, 2);
    // The mode is changed before the appearance is repeated by hand, and the wait of two seconds
    // is well past the delay, so the unchanged count means that no backup was started.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    home()->viewDidAppear(false);
    advance(2);
    EXPECT_EQ(autoBackups, 2);
}

// ---- Service update prompts ---------------------------------------------------------------------

TEST_F(HomeHooksTest, ServiceUpdatePromptsTakeOnlyTextsAndOpenOnlyWebAddresses) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    struct Case {
        const char* name;
        // Given as the service might send it, with values of the wrong type where a case wants
        // them. The prompt has to take any of these shapes without failing.
        nlohmann::json description;
        const char* language;
        // Empty when the description holds no usable text; the alert still comes up then. A
        // language that is not in the dictionary falls back: "fr" finds only "en" and "de" and
        // gets the English "A".
        const char* message;
        const char* opened; // null: "Update" opens nothing
    };
    const Case cases[] = {
        {"another scheme", {{"message", {{"en", "A"}, {"de", "B"}}}, {"url", "javascript:x"}}, "fr", "A", nullptr},
        {"a text, not a dictionary", {{"message", "oops"}}, "en", "", nullptr},
        {"the first language", {{"message", {{"en", "A"}, {"de", "B"}}}, {"url", "https://example.com/u"}}, "de", "B",
         "https://example.com/u"},
        {"a number for a text", {{"message", {{"en", 5}}}, {"url", 7}}, "en", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults().setObject(AppleLanguagesKey, nlohmann::json::array({c.language}));
        // The list of opened addresses grows over all the cases, so each one compares with the
        // length it found.
        const std::size_t before = ui::Application::shared().openedURLs().size();
        MNBackupService::sharedService().setVersionUpdateForTesting(c.description);
        screen.prompts().checkForBackupVersionUpdate();
        EXPECT_EQ(alertTag(), HomePrompts::kBackupServiceUpdateAlertTag);
        EXPECT_EQ(alertMessage(), c.message);
        ASSERT_TRUE(driver.pressAlertButton("Update"));
        const auto& opened = ui::Application::shared().openedURLs();
        // Asserted before back() is used. For the script address and the number the length must
        // not change, although the button is pressed all the same.
        ASSERT_EQ(opened.size(), before + (c.opened ? 1 : 0));
        if (c.opened) {
            EXPECT_EQ(opened.back(), c.opened);
        }
    }
}

// Nothing chosen in the defaults: both prompts speak the desktop's first language.
TEST_F(HomeHooksTest, ServiceUpdatePromptsSpeakTheDesktopsLanguage) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    defaults().removeObjectForKey(AppleLanguagesKey);
    // With the key removed from the defaults, this list is the only source for the language.
    // German comes first, so the German text is taken although English is offered too.
    foundation::Locale::setDesktopLanguages({"de", "en"});
    const nlohmann::json description = {{"message", {{"en", "Update"}, {"de", "Aktualisieren"}}},
                                        {"url", "https://example.com/u"}};
    MNBackupService::sharedService().setVersionUpdateForTesting(description);
    screen.prompts().checkForBackupVersionUpdate();
    EXPECT_EQ(alertTag(), HomePrompts::kBackupServiceUpdateAlertTag);
    EXPECT_EQ(alertMessage(), "Aktualisieren");
    // The first alert is closed before the second service reports, so that the tag and the message
    // read next belong to the new one.
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    MNDataShareService::sharedService().setVersionUpdateForTesting(description);
    screen.prompts().dataShareVersionUpdateChanged();
    EXPECT_EQ(alertTag(), HomePrompts::kDataShareServiceUpdateAlertTag);
    EXPECT_EQ(alertMessage(), "Aktualisieren");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
}

// The prompts keep hold of their alert while it is up and let go when it is answered. This is what
// stops a second one and later allows the question to be put again.
TEST_F(HomeHooksTest, TheDataShareUpdatePromptShowsOnceUntilAnswered) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    // The dictionary has "pt" but not "pt-BR", so the region has to be dropped to find the
    // Portuguese text.
    defaults().setObject(AppleLanguagesKey, nlohmann::json::array({"pt-BR"}));
    auto& share = MNDataShareService::sharedService();
    share.setVersionUpdateForTesting({{"message", {{"pt", "Atualize"}, {"en", "Update"}}}, {"url", "http://example.com/p"}});
    screen.prompts().dataShareVersionUpdateChanged();
    EXPECT_EQ(alertTag(), HomePrompts::kDataShareServiceUpdateAlertTag);
    EXPECT_EQ(alertMessage(), "Atualize");
    ASSERT_NE(screen.prompts().dataShareVersionUpdateAlertView(), nullptr);
    // A second change while it is up shows no second alert.
    screen.prompts().dataShareVersionUpdateChanged();
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    // One press of Cancel leaves no alert at all, which shows that the second change did not stack
    // another one underneath.
    EXPECT_EQ(alertTag(), -1);
    EXPECT_EQ(screen.prompts().dataShareVersionUpdateAlertView(), nullptr);
    // The messages button asks again while the service needs its update.
    share.setNeedsServiceUpdate(true);
    screen.loadMessages();
    EXPECT_EQ(alertTag(), HomePrompts::kDataShareServiceUpdateAlertTag);
    ASSERT_TRUE(driver.pressAlertButton("Update"));
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "http://example.com/p");
    // While the update is needed, the messages button leads to the prompt and leaves the home
    // screen where it is.
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
}

// ---- Quick actions --------------------------------------------------------------------------------------

TEST_F(HomeHooksTest, QuickActionsOpenTheirScreensWithoutAnimation) {
    // A period under way, so that there is one to end.
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9), [] { addPeriodStarts({LocalDate(2019, 3, 1)}); });
    // The result tells whether the type was recognised; the last action of this test is an unknown
    // one and gives false.
    auto perform = [](const std::string& type) {
        return ui::Application::shared().performShortcutItem(
            ui::ShortcutItem{type, "", "", ui::ShortcutIconType::None, nullptr});
    };
    ASSERT_TRUE(perform("x.viewcalendar"));
    // Shown at once, without a transition to wait for.
    EXPECT_EQ(visible(), "CalendarViewController");
    // The flag marks an action kept for later. With no lock in the way the action has run already,
    // so nothing may be left waiting.
    EXPECT_FALSE(app().needToHandleQuickAction());
    ASSERT_TRUE(driver.tap("Home"));
    driver.settle();

    ASSERT_TRUE(perform("x.addperiodend"));
    ASSERT_NE(screen.datePickerView(), nullptr);
    // The same panel serves both ends of a period, and this tells which one is being entered.
    EXPECT_FALSE(screen.dateEntryForPeriodStart());
    // A start replaces the open end panel.
    ASSERT_TRUE(perform("x.addperiodstart"));
    driver.settle();
    ASSERT_NE(screen.datePickerView(), nullptr);
    EXPECT_TRUE(screen.dateEntryForPeriodStart());

    EXPECT_FALSE(perform("x.nothing"));
    EXPECT_EQ(visible(), "MainViewController");
}

// Puts two things behind the lock, a push that was opened and a quick action, and checks that
// neither happens until the passcode has been entered and that each then happens once.
TEST_F(HomeHooksTest, AStartActionBehindTheLockRunsAfterThePasscodeAndReleasesTheHeldPush) {
    auto& app = launch();
    advance(1);
    defaults().setBool(PasscodeEnabledKey, true);
    // Here the passcode 2018 lies in the four separate defaults keys, one digit in each; the tests
    // further down store theirs through PasscodeStore.
    for (auto [key, digit] : {std::pair{PasscodeKey0, 2}, {PasscodeKey1, 0}, {PasscodeKey2, 1}, {PasscodeKey3, 8}})
        defaults().setInteger(key, digit);
    // Something over the home screen when the lock comes.
    ASSERT_TRUE(driver.tap("calendar"));
    // Going to the background is what brings up the lock, over the calendar that was just opened.
    ui::Application::shared().enterBackground();
    ASSERT_TRUE(app.passcodeViewController());
    ui::Application::shared().enterForeground();
    int received = 0;
    // Counts what reaches the observers of a companion message. The counter is declared before the
    // token, so it is destroyed after it.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionMessageReceivedNotification, [&](const foundation::Notification&) { ++received; });
    notifications::Delivery push;
    push.remote = true;
    push.request.userInfo = {{"tag", "COMPANION_MESSAGE"}};
    notifications::Center::shared().open(push);
    // True although nothing has happened yet: the action is accepted and kept, as the two checks
    // below show.
    EXPECT_TRUE(ui::Application::shared().performShortcutItem(
        ui::ShortcutItem{"x.addperiodstart", "", "", ui::ShortcutIconType::None, nullptr}));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(home()->datePickerView(), nullptr);

    for (const char* d : {"2", "0", "1", "8"}) ASSERT_TRUE(driver.tap(d));
    // The digits are not checked at the last tap but after this delay, so the clock has to move
    // before the lock can go.
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    // The calendar that lay over the home screen is gone too, because the panel for the start
    // belongs to the home screen.
    EXPECT_EQ(visible(), "MainViewController");
    ASSERT_NE(home()->datePickerView(), nullptr);
    EXPECT_TRUE(home()->dateEntryForPeriodStart());
    EXPECT_FALSE(app.needToHandleQuickAction());
    // Exactly one: the held push is let go once, neither lost nor delivered again.
    EXPECT_EQ(received, 1);
}

// ---- Behind the lock ------------------------------------------------------------------------------------

TEST_F(HomeHooksTest, EveryPromptWaitsBehindTheLockAndComesAfterThePasscode) {
    // A start that has everything to ask: the new-version notice, the sign-up offer, the import
    // offer, and both service updates while the lock is up.
    PasscodeStore::setIterations(10);
    ASSERT_TRUE(PasscodeStore::store({2, 0, 1, 8}));
    // The passcode is stored and switched on before start(), so the launch itself already comes up
    // locked.
    defaults().setBool(PasscodeEnabledKey, true);
    defaults().setBool(hasLaunched74Key, true);
    defaults().setBool(hasLaunched70Key, true);
    defaults().setInteger(backupScheduleKey, 0);
    // Two days overdue, and no offer has been made yet, so the sign-up form of the backup prompt
    // is the one that waits.
    defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));
    ui::Application::shared().registerInstalledScheme("tovanimenolialite");
    start(LocalDate(2019, 3, 3, 9));
    ASSERT_NE(app().passcodeViewController(), nullptr);
    EXPECT_EQ(visible(), "PasscodeViewController");
    auto& center = foundation::NotificationCenter::defaultCenter();
    MNBackupService::sharedService().setVersionUpdateForTesting({{"message", {{"en", "Update the backup"}}}});
    center.post(MNBackupServiceVersionUpdateStatusChangedNotification);
    MNDataShareService::sharedService().setVersionUpdateForTesting({{"message", {{"en", "Update the sharing"}}}});
    center.post(MNDataShareServiceVersionUpdateStatusChangedNotification);
    // Posted twice on purpose. The list at the end holds the text about the sharing only once.
    center.post(MNDataShareServiceVersionUpdateStatusChangedNotification);
    // Long enough for the delayed steps of an appearance to have come and gone, so an empty list
    // means that they were held and not just late.
    advance(5);
    driver.settle();
    EXPECT_TRUE(ui::AlertBox::shown().empty()) << alertMessage();
    // Nothing was asked, so nothing moved on.
    EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 1));
    // Asks whether a value is stored at all, because reading an unset key as a flag would give
    // false just as a stored false does.
    EXPECT_FALSE(defaults().hasStoredValue(donePromptingOnlineBackupKey));
    EXPECT_FALSE(defaults().hasStoredValue(hasPromptedImportFromLiteKey));
    EXPECT_FALSE(defaults().hasStoredValue(onlineBackupLastServiceCheckDate));

    for (const char* d : {"2", "0", "1", "8"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    ASSERT_EQ(app().passcodeViewController(), nullptr);
    // The prompts do not come with the unlocking itself but after a further delay, which has to
    // pass separately from the delay of the passcode check.
    advance(MainViewController::kPromptDelay);
    driver.settle();
    // A multiset compares the alerts without regard to their order, yet a prompt asked twice would
    // still make it differ.
    std::multiset<std::string> asked;
    for (ui::AlertBox* alert : ui::AlertBox::shown()) asked.insert(alert->title() + alert->message());
    EXPECT_EQ(asked, (std::multiset<std::string>{
                         "New in version:1. 2 new free skins! lux girl and glow girl\n 2. fertility tracking",
                         "Update the backup",
                         "Update the sharing",
                         "Would you like to import your data from Menolia Lite? This will overwrite any new data you "
                         "have entered into Menolia.",
                         "Would you like to set up an account to automatically backup your data every month?",
                     }));
}

// The opposite order to the test above: the question is already on the screen when the lock
// arrives. It has to vanish from view without counting as answered and come back afterwards, still
// working.
TEST_F(HomeHooksTest, APromptUpWhenTheLockComesWaitsBehindItUnanswered) {
    PasscodeStore::setIterations(10);
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9), [] { onePeriod(); });
    // Stored only after the launch, so that the home screen starts unlocked and can put its prompt
    // first.
    ASSERT_TRUE(PasscodeStore::store({2, 0, 1, 8}));
    defaults().setBool(PasscodeEnabledKey, true);
    // With the sign-up offer marked as made, the overdue prompt takes the form of the backup-due
    // alert.
    defaults().setBool(donePromptingOnlineBackupKey, true);
    defaults().setInteger(backupScheduleKey, 0);
    defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));
    screen.prompts().promptForBackupIfNeeded();
    ASSERT_EQ(alertTag(), HomePrompts::kBackupDueAlertTag);

    ui::Application::shared().enterBackground();
    ui::Application::shared().enterForeground();
    driver.settle();
    ASSERT_NE(app().passcodeViewController(), nullptr);
    EXPECT_EQ(alertTag(), -1);
    // Hiding the alert must not act like Cancel, which would have moved this date on to 10 March.
    EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 1));

    for (const char* d : {"2", "0", "1", "8"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    ASSERT_EQ(app().passcodeViewController(), nullptr);
    ASSERT_EQ(alertTag(), HomePrompts::kBackupDueAlertTag);
    // The appearance after the lock does not ask a second time.
    advance(MainViewController::kPromptDelay);
    driver.settle();
    // The date is still overdue, so the new appearance has a reason to ask. Only the alert that is
    // back on the screen keeps it from doing so.
    EXPECT_EQ(ui::AlertBox::shown().size(), 1u);
    ASSERT_TRUE(driver.pressAlertButton("Email Backup"));
    driver.settle();
    EXPECT_NE(app().backupPicker(), nullptr);
    // The answer given after the unlocking counts from today as usual: 3 March and seven days.
    EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 10));
}

// The next date moves only when something came of the answer. If the mail screen cannot be shown
// the date stays on 1 March, so the next call asks again, while Cancel moves it on even with the
// obstacle still there.
TEST_F(HomeHooksTest, AChoiceThatCannotBeCarriedOutLeavesTheBackupPromptUnanswered) {
    struct Case {
        const char* name;
        std::function<void()> obstacle, removeObstacle;
    };
    const Case cases[] = {
        {"another screen is up, so the mail screen is refused",
         [this] { ASSERT_TRUE(driver.tap("calendar")); },
         [this] {
             app().mainNavController()->dismissViewController(false);
             driver.settle();
         }},
        {"no mail account", [] { mail::ComposeViewController::setCanSendMail(false); },
         [] { mail::ComposeViewController::setCanSendMail(true); }},
    };
    // The cases above only hold functions, so nothing in them has run yet; the obstacles are set
    // up on the screen launched here.
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9), [] { onePeriod(); });
    defaults().setBool(donePromptingOnlineBackupKey, true);
    defaults().setInteger(backupScheduleKey, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Cancel at the end of the previous case moved the date to the 10th, so it is made
        // overdue again.
        defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));
        // A failed ASSERT inside the function leaves only that function and not the test, so the
        // checks below would still run.
        c.obstacle();
        screen.prompts().promptForBackupIfNeeded();
        ASSERT_EQ(alertTag(), HomePrompts::kBackupDueAlertTag);
        ASSERT_TRUE(driver.pressAlertButton("Email Backup"));
        driver.settle();
        // No picker is kept after a refusal. One left behind would look like a mail being written.
        EXPECT_EQ(app().backupPicker(), nullptr);
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 1));
        // Asked again; Cancel is an answer.
        screen.prompts().promptForBackupIfNeeded();
        ASSERT_EQ(alertTag(), HomePrompts::kBackupDueAlertTag);
        ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), LocalDate(2019, 3, 10));
        // Done last, after both questions, so that the second case starts from the plain home
        // screen.
        c.removeObstacle();
    }
}

// ---- Account and partner ------------------------------------------------------------------------------

TEST_F(HomeHooksTest, BadgesSitOverTheirTabsAndTheMessageButtonOpensTheAccount) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    auto& account = MNAccountService::sharedService();

    // No account: the badge over the settings tab.
    account.setLastAccountStatus(MNAccountStatusLoggedOut);
    defaults().setInteger(backupScheduleKey, 2);
    // The labels are read directly after this, with no turn of the loop between, so the home
    // screen has to lay them out while the message is posted.
    postStatus(MNAccountStatusLoggedOut);
    const ui::Rect settings = screen.tabButton(4)->frame();
    const ui::Rect badge = screen.accountNotificationLabel()->frame();
    EXPECT_FALSE(screen.accountNotificationLabel()->isHidden());
    EXPECT_EQ(screen.accountNotificationLabel()->text(), "1");
    EXPECT_GT(badge.x, settings.x);
    EXPECT_LT(badge.maxX(), settings.maxX() + 4);
    // The middle of the badge has to lie within 12 points of a line one point below the top of the
    // tab, so that it sits on the upper edge.
    EXPECT_LT(std::abs(badge.y + badge.height / 2 - (settings.y + 1)), 12.0) << badge.y << " " << settings.y;
    EXPECT_TRUE(screen.messageButton()->isHidden());

    // Waiting for activation: the message button, whose tap pushes the account information.
    account.setLastAccountStatus(MNAccountStatusWaitingForActivation);
    // Both the remembered and the current status are set, since postStatus() changes neither.
    account.setAccountStatusForTesting(MNAccountStatusWaitingForActivation);
    postStatus(MNAccountStatusWaitingForActivation);
    EXPECT_FALSE(screen.messageButton()->isHidden());
    EXPECT_FALSE(screen.accountNotificationLabel()->isHidden());
    // With the message button showing, the same label is at the top of the screen and no longer
    // over the settings tab.
    EXPECT_EQ(screen.accountNotificationLabel()->frame().y, 0);
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    // An environment variable that is unset or empty sends the picture to the fixture's own
    // folder, so a normal run needs no setting.
    const std::filesystem::path pictures = dir && *dir ? std::filesystem::path(dir) : folder_.path();
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(gfx::snapshotScreen(pictures / "home-activation.png"));
    ASSERT_TRUE(driver.tap(*screen.messageButton()));
    driver.settle();
    EXPECT_EQ(visible(), "OnlineAccountInfoViewController");
    // The account information is pushed onto the same stack, so it needs the bar that the home
    // screen hides.
    EXPECT_FALSE(app().mainNavController()->isNavigationBarHidden());
    ASSERT_TRUE(driver.back());

    // Partner mode with three unread messages: "3" over the first tab.
    account.setLastAccountStatus(MNAccountStatusActive);
    account.setCompanionMessagesUnreadCount(3);
    // The count is set before the mode changes, and the label is read directly afterwards without
    // any status being posted.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    const auto& unread = *screen.unreadCountLabel();
    EXPECT_FALSE(unread.isHidden());
    EXPECT_EQ(unread.text(), "3");
    EXPECT_EQ(unread.maxWidth(), 48);
    EXPECT_LT(unread.frame().maxX(), screen.tabButton(0)->frame().maxX() + 4);
    foundation::NotificationCenter::defaultCenter().post(MNCompanionMessageReceivedNotification);
    // The message raises the count of three by one, without a new number from the service.
    EXPECT_EQ(unread.text(), "4");
}

// One status covers two situations, told apart by wasInactiveBeforeInvalid. An account that was
// never activated can be created again, so the button is offered; for an account that is invalid
// for another reason there is nothing to open.
TEST_F(HomeHooksTest, AnExpiredActivationOpensTheSetupToCreateTheAccountAgain) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    auto& account = MNAccountService::sharedService();
    account.setLastAccountStatus(MNAccountStatusInvalidAccount);
    account.setAccountStatusForTesting(MNAccountStatusInvalidAccount);
    account.setWasInactiveBeforeInvalid(true);
    postStatus(MNAccountStatusInvalidAccount);
    ASSERT_FALSE(screen.messageButton()->isHidden());
    ASSERT_TRUE(driver.tap(*screen.messageButton()));
    driver.settle();
    auto* setup = dynamic_cast<MNAccountSetupTableViewController*>(driver.visibleViewController());
    ASSERT_NE(setup, nullptr);
    // The old account can no longer be used, so the setup offers to create one and hides the
    // login.
    EXPECT_TRUE(setup->hideLoginOption());
    // rfind with position 0 gives 0 only when the message begins with this sentence; what follows
    // it is left open.
    EXPECT_EQ(setup->message().rfind("Your account has not been activated and your activation link has expired.", 0), 0u);
    // Invalid for another reason: no button.
    ASSERT_TRUE(driver.back());
    account.setWasInactiveBeforeInvalid(false);
    // The button follows the message and not the flag, so the same status is posted again after
    // the flag has changed.
    postStatus(MNAccountStatusInvalidAccount);
    EXPECT_TRUE(screen.messageButton()->isHidden());
}

// The login at an appearance depends on two values. The service must not have been started, and
// the last known status must be one that a login could settle: pending or not known. An active or
// a logged-out account is left alone.
TEST_F(HomeHooksTest, ALaunchWithoutTheAccountServiceLogsInForAPendingOrUnknownAccount) {
    struct Case {
        std::uint64_t last;
        int logins;
    };
    for (const Case& c : {Case{MNAccountStatusWaitingForActivation, 1}, Case{MNAccountStatusNotStarted, 1},
                          Case{MNAccountStatusActive, 0}, Case{MNAccountStatusLoggedOut, 0}}) {
        SCOPED_TRACE(c.last);
        resetAccount();
        // Set between the reset and the launch, because the first appearance decides from it.
        MNAccountService::sharedService().setLastAccountStatus(c.last);
        logins = 0;
        start(LocalDate(2019, 3, 3, 9));
        EXPECT_EQ(logins, c.logins);
    }
    // A started service is left to itself.
    MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusLoggingIn);
    MNAccountService::sharedService().setLastAccountStatus(MNAccountStatusNotStarted);
    logins = 0;
    // The last status would call for a login here, as in the second case above. Only the service,
    // which is already logging in, prevents it.
    home()->viewDidAppear(false);
    EXPECT_EQ(logins, 0);
}

// An invitation that was not accepted changes what the tabs do and makes the next status message
// start the login flow, provided that nothing covers the home screen. The same message is posted
// three times to try it covered, free and already started.
TEST_F(HomeHooksTest, AnUnacceptedInvitationStartsThePartnerLoginOnceWhileTheHomeScreenShows) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    auto& account = MNAccountService::sharedService();
    MNUserInfo user;
    user.companionStatus = 1;
    account.setCurrentUserInfo(user);
    account.setAccountStatusForTesting(MNAccountStatusActive);

    // The community tab does nothing, the settings tab opens the partner's settings.
    ASSERT_TRUE(driver.tap("social"));
    EXPECT_EQ(visible(), "MainViewController");
    ASSERT_TRUE(driver.tap("settings"));
    EXPECT_EQ(visible(), "CompanionSettingsTableViewController");
    // Not while another screen is up.
    postStatus(MNAccountStatusActive);
    // The message is passed over and not kept for later: it takes a new one, after the settings
    // are closed, to start the flow.
    EXPECT_FALSE(screen.accountLinks().startedPartnerLoginFlow());
    app().mainNavController()->dismissViewController(false);
    driver.settle();

    postStatus(MNAccountStatusActive);
    EXPECT_TRUE(screen.accountLinks().startedPartnerLoginFlow());
    MNPartnerLoginFlow* flow = screen.accountLinks().partnerLoginFlow();
    ASSERT_NE(flow, nullptr);
    postStatus(MNAccountStatusActive);
    // The pointer is compared because the flag alone would also be true if a second flow had
    // replaced the first.
    EXPECT_EQ(screen.accountLinks().partnerLoginFlow(), flow);
    screen.accountLinks().partnerLoginFlowDidCancel(*flow);
    // Cancelling clears the flag, so a later status message finds no flow under way.
    EXPECT_FALSE(screen.accountLinks().startedPartnerLoginFlow());
}

// ---- Community ----------------------------------------------------------------------------------------------

TEST_F(HomeHooksTest, TheCommunityGetsTheAccountAndBeatsEveryTenMinutesWhileActive) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    auto& account = MNAccountService::sharedService();
    account.setAccountStatusForTesting(MNAccountStatusActive);
    account.setLoginToken("token-1");
    // The two hints get opposite values, so a mix-up of the two would show. What the page receives
    // is the reverse: a message already shown gives false for "should show".
    MNSocialService::sharedService().setHasShownGroupOnboardMessage(true);
    MNSocialService::sharedService().setHasShownFollowingOnboardMessage(false);
    // Any number other than zero would do; opening the community has to clear it.
    ui::Application::shared().setApplicationIconBadgeNumber(5);

    ASSERT_TRUE(driver.tap("social"));
    WebSocialController* social = screen.communityLink().webSocialController();
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->authenticationToken, "token-1");
    EXPECT_EQ(social->accountStatus, 2);
    EXPECT_FALSE(social->canModerate);
    EXPECT_EQ(social->webHost, MNWebService::sharedService().configuration()->webHost());
    EXPECT_EQ(social->skinNavBarTintColor.size(), 6u);
    // Together with the length this means six hexadecimal digits and nothing else, with no leading
    // number sign.
    EXPECT_EQ(social->skinNavBarTintColor.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    EXPECT_TRUE(social->shouldShowFollowingOnboard);
    EXPECT_FALSE(social->shouldShowGroupOnboard);
    EXPECT_FALSE(social->openPageData);
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), 0);
    // The notification handler is told too; the end of the test checks that it is told again at
    // closing.
    EXPECT_TRUE(MNRemoteNotificationHandler::sharedHandler().webSocialLoaded());

    // One beat when the community is up, then every 600 s on the virtual clock.
    ASSERT_EQ(heartBeats.size(), 1u);
    advance(600);
    advance(600);
    ASSERT_EQ(heartBeats.size(), 3u);
    EXPECT_DOUBLE_EQ(heartBeats[1] - heartBeats[0], 600);
    EXPECT_DOUBLE_EQ(heartBeats[2] - heartBeats[0], 1200);

    // The background stops them and closes the page's channel.
    auto engine = std::dynamic_pointer_cast<web::FakeWebView>(social->session()->webView()->engine());
    // The cast gives null if the page does not run on the fake engine, and the evaluations below
    // could not be read then.
    ASSERT_TRUE(engine);
    ui::Application::shared().enterBackground();
    // The loop is given a turn before the effects of going to the background are checked.
    runLoop();
    EXPECT_FALSE(screen.communityLink().heartBeatRunning());
    EXPECT_NE(std::find(engine->evaluations.begin(), engine->evaluations.end(), "disconnectPusher()"),
              engine->evaluations.end());
    // Two full intervals, in which a beat that was still running would have added two entries.
    advance(1200);
    EXPECT_EQ(heartBeats.size(), 3u);
    ui::Application::shared().enterForeground();

    // The next change to active starts them again; any other status stops them.
    postStatus(MNAccountStatusActive);
    // Read directly after the message: starting again sends a beat at once, as the first opening
    // did.
    EXPECT_EQ(heartBeats.size(), 4u);
    account.setAccountStatusForTesting(MNAccountStatusWaitingForActivation);
    postStatus(MNAccountStatusWaitingForActivation);
    EXPECT_FALSE(screen.communityLink().heartBeatRunning());
    advance(1200);
    EXPECT_EQ(heartBeats.size(), 4u);

    // Closed: no community, nothing held for it.
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
    EXPECT_EQ(screen.communityLink().webSocialController(), nullptr);
    EXPECT_FALSE(MNRemoteNotificationHandler::sharedHandler().webSocialLoaded());
}

// The same message is sent three times under different conditions: with another screen in the way,
// with the community already open, and with data that names no page.
TEST_F(HomeHooksTest, ACommunityPushClosesTheCalendarOrVisitsThePageInTheOpenCommunity) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    ASSERT_TRUE(driver.tap("calendar"));
    const nlohmann::json page = {{"type", "post"}, {"post_id", 12}};
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialOpenedNotification,
                                                         {{"tag", "WS_NEW_FOLLOWER"}, {"data", page}});
    driver.settle();
    // The calendar has to be closed first; the community is the visible screen and the calendar
    // does not remain over it.
    EXPECT_EQ(visible(), "WebSocialController");
    ASSERT_NE(screen.communityLink().webSocialController(), nullptr);

    // With the community open the page is visited there.
    WebSocialController* social = screen.communityLink().webSocialController();
    // Emptied, so that the value read after the second message can only come from that message.
    social->requestForPosting.clear();
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialOpenedNotification,
                                                         {{"tag", "WS_NEW_FOLLOWER"}, {"data", page}});
    // The same object as before, so the message was handed to the open community and did not make
    // a second one.
    EXPECT_EQ(screen.communityLink().webSocialController(), social);
    EXPECT_EQ(social->requestForPosting, "open_page");
    EXPECT_FALSE(social->openPageData);

    // A "data" that is not a dictionary names no page.
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
    app().mainNavController()->dismissViewController(false);
    driver.settle();
    foundation::NotificationCenter::defaultCenter().post(MNWebSocialOpenedNotification,
                                                         {{"tag", "WS_NEW_FOLLOWER"}, {"data", "post 12"}});
    driver.settle();
    ASSERT_NE(screen.communityLink().webSocialController(), nullptr);
    EXPECT_FALSE(screen.communityLink().webSocialController()->openPageData);
}

// The request is answered on the main loop and its alert must lie over the community. A failure
// has two texts, and only the state of the network separates them: the second and third cases fail
// in the same way.
TEST_F(HomeHooksTest, ResendActivationTellsTheCommunityHowItWent) {
    MainViewController& screen = start(LocalDate(2019, 3, 3, 9));
    // The address goes into the request and into the text shown on success, and both are checked.
    defaults().setString(onlineBackupEmailKey, "ann@example.com");
    struct Case {
        bool succeeds;
        bool online;
        const char* message;
    };
    const Case cases[] = {
        {true, true, "Please check your email ann@example.com for the activation link."},
        {false, true, "This email does not have an account associated with it."},
        {false, false, "No internet connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(driver.tap("social"));
        resendSucceeds = c.succeeds;
        foundation::Reachability::setInternetStatus(c.online ? foundation::Reachability::Status::ViaWiFi
                                                             : foundation::Reachability::Status::NotReachable);
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialOpenResendActivationNotification);
        driver.settle();
        auto* alert = dynamic_cast<ui::AlertController*>(driver.visibleViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(resendEmails.back(), "ann@example.com");
        EXPECT_TRUE(resendShownByTheAnswer) << "shown by the answer itself, not a turn of the loop later";
        // Cleared for the next case, which could otherwise pass on the answer to this one.
        resendShownByTheAnswer = false;
        app().mainNavController()->dismissViewController(false);
        // Closing the screen and telling the link are separate steps. Both are needed before the
        // tab can open a new community.
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
        driver.settle();
    }
    (void)screen;
}

// The community must stay presented beneath the screen it asked for, so each case has two layers
// to take down. Asking to log in or sign up and asking for a different account lead to the same
// starting screen.
TEST_F(HomeHooksTest, TheCommunitysRequestsOpenTheirScreensOverIt) {
    start(LocalDate(2019, 3, 3, 9));
    struct Case {
        const char* notification;
        const char* screen;
    };
    const Case cases[] = {
        {MNWebSocialOpenLoginNotification, "MNLoginViewController"},
        {MNWebSocialOpenSignupNotification, "MNBackupSignupViewController"},
        {MNWebSocialOpenLoginSignupNotification, "MNAuthenticationStartupViewController"},
        {MNWebSocialOpenDifferentAccountNotification, "MNAuthenticationStartupViewController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        ASSERT_TRUE(driver.tap("social")) << driver.dump();
        foundation::NotificationCenter::defaultCenter().post(c.notification);
        driver.settle();
        EXPECT_EQ(visible(), c.screen) << driver.dump();
        // Closed one at a time, as a person would.
        app().mainNavController()->presentedViewController()->dismissViewController(false);
        // The loop settles between the two closings, so that the upper screen is gone before the
        // community under it is closed.
        driver.settle();
        app().mainNavController()->dismissViewController(false);
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
        driver.settle();
    }
    // The onboarding hints the pages hide are remembered.
    for (const char* n : {MNWebSocialHideFollowingOnboardingNotification, MNWebSocialHideGroupsOnboardingNotification,
                          MNWebSocialHideChatsOnboardingNotification})
        foundation::NotificationCenter::defaultCenter().post(n);
    // These messages are posted with the community closed; the hints are remembered in the service
    // and need no open page.
    auto& community = MNSocialService::sharedService();
    EXPECT_TRUE(community.hasShownFollowingOnboardMessage());
    EXPECT_TRUE(community.hasShownGroupOnboardMessage());
    EXPECT_TRUE(community.hasShownChatOnboardMessage());
}

// ---- Older contacts-based sync ----------------------------------------------------------------------

TEST_F(HomeHooksTest, TheContactsPushAtLoadAndAfterAStart) {
    struct Case {
        // The name is only for the trace. Whether there is a network decides if a push is tried at
        // all, and the outcome matters only when one is.
        const char* name;
        bool online;
        GContactsSyncManager::Outcome outcome;
        const char* alert; // title, or message of the untitled one
        bool lastSync;
    };
    const Case cases[] = {
        {"no network", false, GContactsSyncManager::Outcome::Succeed, "No internet connection.", false},
        {"success", true, GContactsSyncManager::Outcome::Succeed, nullptr, true},
        {"failure", true, GContactsSyncManager::Outcome::Fail, "Sync Error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, and the date of the last sync is removed, so that finding one
        // stored later is proof of this case's push.
        defaults().setBool(SyncOptionKey, true);
        defaults().setInteger(CompanionPushPullKey, 0);
        defaults().removeObjectForKey(LastSyncDateKey);
        foundation::Reachability::setInternetStatus(c.online ? foundation::Reachability::Status::ViaWiFi
                                                             : foundation::Reachability::Status::NotReachable);
        foundation::Clock::setWall(LocalDate(2019, 3, 3, 9));
        // Kept from showing the get-started screen, since this launch is put together by hand and
        // does not go through start().
        defaults().setBool(hasShownAccountSignupKey, true);
        delegate_ = std::make_shared<MenoliaAppDelegate>();
        ui::Application::shared().setDelegate(delegate_);
        ui::Application::shared().launch();
        // The contact manager exists only once the application has launched, and the push runs
        // when the launch settles. The outcome therefore has to be set between these two steps,
        // which start() would not allow.
        app().contactManager()->setOutcomeForTesting(c.outcome);
        settleLaunch();
        if (!c.alert) {
            EXPECT_EQ(alertTag(), -1);
        } else if (alertTitle().empty()) {
            EXPECT_EQ(alertMessage(), c.alert);
            EXPECT_EQ(alertTag(), HomeAccountLinks::kNoInternetAlertTag);
        } else {
            EXPECT_EQ(alertTitle(), c.alert);
        }
        // Without a network the push is not even tried, so the manager has recorded nothing; a
        // failed push is recorded like a successful one.
        EXPECT_EQ(app().contactManager()->pushes().size(), c.online ? 1u : 0u);
        EXPECT_EQ(defaults().hasStoredValue(LastSyncDateKey), c.lastSync);
        // Holds for all three cases: a failure or a missing network must not leave the sync marked
        // as running, or it would look busy for good.
        EXPECT_FALSE(app().contactManager()->isSyncing());
        if (c.alert) {
            // Closed before the next launch, whose own alert or lack of one is read from the same
            // place.
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
    }

    // A start saved on the home screen pushes again.
    const std::size_t before = app().contactManager()->pushes().size();
    advance(1);
    ASSERT_TRUE(driver.tap("period just started!"));
    ASSERT_TRUE(driver.tap("Save"));
    driver.settle();
    // Compared with the count before the tap, because this manager already holds the push from its
    // launch.
    EXPECT_EQ(app().contactManager()->pushes().size(), before + 1);
    // The push carries the start that was just saved, so it is made after the saving and not
    // before.
    EXPECT_EQ(app().contactManager()->pushes().back().periodStarts.size(), 1u);
    EXPECT_FALSE(app().contactManager()->isSyncing());
}

} // namespace
