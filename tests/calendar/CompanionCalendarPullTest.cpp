// The partner's installation launched in the pull mode of the contacts sync, against the feed
// stand-in: the pull at load and on "Sync", what it writes, and what it refuses to write.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/CalendarViewController.h"
#include "model/DBInfo.h"
#include "online/MNWebService.h"
#include "partner/CompanionSettingsViewController.h"
#include "partner/GContactsAccount.h"
#include "partner/GContactsClient.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ContactsFeedStandIn.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/TestCertificate.h"

namespace {

using Strings = std::vector<std::string>;
using testsupport::ContactsFeedStandIn;
using Step = ContactsFeedStandIn::Step;
using Fault = ContactsFeedStandIn::Fault;

constexpr const char* kUser = "sync@example.com";
constexpr const char* kPassword = "gpass";
// Two starts (13 February and 13 March 2018, noon UTC), an earlier due date (1 June 2017), one
// pregnancy value, pregnancy mode off, the 15-day ovulation entry, a 5-day period, a 30-day cycle.
constexpr const char* kTwoStarts =
    "1518523200.000000,1520942400.000000,1496318400.000000,1, 0, 2, 4, 29";

// Packs a date into the decimal form that yyyymmdd() and the yyyymmdd column use: 13 February 2018
// becomes 2018 * 10000 + 2 * 100 + 13 = 20180213.
DayKey key(int y, int m, int d) { return static_cast<DayKey>(y) * 10000 + m * 100 + d; }

class CompanionCalendarPullTest : public shelltest::ShellTest {
protected:
    // The feed has to be running before the body starts, because its base URL goes into
    // services.json, and that file has to exist before launch() reads it.
    CompanionCalendarPullTest()
        : certificate_(testsupport::makeTestCertificate(foundation::Folders::data() / "tls")), feed(certificate_) {
        feed.addAccount(kUser, kPassword);
        GContactsClient::shared().clearCache();
        // The launch installs the production services with this file's replacements.
        std::ofstream(foundation::Folders::data() / "services.json")
            << nlohmann::json{{"contactsHost", feed.baseURL()}, {"trustedCAFile", certificate_.caFile.string()}}.dump();
        // Fixes today as 26 March 2018, after both starts of kTwoStarts, so the day counts on the
        // screen come out the same on every run.
        foundation::Clock::setWall(testsupport::LocalDate(2018, 3, 26, 9, 0, 0));
    }
    // The client, the web service, the alerts and the reachability status outlive a single test,
    // so they are put back here. Held replies are let go first, because a test that stops early at
    // a failed ASSERT would otherwise leave one pending while the service is stopped.
    ~CompanionCalendarPullTest() override {
        feed.release();
        ui::AlertBox::dismissAllForTests();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        GContactsClient::shared().clearCache();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }

    // The sync contact of an account, with the third value format holding `value`.
    void seedContact(const std::string& user, const std::string& value) {
        // The first two values carry 3 and 27 as their last numbers. A test that finds 4 and 29 in
        // the copy therefore knows that they came from the third value.
        const std::string group = feed.addGroup(user, "Menolia Sync Group");
        feed.addContact(user, "Menolia Sync", group,
                        {{"Menolia Sync Data", "1.0,3, 27"}, {"Menolia Sync Data 2", "1.0,1, 3, 27"},
                         {"Menolia Sync Data 3", value}});
    }

    // The partner's installation as the set-up leaves it, launched; the pull runs at load when
    // the sync is on.
    void launchPartner(bool syncOn = true) {
        // The flags and the account must be in the defaults before launch(), since the pull at
        // load already depends on them. The user name and password go in under the plain defaults
        // keys, which is the legacy place that the first read moves the password out of.
        defaults().setBool(SyncOptionKey, syncOn);
        defaults().setInteger(CompanionPushPullKey, 1);
        defaults().setObject(usernameKey, kUser);
        defaults().setObject(passwordKey, kPassword);
        launch();
        // A failed ASSERT returns from this helper alone; the test that called it carries on.
        ASSERT_EQ(std::filesystem::path(MNDataStore::defaultStore().currentDBPath()).filename(), "menolia_companion.sqlite");
        waitForPull();
        ASSERT_NE(calendar(), nullptr);
    }

    // Walks from the root through the presented controllers and looks at the bottom of each
    // navigation stack, so the calendar is found even while settings or the home screen lie on top
    // of it. The isCompanion() check passes over a calendar that is not the partner's. Gives null
    // when there is none.
    CalendarViewController* calendar() const {
        for (ui::ViewController* vc = ui::Application::shared().keyWindow()->rootViewController(); vc;
             vc = vc->presentedViewController())
            if (auto* nav = dynamic_cast<ui::NavigationController*>(vc); nav && !nav->viewControllers().empty())
                if (auto* c = dynamic_cast<CalendarViewController*>(nav->viewControllers().front().get());
                    c && c->isCompanion())
                    return c;
        return nullptr;
    }

    // Returns at once when no pull is running, also when one has not begun yet. A test that needs
    // a pull under way has to wait for isSyncing() or for the feed's log first. The settle
    // afterwards lets the screen catch up with the result.
    void waitForPull() {
        ASSERT_TRUE(waitFor([&] { return !app().contactManager()->isSyncing(); }));
        driver.settle();
    }
    void tapSync() {
        ASSERT_TRUE(driver.tap("Sync"));
        waitForPull();
    }

    // All that a pull may change, gathered in one value so that "nothing changed" is a single
    // comparison. The vectors compare in order and with duplicates, so a doubled or moved start
    // makes two copies differ.
    struct Copy {
        std::vector<DayKey> starts, pregnancies;
        long periodDays, cycle, ovulation;
        bool operator==(const Copy&) const = default;
    };
    static Copy copy() {
        // Without dropping the cache, the lists could still show periods from before the last
        // write or from the file that was open earlier.
        Period::clearCache();
        std::vector<DayKey> starts, pregnancies;
        for (const Period& p : Period::allPeriodStartDates()) starts.push_back(p.yyyymmdd());
        for (const Period& p : Period::allPregnancyEndDates()) pregnancies.push_back(p.yyyymmdd());
        return {starts, pregnancies, defaults().integerForKey(PeriodDaysKey), defaults().integerForKey(DefaultCycleKey),
                defaults().integerForKey(DefaultOvulationKey)};
    }
    // Counts in the table itself, past the Period lists, so a second row for the same day is seen.
    // The -1 for a query without a result matches no expected count.
    static long rows(int type) {
        auto rs = Period::database()->executeQuery("SELECT COUNT(*) AS n FROM periods WHERE type=?", {type});
        return rs.next() ? rs.longForColumn("n") : -1;
    }

    // Keeps the screen's picture in MENOLIA_SNAPSHOT_DIR, when set.
    void keepPicture(const std::string& name) {
        // An unset or empty variable makes this a no-op, so ordinary runs write no pictures.
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        if (!dir || !*dir) return;
        driver.settle();
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(gfx::snapshotScreen(std::filesystem::path(dir) / (name + ".png")));
    }

    testsupport::TestCertificate certificate_;
    ContactsFeedStandIn feed;
};

// Round 0 checks what the pull at load wrote, then taps "Sync"; round 1 makes the same checks on
// the second pull. Equal row counts in both rounds show that a pull replaces the rows and does not
// add to them.
TEST_F(CompanionCalendarPullTest, ThePullAtLoadAndOnSyncReplacesTheCopyAndTwoPullsLeaveOneRowEach) {
    seedContact(kUser, kTwoStarts);
    launchPartner();
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts"}));
    // The legacy password went into the keychain at its first read.
    EXPECT_TRUE(defaults().objectForKey(passwordKey).is_null());
    EXPECT_EQ(GContactsAccount::load().password, kPassword);

    for (int round = 0; round < 2; ++round) {
        const Copy c = copy();
        EXPECT_EQ(c.starts, (std::vector<DayKey>{key(2018, 2, 13), key(2018, 3, 13)})) << round;
        EXPECT_EQ(c.pregnancies, std::vector<DayKey>{key(2017, 6, 1)}) << round;
        EXPECT_EQ(rows(Period::PeriodStart), 2) << round;
        EXPECT_EQ(rows(Period::Pregnancy), 1) << round;
        // The settings are stored as the entry's numbers, not as days: 4 stands for the 5-day
        // period and 29 for the 30-day cycle.
        EXPECT_EQ(c.periodDays, 4);
        EXPECT_EQ(c.cycle, 29);
        EXPECT_EQ(c.ovulation, 2);
        EXPECT_FALSE(defaults().boolForKey(PregnancyModeEnabledKey));
        EXPECT_FALSE(calendar()->progressIndi()->isAnimating());
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        // The next period is due on 10 April, 15 days away: with the 15-day entry, a fertile day.
        EXPECT_TRUE(driver.shows("15 Days Until Next Period")) << calendar()->periodInfoLabel()->text();
        EXPECT_TRUE(driver.shows("Fertile Day"));
        // Taps in round 0 alone, so the log below ends with exactly two pairs of requests.
        if (round == 0) tapSync();
    }
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts", "GET groups", "GET contacts"}));
}

TEST_F(CompanionCalendarPullTest, AnEntryWithoutListsClearsTheEventsAndKeepsTheSettings) {
    launchPartner();
    // No contact yet: both lists come back null.
    EXPECT_EQ(copy().starts, std::vector<DayKey>{});
    // Gives the next pull a start to clear and settings to keep; with an empty copy the checks
    // below would prove little.
    ASSERT_TRUE(testsupport::savePeriodEvent(Period::PeriodStart, key(2018, 3, 1)));
    EXPECT_TRUE(DBInfo::setInteger(6, PeriodDaysKey));
    EXPECT_TRUE(DBInfo::setInteger(31, DefaultCycleKey));
    tapSync();
    const Copy c = copy();
    EXPECT_TRUE(c.starts.empty());
    EXPECT_EQ(c.periodDays, 6);
    EXPECT_EQ(c.cycle, 31);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    // With no start left there is nothing to count from, so the label is empty.
    EXPECT_EQ(calendar()->periodInfoLabel()->text(), "");
}

TEST_F(CompanionCalendarPullTest, SyncWhileAPullRunsSendsNothing) {
    seedContact(kUser, kTwoStarts);
    launchPartner();
    // Empties the copy that the pull at load filled, so the two starts found at the end must come
    // from the held pull.
    ASSERT_TRUE(Period::removeAll());
    feed.clearLog();
    feed.setFault(Step::GroupFeed, Fault::Held);
    // What the button runs: a tap through the driver would wait for the held reply.
    calendar()->sync();
    // The request has to reach the feed before the second sync() is made; otherwise that call
    // might not meet a running pull.
    ASSERT_TRUE(waitFor([&] { return feed.log().size() == 1; }));
    ASSERT_TRUE(app().contactManager()->isSyncing());
    EXPECT_TRUE(calendar()->progressIndi()->isAnimating());
    calendar()->sync();
    // Leaves time for a second request to arrive, so that its absence from the log means
    // something.
    settle(0.3);
    EXPECT_EQ(feed.log(), Strings{"GET groups"});
    // Cleared before the release, so that a later group request would be answered normally and not
    // held again.
    feed.setFault(Step::GroupFeed, Fault::None);
    feed.release();
    waitForPull();
    // One request of each kind: the second sync() was dropped, not queued to run after the first.
    EXPECT_EQ(feed.log(), (Strings{"GET groups", "GET contacts"}));
    EXPECT_EQ(copy().starts.size(), 2u);
    EXPECT_FALSE(calendar()->progressIndi()->isAnimating());
}

TEST_F(CompanionCalendarPullTest, UnreachableShowsSyncFailedAndARefusedLoginSyncError) {
    seedContact(kUser, kTwoStarts);
    // Set before the launch, so that the pull at load is the one that finds no connection. It
    // gives up before sending anything, which the empty log shows.
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    launchPartner();
    ASSERT_NE(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(ui::AlertBox::current()->title(), "Sync Failed");
    EXPECT_EQ(ui::AlertBox::current()->message(), "No Internet Connection");
    EXPECT_TRUE(feed.log().empty());
    EXPECT_FALSE(app().contactManager()->isSyncing());
    // The first alert has to go before the next tap, so that the alert checked afterwards belongs
    // to the refused login.
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    driver.settle();

    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    feed.setFault(Step::GroupFeed, Fault::Unauthorized);
    tapSync();
    ASSERT_NE(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(ui::AlertBox::current()->title(), "Sync Error");
    EXPECT_EQ(ui::AlertBox::current()->message(), " Please verify username and password if correct and try again.");
    EXPECT_FALSE(app().contactManager()->isSyncing());
    EXPECT_FALSE(calendar()->progressIndi()->isAnimating());
    // Neither attempt got as far as writing, so the copy is as empty as a new installation's.
    EXPECT_TRUE(copy().starts.empty());
}

// Two kinds of failure are covered: entries that are refused for their content, and a sound entry
// that fails halfway through the write. After each one the copy must equal the one taken right
// after the launch.
TEST_F(CompanionCalendarPullTest, AnEntryOutOfBoundsOrAFailedWriteChangesNothingAndShowsSyncError) {
    seedContact(kUser, kTwoStarts);
    launchPartner();
    const Copy before = copy();
    ASSERT_EQ(before.starts.size(), 2u);
    const struct {
        const char* what;
        // The cycle field is 27 here against 29 in the copy, and the starts differ too, so even a
        // partial write before the refusal would show in the comparison.
        const char* value;
    } cases[] = {
        {"ovulation entry 45", "1522627200.000000,0, 0, 45, 4, 27"},
        {"a start of 1e300", "1e300,0, 0, 1, 4, 27"},
        {"a start that is no number", "April,0, 0, 1, 4, 27"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case is an account of its own with its own entry.
        const std::string user = "case" + std::to_string(++n) + "@example.com";
        feed.addAccount(user, "pw");
        seedContact(user, c.value);
        // Switches the account that the next pull logs in with; the feed then answers with this
        // case's contact.
        ASSERT_TRUE(GContactsAccount::store(user, "pw"));
        tapSync();
        ASSERT_NE(ui::AlertBox::current(), nullptr) << c.what;
        EXPECT_EQ(ui::AlertBox::current()->title(), "Sync Error") << c.what;
        // Taken while the alert is still up, and for the first case alone, as all three show the
        // same title.
        if (n == 1) keepPicture("companion-sync-error");
        EXPECT_EQ(copy(), before) << c.what;
        ui::AlertBox::dismissAllForTests();
        driver.settle();
    }

    // A good entry whose second start cannot be written: the old copy stands.
    feed.addAccount("trigger@example.com", "pw");
    // The starts fall on 2 and 4 April 2018, and the settings 3, 5 and 30 all differ from the
    // copy's 2, 4 and 29, so any part of this entry that stayed behind would be noticed.
    seedContact("trigger@example.com", "1522627200.000000,1522843200.000000,0, 0, 3, 5, 30");
    ASSERT_TRUE(GContactsAccount::store("trigger@example.com", "pw"));
    // Lets the first start in and refuses the second, 20180404. In SQLite, ABORT undoes just the
    // failing statement and keeps the earlier ones of the transaction, so the old copy survives
    // only if the writer rolls back the whole replacement.
    ASSERT_TRUE(Period::database()->executeUpdate(
        "CREATE TRIGGER refuse_one BEFORE INSERT ON periods WHEN NEW.yyyymmdd = 20180404 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    tapSync();
    ASSERT_NE(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(ui::AlertBox::current()->title(), "Sync Error");
    EXPECT_EQ(copy(), before);
    EXPECT_FALSE(app().contactManager()->isSyncing());
}

// What the disable switch leaves: the flags off and the user's own file open again, with her
// own starts in it; the partner calendar stays under the home screen with its "Sync".
void openMainFileWithOwnStarts() {
    foundation::UserDefaults::standard().setBool(SyncOptionKey, false);
    foundation::UserDefaults::standard().setInteger(CompanionPushPullKey, 0);
    // The file has to be selected and brought to the current schema before the starts can be saved
    // into it. From here on, Period reads and writes this file and no longer the partner's copy.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    MNDataStore::defaultStore().updateData();
    ASSERT_EQ(std::filesystem::path(MNDataStore::defaultStore().currentDBPath()).filename(), "menolia_0.sqlite");
    // None of these days occurs in kTwoStarts, so a pull that wrote into this file would change
    // the list.
    for (DayKey day : {key(2017, 12, 1), key(2017, 12, 29), key(2018, 1, 26)})
        ASSERT_TRUE(testsupport::savePeriodEvent(Period::PeriodStart, day));
}

TEST_F(CompanionCalendarPullTest, AfterTheSyncIsDisabledSyncLeavesTheUsersOwnStarts) {
    seedContact(kUser, kTwoStarts);
    launchPartner();
    feed.clearLog();
    openMainFileWithOwnStarts();
    runLoop();
    // The calendar is still the partner's, but the flags are off by now, so sync() must neither
    // send a request nor touch the file that is open.
    calendar()->sync();
    settle(0.3);
    EXPECT_TRUE(feed.log().empty());
    EXPECT_FALSE(app().contactManager()->isSyncing());
    EXPECT_EQ(copy().starts, (std::vector<DayKey>{key(2017, 12, 1), key(2017, 12, 29), key(2018, 1, 26)}));
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

TEST_F(CompanionCalendarPullTest, APullThatEndsAfterTheSwitchWritesNothing) {
    seedContact(kUser, kTwoStarts);
    launchPartner();
    feed.setFault(Step::GroupFeed, Fault::Held);
    calendar()->sync();
    // The pull at load logged two requests, so the third is the held group request. Waiting for it
    // makes sure that the file is switched in the middle of a pull.
    ASSERT_TRUE(waitFor([&] { return app().contactManager()->isSyncing() && feed.log().size() == 3; }));
    openMainFileWithOwnStarts();
    feed.setFault(Step::GroupFeed, Fault::None);
    // The reply arrives when the main file is already open. The pull still runs to its end and
    // stops the indicator, but its starts must not land in that file.
    feed.release();
    waitForPull();
    EXPECT_EQ(copy().starts, (std::vector<DayKey>{key(2017, 12, 1), key(2017, 12, 29), key(2018, 1, 26)}));
    EXPECT_FALSE(calendar()->progressIndi()->isAnimating());
}

TEST_F(CompanionCalendarPullTest, SettingsDisableSyncBackToTheCalendarAndSyncKeepsEveryStartOfTheMainFile) {
    // The user's own history in her own file, from before the partner set-up.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    for (DayKey day : {key(2017, 12, 1), key(2017, 12, 29), key(2018, 1, 26)})
        ASSERT_TRUE(testsupport::savePeriodEvent(Period::PeriodStart, day));
    // Lets go of the store opened for the history, so that the launch opens its own file as a
    // fresh start would.
    MNDataStore::resetForTesting();
    seedContact(kUser, kTwoStarts);
    launchPartner();
    // Two starts and not three: the partner's copy is open, and the user's history lies untouched
    // in the other file.
    ASSERT_EQ(copy().starts.size(), 2u);

    ASSERT_TRUE(driver.tap("Settings"));
    ASSERT_NE(dynamic_cast<CompanionSettingsViewController*>(driver.visibleViewController()), nullptr);
    ASSERT_TRUE(driver.tap("Disable Sync"));
    driver.settle();
    ASSERT_EQ(std::filesystem::path(MNDataStore::defaultStore().currentDBPath()).filename(), "menolia_0.sqlite");
    ASSERT_NE(dynamic_cast<MainViewController*>(driver.visibleViewController()), nullptr);
    // The home screen shows no bar: back twice by the edge swipe.
    calendar()->navigationController()->popViewController(true);
    driver.settle();
    calendar()->navigationController()->popViewController(true);
    driver.settle();
    // The calendar lay under settings and the home screen all along, so its "Sync" can still be
    // tapped after the sync was disabled.
    ASSERT_EQ(driver.visibleViewController(), calendar());
    feed.clearLog();
    ASSERT_TRUE(driver.tap("Sync"));
    settle(0.3);
    EXPECT_TRUE(feed.log().empty());
    EXPECT_FALSE(app().contactManager()->isSyncing());
    // The same three starts as before the set-up: neither the pull into the partner's copy, nor
    // the switch back, nor the last tap changed them.
    EXPECT_EQ(copy().starts, (std::vector<DayKey>{key(2017, 12, 1), key(2017, 12, 29), key(2018, 1, 26)}));
}

} // namespace
