/*
 * Drives the settings list as a user or a service event would, then checks the resulting rows,
 * badges, screens, analytics events and contacts pushes. Most tests launch the application and tap
 * through to the list with one helper, while the two that compare start-up conditions build a
 * fresh list for each case. Inputs go in through process-wide state: the user defaults, the
 * account service, the locale, the health store and the network status. That state has to be set
 * before the list is built or reloaded, and the fixture resets part of it around each test.
 * Results are read from cells requested directly from the list, or from the screen the driver
 * reports as visible once pending work has settled.
 */
#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNotification.h"
#include "online/BackupRestoreViewController.h"
#include "online/MNAccountService.h"
#include "online/MNAccountSetupAlertTableViewController.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "partner/DataShareInvitedTableViewController.h"
#include "partner/DataShareInviteTableViewController.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsSyncManager.h"
#include "online/MNCompanionNotifications.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationController.h"
#include "shell/PasscodeViewController.h"
#include "shell/SettingsViewController.h"
#include "views/MNBadgeLabel.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

// The application launched and the settings list opened from the home screen's tab.
class SettingsTest : public ShellTest {
protected:
    // These services are process-wide, so a status or companion left by an earlier test would
    // change which rows and screens appear. They are cleared here, before a test body can launch
    // the application or build a list.
    SettingsTest() {
        healthstore::HealthStore::reset();
        MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
        MNAccountService::sharedService().setCompanionInfo(std::nullopt);
    }
    // Runs even when an ASSERT ends a test early, so a changed locale or a network set to
    // NotReachable does not reach the next test.
    ~SettingsTest() override {
        foundation::Locale::reset();
        healthstore::HealthStore::reset();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
        MNAccountService::sharedService().setCompanionInfo(std::nullopt);
    }

    // afterLaunch: settings made once the home screen is up.
    SettingsViewController& openSettings(const std::function<void()>& afterLaunch = {}) {
        // The order matters: afterLaunch runs when the home screen has already loaded but the list
        // is not yet open, so the home screen's load does not see its values and the list does.
        launch();
        if (afterLaunch) afterLaunch();
        EXPECT_TRUE(driver.tap("settings"));
        list_ = dynamic_cast<SettingsViewController*>(driver.visibleViewController());
        EXPECT_NE(list_, nullptr);
        return *list_;
    }
    // Needs list_ to be set, either by openSettings or by a test that builds its own list. The
    // same holds for the row helpers below.
    ui::TableView& table() { return *list_->settingsTableView(); }
    // The cell as the list makes it (rows out of sight too).
    std::shared_ptr<ui::TableViewCell> cell(ui::IndexPath ip) { return list_->cellForRow(table(), ip); }
    // Keeps the row order, so comparing the result with an expected vector checks the titles,
    // their order and their number at once.
    std::vector<std::string> texts(int section) {
        std::vector<std::string> out;
        for (int row = 0; row < list_->numberOfRows(table(), section); ++row)
            out.push_back(cell({section, row})->textLabel()->text());
        return out;
    }
    std::string detail(int section, int row) { return cell({section, row})->detailTextLabel()->text(); }
    std::string visible() { return driver.visibleViewController()->className(); }
    // The row of the main list showing a text.
    ui::IndexPath rowOf(const std::string& text) {
        // Searches the three sections from the top and returns the first match. Tests look rows up
        // by title because optional rows shift the ones below: Security is row 5 of section 1 with
        // the partner row present and row 4 without it.
        for (int s = 0; s < 3; ++s)
            for (int r = 0; r < list_->numberOfRows(table(), s); ++r)
                if (cell({s, r})->textLabel()->text() == text) return {s, r};
        // This failure does not stop the test. The caller goes on with {0, 0}, the Account row, so
        // later failures in the same test may only follow from this one.
        ADD_FAILURE() << "no row " << text;
        return {0, 0};
    }

    // Not an owner. The pointer is valid only while the window or navigation stack that holds the
    // list is alive.
    SettingsViewController* list_ = nullptr;
};

// The two inputs act independently. The locale decides the partner row and the Trying to Conceive
// mode, the health store decides the Apple Health row, so section 1 has nine rows for en_US with
// health data and seven for fr_FR without.
TEST_F(SettingsTest, TheMainSectionFollowsTheLocaleAndTheHealthStore) {
    struct Case {
        const char* locale;
        bool health;
        std::vector<std::string> main;
        std::vector<std::string> modes;
    };
    const Case cases[] = {
        {"en_US", true,
         {"General", "Appearance", "Notifications", "Reports", "Data Share with Partner", "Security", "Apple Health",
          "FAQ", "Support"},
         {"Trying to Conceive", "Pregnancy"}},
        {"en_US", false,
         {"General", "Appearance", "Notifications", "Reports", "Data Share with Partner", "Security", "FAQ", "Support"},
         {"Trying to Conceive", "Pregnancy"}},
        {"fr_FR", false, {"General", "Appearance", "Notifications", "Reports", "Security", "FAQ", "Support"}, {"Pregnancy"}},
        {"fr_FR", true,
         {"General", "Appearance", "Notifications", "Reports", "Security", "Apple Health", "FAQ", "Support"},
         {"Pregnancy"}},
    };
    for (const auto& c : cases) {
        // Both inputs are set before the list is constructed, and each case gets a new list, so
        // nothing computed for the previous case can carry over.
        foundation::Locale::setCurrentIdentifier(c.locale);
        healthstore::HealthStore::setHealthDataAvailable(c.health);
        auto list = std::make_shared<SettingsViewController>();
        auto window = show(std::make_shared<ui::NavigationController>(list));
        // Points the helpers at this case's list, which the local shared_ptr keeps alive until the
        // end of the iteration.
        list_ = list.get();
        EXPECT_EQ(texts(0), std::vector<std::string>{"Account"});
        EXPECT_EQ(texts(1), c.main) << c.locale << " " << c.health;
        EXPECT_EQ(texts(2), c.modes) << c.locale << " " << c.health;
        // A section header is not a cell, so the helpers cannot see it and the text dump of the
        // screen is searched instead.
        EXPECT_NE(driver.dump().find("Header \"Modes\""), std::string::npos);
    }
}

TEST_F(SettingsTest, OnOffDetailsReadTheRemindersTheLockAndTheModes) {
    openSettings();
    // Rows count from zero: row 2 of section 1 is Notifications and row 5 is Security. Both start
    // at Off because no reminder is enabled and no passcode is set.
    EXPECT_EQ(detail(1, 2), "Off");
    EXPECT_EQ(detail(1, 5), "Off");
    // Only a custom reminder enabled.
    MNNotification custom;
    custom.setType(MNNotificationTypeCustom);
    custom.setEnabled(true);
    custom.setName(std::string("Pill"));
    ASSERT_TRUE(custom.save());
    defaults().setBool(PasscodeEnabledKey, true);
    defaults().setBool(PregnancyModeEnabledKey, true);
    table().reloadData();
    EXPECT_EQ(detail(1, 2), "On");
    EXPECT_EQ(detail(rowOf("Security").section, rowOf("Security").row), "On");
    // Row 1 of section 2 is Pregnancy and row 0 is Trying to Conceive. Only the pregnancy flag was
    // set, so the other mode has to stay Off.
    EXPECT_EQ(detail(2, 1), "On");
    EXPECT_EQ(detail(2, 0), "Off");
}

TEST_F(SettingsTest, TheAccountBadgeShowsOnlyForNoBackupsAndNoAccount) {
    struct Case {
        long schedule;
        std::uint64_t lastStatus;
        bool badge;
    };
    // Only schedule 2 together with last status 0 shows the badge. {2, 2} changes just the status
    // and {0, 0} just the schedule, and either change is enough to hide it.
    const Case cases[] = {{2, 0, true}, {2, 2, false}, {2, 7, false}, {0, 0, false}, {1, 0, false}, {1, 2, false}};
    openSettings();
    for (const auto& c : cases) {
        defaults().setInteger(backupScheduleKey, c.schedule);
        MNAccountService::sharedService().setLastAccountStatus(c.lastStatus);
        table().reloadData();
        auto account = cell({0, 0});
        MNBadgeLabel* badge = nullptr;
        // The badge is found by its type among the cell's subviews. It has to exist in every case,
        // since the list hides it rather than leaving it out, and its text stays "1" even while
        // hidden.
        for (auto& v : account->contentView().subviews())
            if (auto* b = dynamic_cast<MNBadgeLabel*>(v.get())) badge = b;
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(!badge->isHidden(), c.badge) << c.schedule << " " << c.lastStatus;
        EXPECT_EQ(badge->text(), "1");
        // Right of the text, left of the disclosure indicator, centred in the row.
        EXPECT_DOUBLE_EQ(badge->frame().x,
                         table().bounds().width - badge->frame().width - account->separatorInset().left - 25);
        EXPECT_GT(badge->frame().y, 0);
    }
}

TEST_F(SettingsTest, AccountAndPartnerRowsFollowTheAccountStatus) {
    auto& account = MNAccountService::sharedService();
    openSettings();
    // Logging in: the partner row spins and a tap stays on the list.
    account.setAccountStatusForTesting(MNAccountStatusLoggingIn);
    foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification);
    // The table records its updates, and the last entry is the one caused by the notification.
    // Section 1 alone is reloaded, the section that holds the partner row.
    const auto& updates = table().updates();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().kind, "reloadSections");
    EXPECT_EQ(updates.back().sections, std::vector<int>{1});
    const auto share = rowOf("Data Share with Partner");
    EXPECT_NE(dynamic_cast<ui::ActivityIndicator*>(cell(share)->accessoryView().get()), nullptr);
    // The tap itself succeeds although no screen opens. The row must also lose its selection, or
    // it would stay highlighted on a list the user never left.
    ASSERT_TRUE(driver.tapRow(share.section, share.row));
    EXPECT_EQ(visible(), "SettingsViewController");
    EXPECT_FALSE(table().indexPathForSelectedRow());

    struct Case {
        std::uint64_t status, last;
        // Empty means the service holds no companion info at all, which is different from a
        // companion with status 0.
        std::optional<std::int64_t> partner; // companion status
        const char* row;
        const char* opens;
    };
    // While logging in, the last status decides: 0 opens the setup form and 2 the account screen.
    // Once logged out, the setup form opens even with a last status of 2. For the partner row,
    // companion status 1 opens the invited screen only when the account is active; the final case
    // has status 1 but is logged out, so it gets the invite screen.
    const Case cases[] = {
        {MNAccountStatusLoggingIn, 0, {}, "Account", "MNAccountSetupAlertTableViewController"},
        {MNAccountStatusLoggingIn, 2, {}, "Account", "BackupRestoreViewController"},
        {MNAccountStatusLoggedOut, 2, {}, "Account", "MNAccountSetupAlertTableViewController"},
        {MNAccountStatusActive, 2, {}, "Account", "BackupRestoreViewController"},
        {MNAccountStatusActive, 2, 0, "Data Share with Partner", "DataShareInviteTableViewController"},
        {MNAccountStatusActive, 2, 1, "Data Share with Partner", "DataShareInvitedTableViewController"},
        {MNAccountStatusActive, 2, {}, "Data Share with Partner", "DataShareInviteTableViewController"},
        {MNAccountStatusLoggedOut, 0, 1, "Data Share with Partner", "DataShareInviteTableViewController"},
    };
    for (const auto& c : cases) {
        account.setAccountStatusForTesting(c.status);
        account.setLastAccountStatus(c.last);
        if (c.partner) {
            MNCompanionInfo info;
            info.status = *c.partner;
            account.setCompanionInfo(info);
        } else {
            // Cleared explicitly because the service outlives the iteration. The seventh case
            // follows one with companion status 1 and would otherwise open the invited screen.
            account.setCompanionInfo(std::nullopt);
        }
        table().reloadData();
        const auto ip = rowOf(c.row);
        ASSERT_TRUE(driver.tapRow(ip.section, ip.row));
        EXPECT_EQ(visible(), c.opens) << c.status << " " << c.last << " " << c.row;
        // The next case looks up and taps a row of the list, so the list has to be the visible
        // screen again.
        ASSERT_TRUE(driver.back());
    }
}

TEST_F(SettingsTest, SignInAndInvitationStepsReturnToTheRightScreens) {
    auto& account = MNAccountService::sharedService();
    openSettings();
    auto* nav = list_->navigationController();
    // A screen that needs a sign-in hands over to the sign-in form while logged out.
    account.setAccountStatusForTesting(MNAccountStatusLoggedOut);
    list_->loadDataShareInviteVC();
    // Screen changes finish only when the driver settles, so the visible screen is read after this
    // call here and after the later steps.
    driver.settle();
    auto* invite = dynamic_cast<DataShareInviteTableViewController*>(driver.visibleViewController());
    ASSERT_NE(invite, nullptr);
    // Stands in for the invite screen finding that it needs a login, by sending its delegate
    // message directly.
    invite->sendDataShareInviteTableViewControllerDidRequireLogin();
    driver.settle();
    auto* form = dynamic_cast<MNSettingsAccountSetupTableViewController*>(driver.visibleViewController());
    ASSERT_NE(form, nullptr);
    // Two controllers are the list and the form. A form pushed on top of the invite screen would
    // give three, so this shows that the form replaced it and that going back leads to the list.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Signed in: the form goes and the account screen shows.
    form->sendSettingsAccountSetupTableViewControllerDidFinish();
    driver.settle();
    EXPECT_EQ(visible(), "BackupRestoreViewController");
    // Still two, so the account screen took the form's place and one step back returns to the
    // list.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_TRUE(driver.back());

    // A sent invitation shows the invited-partner screen.
    foundation::NotificationCenter::defaultCenter().post(MNCompanionInvitationSentNotification);
    driver.settle();
    EXPECT_EQ(visible(), "DataShareInvitedTableViewController");
    ASSERT_TRUE(driver.back());

    // Declined during sign-in: the list closes, then the notification goes out.
    std::vector<std::string> order;
    // The observer notes which screen is visible at the moment of posting, so the single expected
    // entry checks both the order of events and that the notification goes out once.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionDeclinedNotification, [&](const foundation::Notification&) {
            order.push_back(driver.visibleViewController() ? driver.visibleViewController()->className() : "");
        });
    list_->loadAccountSetupAlertVC();
    driver.settle();
    auto* alertForm = dynamic_cast<MNAccountSetupAlertTableViewController*>(driver.visibleViewController());
    ASSERT_NE(alertForm, nullptr);
    alertForm->sendAccountSetupAlertTableViewControllerDidDeclineInvitation();
    driver.settle();
    // The home screen answers the decline with the get-started screen, which it can present only
    // once the list has closed.
    EXPECT_EQ(order, std::vector<std::string>{"MNGetStartedViewController"});
}

TEST_F(SettingsTest, RowTapsOpenTheirScreensAndLogTheirEvents) {
    struct Case {
        const char* row;
        const char* opens;
        const char* event; // none: nothing logged
        bool second;       // logged to the second client too
    };
    // A null event means that neither client may log anything. Account has an event but goes to
    // the first client alone, while Appearance and FAQ reach both.
    const Case cases[] = {
        {"General", "GeneralSettingsViewController", nullptr, false},
        {"Appearance", "SkinSelectViewController", "view_settings_selectskin", true},
        {"Notifications", "AlertDaysSettingsViewController", nullptr, false},
        {"Reports", "ReportsViewController", nullptr, false},
        {"Security", "SecurityViewController", nullptr, false},
        {"Apple Health", "AppleHealthIntegrationTableViewController", nullptr, false},
        {"FAQ", "FaqViewController", "view_settings_supportfaq", true},
        {"Support", "SupportViewController", nullptr, false},
        {"Trying to Conceive", "TTCSettingsTableViewController", nullptr, false},
        {"Pregnancy", "PregnancyModeViewController", nullptr, false},
        {"Account", "BackupRestoreViewController", "view_settings_backup", false},
    };
    // With an active account the Account row opens the account screen rather than the setup form,
    // as its entry in the table expects.
    MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusActive);
    openSettings();
    for (const auto& c : cases) {
        // Clears both logs before each tap, so the exact comparison below sees only the events of
        // that row.
        analytics::AnalyticsClient::first().reset();
        analytics::AnalyticsClient::second().reset();
        const auto ip = rowOf(c.row);
        ASSERT_TRUE(driver.tapRow(ip.section, ip.row)) << c.row;
        EXPECT_EQ(visible(), c.opens);
        // Copied right after the tap, so events logged while dismissing an alert or going back are
        // not counted for this row.
        const auto first = analytics::AnalyticsClient::first().events();
        const auto second = analytics::AnalyticsClient::second().events();
        if (c.event) {
            EXPECT_EQ(first, std::vector<std::string>{c.event}) << c.row;
            EXPECT_EQ(second.size(), c.second ? 1u : 0u) << c.row;
        } else {
            EXPECT_TRUE(first.empty() && second.empty()) << c.row;
        }
        // The questions list fetches at once; with no server it says so.
        if (ui::AlertBox::current()) {
            ASSERT_TRUE(driver.pressAlertButton("OK")) << c.row;
        }
        ASSERT_TRUE(driver.back());
        EXPECT_FALSE(table().indexPathForSelectedRow()) << c.row;
    }
}

// Outside companion mode the same message leads to the account screen. Here the mode is read when
// the form finishes, not when it opens, and the home screen must show instead.
TEST_F(SettingsTest, SignInFinishedInCompanionModeClosesTheList) {
    openSettings();
    list_->loadSignInVC();
    driver.settle();
    auto* form = dynamic_cast<MNSettingsAccountSetupTableViewController*>(driver.visibleViewController());
    ASSERT_NE(form, nullptr);
    // The mode changes while the form is up (a partner's data was taken during sign-in).
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    form->sendSettingsAccountSetupTableViewControllerDidFinish();
    driver.settle();
    EXPECT_EQ(visible(), "MainViewController");
}

TEST_F(SettingsTest, ContactsSyncPushesTheStoredValuesAndRecordsTheLastSync) {
    // Turned on after the launch: the home screen pushes at its load on its own.
    openSettings([] {
        // The option on and a push-pull value of 0 are what make the sync controls visible. The
        // password starts in the defaults so that the first push has something to move to the
        // keychain.
        defaults().setBool(SyncOptionKey, true);
        defaults().setInteger(CompanionPushPullKey, 0);
        defaults().setString(usernameKey, "ann");
        defaults().setString(passwordKey, "s3cret");
        defaults().synchronize();
    });
    auto& manager = *app().contactManager();
    EXPECT_FALSE(list_->syncButton()->isHidden());
    EXPECT_EQ(list_->lastSyncMessageLabel()->text(), "Last Sync: None");

    // No network: only the alert.
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    list_->syncData();
    advance(0.3);
    driver.settle();
    EXPECT_EQ(alertMessage(), "No internet connection.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // The network check has to come before the manager is asked to push, so no attempt may be
    // recorded.
    EXPECT_TRUE(manager.pushes().empty());
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);

    // A held push: a second tap does nothing.
    manager.setOutcomeForTesting(GContactsSyncManager::Outcome::Hold);
    list_->syncData();
    advance(0.3);
    driver.settle();
    // Stops the test if no push was recorded, because the first entry is read below.
    ASSERT_EQ(manager.pushes().size(), 1u);
    EXPECT_TRUE(app().contactManager()->isSyncing());
    EXPECT_EQ(list_->lastSyncMessageLabel()->text(), "Syncing...");
    list_->syncData();
    advance(0.3);
    driver.settle();
    // The count is still one: a call made while a push is outstanding is dropped, not queued for
    // later.
    EXPECT_EQ(manager.pushes().size(), 1u);
    const auto& push = manager.pushes()[0];
    EXPECT_EQ(push.username, "ann");
    EXPECT_EQ(push.password, "s3cret");
    // The lengths and the ovulation day are compared with the defaults rather than with fixed
    // numbers, so the test holds whatever values the launch put there.
    EXPECT_EQ(push.periodLength, defaults().integerForKey(PeriodDaysKey));
    EXPECT_EQ(push.cycleLength, defaults().integerForKey(DefaultCycleKey));
    EXPECT_EQ(push.ovulationDay, defaults().integerForKey(DefaultOvulationKey));
    // The password left the defaults file for the keychain.
    EXPECT_TRUE(defaults().objectForKey(passwordKey).is_null());
    EXPECT_EQ(keychain::Keychain::shared().value("GContactsPassword"), std::optional<std::string>("s3cret"));
    EXPECT_EQ(defaults().stringForKey(usernameKey), "ann");

    // A failure keeps the label's last-sync text.
    manager.finishHeldPush(false);
    driver.settle();
    EXPECT_FALSE(app().contactManager()->isSyncing());
    EXPECT_EQ(alertTitle(), "Sync Error");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(list_->lastSyncMessageLabel()->text(), "Last Sync: None");
    // A failed push must not record a date, or the label would report a sync that did not happen.
    EXPECT_EQ(defaults().stringForKey(LastSyncDateKey), "");

    // Success stores the short date and time; the password still comes from the keychain.
    manager.setOutcomeForTesting(GContactsSyncManager::Outcome::Succeed);
    list_->syncData();
    advance(0.3);
    driver.settle();
    // The held push that failed and this one make two; the call dropped in between left no entry.
    ASSERT_EQ(manager.pushes().size(), 2u);
    EXPECT_EQ(manager.pushes()[1].password, "s3cret");
    // The text depends on the time of the run, so the test checks only that it is not empty and
    // then that the label shows the same string.
    const std::string stored = defaults().stringForKey(LastSyncDateKey);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(list_->lastSyncMessageLabel()->text(), "Last Sync: " + stored);
}

TEST_F(SettingsTest, SyncControlsShowOnlyForAPushingDevice) {
    struct Case {
        bool option;
        long pushPull;
        bool shown;
    };
    // Starts from the one combination that shows the controls and changes one value at a time:
    // push-pull 1 hides them with the option on, and the option off hides them with push-pull 0.
    for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
        defaults().setBool(SyncOptionKey, c.option);
        defaults().setInteger(CompanionPushPullKey, c.pushPull);
        // Built after the defaults are set, as the list is neither reloaded nor reused between
        // cases. list_ is not set in this test, so the fixture's row helpers cannot be used here.
        auto list = std::make_shared<SettingsViewController>();
        auto window = show(std::make_shared<ui::NavigationController>(list));
        EXPECT_EQ(!list->syncButton()->isHidden(), c.shown);
        EXPECT_EQ(!list->syncImageView()->isHidden(), c.shown);
        EXPECT_EQ(!list->lastSyncMessageLabel()->isHidden(), c.shown);
    }
}

} // namespace
} // namespace shelltest
