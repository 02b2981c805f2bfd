#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/CompanionLaunch.h"
#include "calendar/LastStepViewController.h"
#include "calendar/LoginViewController.h"
#include "calendar/PushPullViewController.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "partner/ActivateSyncViewController.h"
#include "partner/CompanionAccessViewController.h"
#include "partner/CompanionSettingsViewController.h"
#include "partner/CompanionUnsupportedViewController.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsClient.h"
#include "partner/GContactsSyncScreens.h"
#include "partner/GmailAccountViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ContactsFeedStandIn.h"

namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The application launched, with the contacts service stand-in installed, and the sync screens
// shown in a navigation stack of their own.
class ContactsSyncScreensTest : public shelltest::ShellTest {
protected:
    ContactsSyncScreensTest() {
        feed.addAccount("sync@example.com", "gpass");
        launch();
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setContactsHost(feed.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        // The client is shared between tests, and what it keeps from an earlier one could change
        // the number of requests that these tests count.
        GContactsClient::shared().clearCache();
    }
    ~ContactsSyncScreensTest() override {
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        // The window goes while the service still runs with its configuration. The controllers
        // themselves stay alive in root_ and nav_ until the members are destroyed.
        window_.reset();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        GContactsClient::shared().clearCache();
        runLoop();
    }

    // Pushes the screen over a blank root, so a set-up that pops to the root shows as a stack of
    // one. Each call replaces the stack of the call before. The returned reference relies on nav_
    // holding the screen: do not use it after another open() or after a pop that removes the
    // screen.
    template <class Screen>
    Screen& open(std::shared_ptr<Screen> screen) {
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        nav_->navigationBar().setTranslucent(false);
        window_ = show(nav_);
        nav_->pushViewController(screen, false);
        driver.settle();
        return *screen;
    }
    std::string visible() { return driver.visibleViewController()->className(); }
    // Runs until the request in flight has come back and the screens have settled.
    void untilReplied() {
        // The condition is never true, so this waits out the whole 0.4. It therefore suits
        // accepted and refused sign-ins alike, which leave different signs on the screen.
        waitFor([] { return false; }, 0.4);
        driver.settle();
    }
    // The image goes into the test's own folder. A copy is kept when MENOLIA_KEEP_SNAPSHOTS names
    // a folder, which must already exist because copy_file does not create it.
    void snapshot(const std::string& name) {
        EXPECT_TRUE(gfx::snapshotScreen(folder_.path() / name));
        if (const char* keep = std::getenv("MENOLIA_KEEP_SNAPSHOTS"))
            std::filesystem::copy_file(folder_.path() / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // Just the file name, so that comparisons do not depend on where the test's documents folder
    // lies.
    static std::string openFile() { return fs::path(MNDataStore::defaultStore().currentDBPath()).filename().string(); }

    testsupport::ContactsFeedStandIn feed;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ContactsSyncScreensTest, StepOneVerifiesOnceAndComparesThePasswordExactly) {
    auto& step1 = open(std::make_shared<LoginViewController>());
    snapshot("contacts-sync-step1.png");
    EXPECT_EQ(step1.title(), "Step 1");
    // Each set-up starts with nothing from an earlier one.
    EXPECT_FALSE(step1.signIn()->loginName);
    // -1 means that no side is chosen yet; 0 is the push side and 1 the pull side.
    EXPECT_EQ(step1.signIn()->pushPullSetting, -1);

    // The checks before any request.
    step1.usernameField()->setText("");
    step1.next();
    EXPECT_EQ(alertTitle(), "No username");
    ui::AlertBox::dismissAllForTests();
    step1.usernameField()->setText("sync@example.com");
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    step1.next();
    EXPECT_EQ(alertMessage(), "No internet connection.");
    ui::AlertBox::dismissAllForTests();
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    // An empty log shows that both refusals, for the name and for the connection, came before
    // anything was sent.
    EXPECT_TRUE(feed.log().empty());

    step1.passwordField()->setText("gpass");
    step1.next();
    untilReplied();
    EXPECT_EQ(visible(), "PushPullViewController");
    EXPECT_EQ(feed.log(), Strings{"GET groups"});
    // A reference to the live object rather than a copy, so the last check of this test sees what
    // the refused attempt left in it.
    const auto& signIn = *step1.signIn();
    EXPECT_EQ(signIn.loginName, std::optional<std::string>("sync@example.com"));
    EXPECT_EQ(signIn.password, std::optional<std::string>("gpass"));
    EXPECT_TRUE(signIn.activateSync);
    auto* step2 = dynamic_cast<PushPullViewController*>(driver.visibleViewController());
    ASSERT_NE(step2, nullptr);
    EXPECT_EQ(step2->signIn(), step1.signIn()) << "step 2 goes on with the same sign-in";

    // Back again: the name in other letter case moves on without a request.
    nav_->popViewController(false);
    driver.settle();
    step1.usernameField()->setText("SYNC@Example.com");
    step1.next();
    driver.settle();
    EXPECT_EQ(visible(), "PushPullViewController");
    // Still the one entry from the first verification. The password field was not touched, so the
    // pair counts as already verified.
    EXPECT_EQ(feed.log().size(), 1u);

    // The password in other letter case is verified again, and the service refuses it.
    nav_->popViewController(false);
    driver.settle();
    // Switched on by hand so that the check below proves the refusal turns it off, instead of
    // finding a false that was there all along.
    defaults().setBool(SyncOptionKey, true);
    step1.passwordField()->setText("GPASS");
    step1.next();
    untilReplied();
    EXPECT_EQ(feed.log().size(), 2u);
    EXPECT_EQ(visible(), "LoginViewController");
    EXPECT_EQ(alertTitle(), "Authentication failed");
    EXPECT_EQ(alertMessage(), "Please enter correct username and password.");
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    // The refused "GPASS" has not replaced the password that was verified before it.
    EXPECT_EQ(signIn.password, std::optional<std::string>("gpass"));
}

TEST_F(ContactsSyncScreensTest, StepTwoChecksTheChoice) {
    struct Case {
        bool pullStored;
        // The segment to select: -1 for none, 0 for push, 1 for pull. The same number is expected
        // in pushPullSetting.
        int segment;
        const char* alert; // empty: step 3 follows
    };
    // Choosing pull is refused when pull is already stored, while going from pull to push, as in
    // the last row, is let through.
    const Case cases[] = {
        {false, -1, "Please select either female or male."},
        {true, 1, "Pull mode has already been activated."},
        {false, 1, ""},
        {true, 0, ""},
    };
    for (const auto& c : cases) {
        // Stored before the screen is built, because the screen takes its first selection from it.
        defaults().setInteger(CompanionPushPullKey, c.pullStored ? 1 : 0);
        auto& step2 = open(std::make_shared<PushPullViewController>());
        // The stored side is chosen; the pull side chooses again.
        EXPECT_EQ(step2.segmentedControl()->selectedIndex(), c.pullStored ? -1 : 0);
        step2.segmentedControl()->setSelectedIndex(c.segment);
        if (c.segment == 1 && !c.pullStored) snapshot("contacts-sync-step2.png");
        step2.segmentedControl()->setSelectedIndex(c.segment);
        step2.next();
        driver.settle();
        EXPECT_EQ(alertMessage(), c.alert) << c.segment;
        EXPECT_EQ(visible(), *c.alert ? "PushPullViewController" : "LastStepViewController") << c.segment;
        // This covers the refused pull row too: with pull stored and segment 1 the alert comes up,
        // yet the sign-in already holds 1. The refusal does not undo the choice.
        if (c.segment >= 0) {
            EXPECT_EQ(step2.signIn()->pushPullSetting, c.segment);
        }
        // An alert left standing would be read as the message of the next round.
        ui::AlertBox::dismissAllForTests();
    }
}

TEST_F(ContactsSyncScreensTest, StepThreeOnThePushSideKeepsTheMainDatabase) {
    // Filled in by hand with what steps 1 and 2 would have gathered, so step 3 can be tested
    // without a request.
    auto signIn = std::make_shared<GContactsSignIn>();
    signIn->loginName = "sync@example.com";
    signIn->password = "gpass";
    signIn->pushPullSetting = 0;
    signIn->activateSync = true;
    auto& step3 = open(std::make_shared<LastStepViewController>(signIn));
    snapshot("contacts-sync-step3.png");
    step3.save();
    driver.settle();
    EXPECT_EQ(nav_->viewControllers().size(), 1u) << "back at the root";
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    EXPECT_EQ(defaults().integerForKey(CompanionPushPullKey), 0);
    EXPECT_EQ(defaults().stringForKey(usernameKey), "sync@example.com");
    EXPECT_TRUE(defaults().objectForKey(passwordKey).is_null()) << "the password is not kept in clear";
    // The password can still be loaded although its key in the defaults is empty, so it has to
    // come from another store.
    EXPECT_EQ(GContactsAccount::load().password, "gpass");
    // The screen has been popped by now; the test's own pointer keeps the sign-in readable.
    EXPECT_FALSE(signIn->password) << "once stored, the sign-in lets the password go";
    EXPECT_EQ(openFile(), "menolia_0.sqlite");
}

TEST_F(ContactsSyncScreensTest, StepThreeOnThePullSideOpensTheCompanionDatabase) {
    // A record in the main database before the switch, so the last check can tell whether opening
    // the companion file disturbed it.
    addPeriodStarts({testsupport::LocalDate(2018, 3, 5)});
    auto signIn = std::make_shared<GContactsSignIn>();
    signIn->loginName = "sync@example.com";
    signIn->password = "gpass";
    signIn->pushPullSetting = 1;
    signIn->activateSync = true;
    auto& step3 = open(std::make_shared<LastStepViewController>(signIn));
    step3.save();
    driver.settle();
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    EXPECT_EQ(defaults().integerForKey(CompanionPushPullKey), 1);
    EXPECT_EQ(openFile(), "menolia_companion.sqlite");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_TRUE(fs::exists(documents() / "menolia_companion.sqlite"));
    // The push side returns to the root after saving, while the pull side ends on the calendar.
    EXPECT_EQ(visible(), "CalendarViewController");
    // The main file keeps its records.
    EXPECT_EQ(count(liveFile(), "periods"), 1);
}

TEST_F(ContactsSyncScreensTest, AnUnusableCompanionFileLeavesTheMainDatabaseOpen) {
    // A file of 4096 x's lacks the header of an SQLite database, so it exists but cannot be opened
    // as one. The stream is a temporary and closes at the end of the statement, which puts the
    // bytes on disk before save() runs.
    std::ofstream(documents() / "menolia_companion.sqlite") << std::string(4096, 'x');
    defaults().setBool(SyncOptionKey, false);
    defaults().setInteger(CompanionPushPullKey, 0);
    auto signIn = std::make_shared<GContactsSignIn>();
    signIn->pushPullSetting = 1;
    signIn->activateSync = true;
    auto& step3 = open(std::make_shared<LastStepViewController>(signIn));
    step3.save();
    driver.settle();
    EXPECT_EQ(alertTitle(), "Error");
    EXPECT_EQ(alertMessage(), "The database could not be switched.");
    // The defaults must keep their earlier values when the switch fails. Sync on with the pull
    // side would describe a companion database that is not open.
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_EQ(defaults().integerForKey(CompanionPushPullKey), 0);
    EXPECT_EQ(openFile(), "menolia_0.sqlite");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_EQ(visible(), "LastStepViewController");
}

TEST_F(ContactsSyncScreensTest, TheCompanionSettingsLeaveThePullSide) {
    // The partner's side, as step 3 left it.
    defaults().setBool(SyncOptionKey, true);
    defaults().setInteger(CompanionPushPullKey, 1);
    // The defaults are set first, then the store is reopened, migrated and updated in that order.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    MNDataStore::defaultStore().updateData();
    // Without this the later check for the main file could pass simply because the companion file
    // was never opened.
    ASSERT_EQ(openFile(), "menolia_companion.sqlite");

    auto& settings = open(std::make_shared<CompanionSettingsViewController>());
    snapshot("contacts-sync-companion-settings.png");
    // The switch is worded as disabling, so off means that the sync is running.
    EXPECT_FALSE(settings.disableSwitch()->isOn());
    EXPECT_FALSE(settings.passcodeSwitch()->isOn());
    EXPECT_TRUE(driver.tap("Help"));
    EXPECT_EQ(visible(), "CompanionAboutViewController");
    // Back to the settings, since the next tap looks for a row of that screen.
    nav_->popViewController(false);
    driver.settle();
    EXPECT_TRUE(driver.tap("Passcode"));
    EXPECT_EQ(visible(), "PasscodeViewController");
    nav_->popViewController(false);
    driver.settle();

    // One tap undoes the whole pull set-up: both defaults are reset, the main file is opened again
    // and the home screen appears.
    EXPECT_TRUE(driver.tap("Disable Sync"));
    driver.settle();
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_EQ(defaults().integerForKey(CompanionPushPullKey), 0);
    EXPECT_EQ(openFile(), "menolia_0.sqlite");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_EQ(visible(), "MainViewController");
}

TEST_F(ContactsSyncScreensTest, TheLoginScreenTurnsTheSyncOnOnlyWhenVerified) {
    auto& access = open(std::make_shared<CompanionAccessViewController>());
    snapshot("contacts-sync-access.png");
    EXPECT_FALSE(access.syncOptionSwitch()->isOn());
    EXPECT_TRUE(driver.tap("Companion sync"));
    EXPECT_EQ(visible(), "ActivateSyncViewController");
    EXPECT_TRUE(driver.tap("Proceed to Login page >"));
    // A plain pointer into the stack. It stays good through the failed attempt, which leaves the
    // screen up, but must not be used once the successful one has popped to the root.
    auto* login = dynamic_cast<GmailAccountViewController*>(driver.visibleViewController());
    ASSERT_TRUE(login);

    login->usernameField()->setText("sync@example.com");
    login->passwordField()->setText("wrong");
    // Set by hand, so the failed login has something to turn off.
    defaults().setBool(SyncOptionKey, true);
    login->save();
    untilReplied();
    EXPECT_EQ(alertTitle(), "Authentication Failed");
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_TRUE(login->verificationStatusView()->isHidden());
    ui::AlertBox::dismissAllForTests();

    // The name is still in its field from the first attempt, so the password alone changes.
    login->passwordField()->setText("gpass");
    login->save();
    untilReplied();
    EXPECT_EQ(alertTitle(), "Sync Enabled");
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    // Turning the sync on from the login screen always means the push side here; there is no
    // choice of side on this path.
    EXPECT_EQ(defaults().integerForKey(CompanionPushPullKey), 0);
    EXPECT_TRUE(defaults().objectForKey(passwordKey).is_null());
    EXPECT_EQ(GContactsAccount::load().password, "gpass");
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
    ui::AlertBox::dismissAllForTests();

    // The access switch off turns the sync off.
    auto& again = open(std::make_shared<CompanionAccessViewController>());
    EXPECT_TRUE(again.syncOptionSwitch()->isOn());
    // The same row acts by the state of the sync: while it was off, the tap opened the activation
    // page; now that it is on, the tap turns it off and the screen stays.
    EXPECT_TRUE(driver.tap("Companion sync"));
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_EQ(visible(), "CompanionAccessViewController");
}

TEST_F(ContactsSyncScreensTest, TheActivationSwitchShowsAPushingSync) {
    struct Case {
        bool sync;
        long pushPull;
        bool on;
    };
    // The middle case is the telling one: a pull sync is running, yet the switch shows off,
    // because it stands for pushing alone.
    for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
        defaults().setBool(SyncOptionKey, c.sync);
        defaults().setInteger(CompanionPushPullKey, c.pushPull);
        auto& activate = open(std::make_shared<ActivateSyncViewController>());
        EXPECT_EQ(activate.activateSwitch()->isOn(), c.on) << c.sync << c.pushPull;
    }
}

TEST_F(ContactsSyncScreensTest, TheNoticeLeadsToTheLegacySwitch) {
    auto& notice = open(std::make_shared<CompanionUnsupportedViewController>());
    EXPECT_EQ(notice.title(), "Companion");
    EXPECT_TRUE(driver.tap("What do I do with my old companion app?"));
    EXPECT_EQ(visible(), "CompanionAccessViewController");

    // The launch chooser: the partner's calendar or the home screen.
    auto& chooser = open(std::make_shared<CompanionLaunch>());
    EXPECT_TRUE(driver.tap("Launch as Menolia Original"));
    EXPECT_EQ(visible(), "MainViewController");
    // The first choice has led away from the chooser, so the second choice needs a new one.
    open(std::make_shared<CompanionLaunch>());
    (void)chooser;
    EXPECT_TRUE(driver.tap("Launch as Companion (pull mode)"));
    EXPECT_EQ(visible(), "CalendarViewController");
}

} // namespace
