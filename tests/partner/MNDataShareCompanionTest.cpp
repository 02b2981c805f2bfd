#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "model/Schema.h"
#include "online/MNNetworkFailureAlert.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/partner/CompanionStores.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {

using Fault = testsupport::MakerApiStandIn::Fault;
using nlohmann::json;
// The service records this name after a restore; a later download that finds the same name as the
// latest item leaves the store alone.
constexpr const char* kCopyName = "9D3F2A61-7C4B-4E15-B8A0-2F6E1D9C4B37";

// The companion "viewer@example.com" of the sharer, and the sharer's partner copy of the seeded
// store (periods and weights only) served as the latest item. The store starts as the
// companion's own: one period and a note of its own.
class CompanionTest : public datasharetest::DataShareTest {
protected:
    // The order matters: the copy is taken from the seeded store, which makeOwnStore() then
    // replaces. Taken afterwards, it would hold the companion's own period instead of the
    // partner's.
    CompanionTest() {
        partnerCopy = partnerCopyOfTheStore();
        EXPECT_FALSE(partnerCopy.empty());
        api.addAccount({"viewer@example.com",
                        "viewer1",
                        200,
                        7,
                        {{"companion_status", 2}, {"backups_count", 0}},
                        {{"companion_info",
                          {{"email", "sharer@example.com"}, {"companion_name", "Sher"}, {"status", 2},
                           {"shared_data_types", "Period,Weight"}}}}});
        api.setLatestCompanionData(kCopyName, partnerCopy);
        makeOwnStore();
        restoredPosts = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionRestoredDataNotification, [this](const foundation::Notification&) { ++restored; });
        loggedOutPosts = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionLoggedOutNotification, [this](const foundation::Notification&) { ++loggedOut; });
    }

    std::string partnerCopyOfTheStore() { return datasharetest::partnerCopyOf(live()); }
    void makeOwnStore() { datasharetest::makeOwnStore(live()); }
    // Clears periods and notes but leaves the other tables, so a pill, reminder or custom mood
    // added afterwards is own data by itself.
    void emptyStore() {
        ASSERT_TRUE(live().executeUpdate("DELETE FROM periods"));
        ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2"));
    }

    // Signs the companion in: status 2, mode 1. The service sees it only when started.
    void signInAsViewer() {
        // Unlike signIn(), no start() follows, so a test decides itself when the service begins to
        // react to the account's status.
        bool done = false;
        account().loginWithEmail(
            "viewer@example.com", "viewer1", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(account().accountStatus(), MNAccountStatusActive);
        ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
    }
    // Overrides the number the server reported, so it has to come after signInAsViewer(); another
    // sign-in brings the server's number back.
    void setBackupsCount(int count) {
        auto user = account().currentUserInfo();
        ASSERT_TRUE(user);
        user->backupsCount = count;
        account().setCurrentUserInfo(user);
    }

    // Runs until the service's work settled: no request of it left and the loop quiet.
    void settleService() { EXPECT_TRUE(waitForOutsideWork()) << "the service's work still under way"; }

    std::size_t latestRequests() const { return api.requestCount("api/v2/companion_data_items/latest.json"); }
    // ifnull turns a missing remark into an empty string, so a note without text still gives an
    // entry, and an empty list means that there are no notes at all.
    std::vector<std::string> remarks() { return column(live(), "SELECT ifnull(remark, '') FROM ptnotes2 ORDER BY yyyymmdd"); }
    std::int64_t periods() { return count("periods"); }
    // The search goes on one character after a hit, so overlapping hits count too: "aa" is found
    // twice in "aaa". The tags searched for here cannot overlap.
    static std::int64_t occurrences(const std::string& text, const std::string& what) {
        std::int64_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // The partner's copy is in the store: its period events and weights, no remark and no
    // intimacy, none of the companion's own.
    void expectPartnerData() {
        // Guards the weight comparison below: with no weight in the copy it would hold as 0
        // against 0 and prove nothing.
        ASSERT_GT(occurrences(partnerCopy, "<weight>"), 0);
        // The expected numbers are counted in the copy's own text, so they follow the seeded store
        // if that changes.
        EXPECT_EQ(periods(), occurrences(partnerCopy, "<period>"));
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE weight > 0"),
                  std::to_string(occurrences(partnerCopy, "<weight>")));
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE ifnull(remark, '') != ''"), "0");
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE intimate != 0"), "0");
        // 20180310 is the day of the companion's own period, which the partner's copy must have
        // replaced.
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods WHERE yyyymmdd = 20180310"), "0");
    }
    // Puts the partner copy in the store as a download would.
    void restorePartnerCopy() {
        const auto file = foundation::Folders::documents() / "datashare.xml";
        ASSERT_TRUE(foundation::writeFileAtomically(file, partnerCopy));
        // No wait is needed: the name is recorded by the time the call returns. Since the backup
        // step is passed over, the service knows of no own backup afterwards.
        service().restoreXMLDataNamed(kCopyName, file);
        ASSERT_EQ(service().lastSharedDataRestoredName(), std::optional<std::string>(kCopyName));
    }

    std::string partnerCopy;
    // They add up over the life of the fixture, so tests that loop over cases set them back to 0
    // before acting.
    int restored = 0, loggedOut = 0;
    foundation::ObserverToken restoredPosts, loggedOutPosts;
};

// ---- The first copy --------------------------------------------------------------------------

TEST_F(CompanionTest, AStoreWithoutOwnDataTakesTheCopyAtOnce) {
    signInAsViewer();
    emptyStore();
    service().backupCompanionDataIfNeededAndDownloadSharedData();
    ASSERT_TRUE(waitFor([&] { return restored > 0; }));
    EXPECT_TRUE(api.backups("viewer@example.com").empty());
    // True although nothing was uploaded: with no own data to save, the question of the own backup
    // counts as settled.
    EXPECT_TRUE(service().hasBackedUpCompanionData());
    EXPECT_EQ(service().lastSharedDataRestoredName(), std::optional<std::string>(kCopyName));
    expectPartnerData();
    EXPECT_EQ(alertText(), "");
    // The placed copy was the owner's only and is gone after the restore.
    EXPECT_FALSE(std::filesystem::exists(foundation::Folders::documents() / "datashare.xml"));
}

TEST_F(CompanionTest, OwnDataIsBackedUpBeforeTheFirstCopy) {
    // A row in one of several tables is enough to count as own data. The last two cases first
    // empty periods and notes, so the backup can be due only to the rows they add themselves.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"periods and notes", [] {}},
        {"only a pill and a reminder",
         [&] {
             emptyStore();
             ASSERT_TRUE(live().executeUpdate("INSERT INTO pills (name, image_name, hidden) values ('Iron', 'pill', 0)"));
             ASSERT_TRUE(live().executeUpdate("INSERT INTO notifications (type, yyyymmdd) values (1, 20180401)"));
         }},
        {"only a custom mood",
         [&] {
             emptyStore();
             ASSERT_TRUE(live().executeUpdate(
                 "INSERT INTO moods (name, image_name, hidden, custom) values ('Brave', 'mood', 0, 1)"));
         }},
    };
    signInAsViewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous pass, which left the partner's copy in the store and the own backup
        // marked as done; with that mark in place this case would get no new backup.
        makeOwnStore();
        service().clearCompanionMetaData();
        ui::AlertBox::dismissAllForTests();
        const auto before = api.backups("viewer@example.com").size();
        restored = 0;
        c.arrange();
        service().backupCompanionDataIfNeededAndDownloadSharedData();
        ASSERT_TRUE(waitFor([&] { return restored > 0; }));
        EXPECT_EQ(api.backups("viewer@example.com").size(), before + 1);
        EXPECT_EQ(account().currentUserInfo()->backupsCount, 1);
        EXPECT_TRUE(service().hasBackedUpCompanionData());
        EXPECT_EQ(alertText(), "|Your data has been backed up. To restore your own data to your app, go to Settings and "
                               "sign out of your companion account.");
        expectPartnerData();
    }
}

// At a start the account may answer before the store has opened: a store still opening is not
// read as one without own data, which the partner's copy would replace unsaved. The own backup
// and the copy follow once the store is ready.
TEST_F(CompanionTest, AStoreStillOpeningIsBackedUpOnceReadyBeforeTheFirstCopy) {
    signInAsViewer();
    ASSERT_EQ(store().status(), DataStoreStatusReady);
    // Changes the reported status alone. The database itself stays open, which is why remarks()
    // can still read the own note below.
    store().setStatus(DataStoreStatusOpening);
    service().backupCompanionDataIfNeededAndDownloadSharedData();
    settleService();
    EXPECT_EQ(latestRequests(), 0u) << "no copy asked for while the store opens";
    EXPECT_TRUE(api.backups("viewer@example.com").empty());
    EXPECT_FALSE(service().hasBackedUpCompanionData());
    EXPECT_EQ(remarks(), std::vector<std::string>{"own"});

    store().setStatus(DataStoreStatusReady);
    // The notification by itself has to resume the work, as the test does not call the service
    // again. The status is set first, so a handler that asks the store finds the same answer as in
    // the payload.
    foundation::NotificationCenter::defaultCenter().post(MNDataStoreStatusChangedNotification,
                                                         {{"status", DataStoreStatusReady}}, &store());
    ASSERT_TRUE(waitFor([&] { return restored > 0; }));
    EXPECT_EQ(api.backups("viewer@example.com").size(), 1u);
    EXPECT_TRUE(service().hasBackedUpCompanionData());
    EXPECT_EQ(alertText(), "|Your data has been backed up. To restore your own data to your app, go to Settings and "
                           "sign out of your companion account.");
    expectPartnerData();
}

TEST_F(CompanionTest, AFailedOwnBackupDownloadsNothing) {
    signInAsViewer();
    // The alert tells the two causes apart: a refused upload puts its text into the message, after
    // the bar, and a wrong clock puts it into the title, before the bar.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string alert;
    } cases[] = {
        {"refused upload", [&] { storage.failPuts(403, "AccessDenied"); },
         "|Attempt to back up your app data has failed."},
        {"device clock", [&] { storage.setClockOffset(82801); },
         "Attempt to back up your app data has failed because your date/time is incorrect.|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes back what the previous case set up and what the storage client may have kept from
        // it, including its clock skew, so that a case fails for its own cause.
        storage.failPuts(0, "", 0);
        storage.setClockOffset(0);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        ui::AlertBox::dismissAllForTests();
        c.arrange();
        service().backupCompanionDataIfNeededAndDownloadSharedData();
        ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
        // The alert ends the wait above; settling then gives a wrongly started download time to
        // show up before the requests are counted.
        settleService();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(latestRequests(), 0u);
        EXPECT_FALSE(service().hasBackedUpCompanionData());
        EXPECT_EQ(remarks(), std::vector<std::string>{"own"});
    }
}

// ---- Downloads -------------------------------------------------------------------------------

TEST_F(CompanionTest, DownloadsAndTheirFailures) {
    signInAsViewer();
    emptyStore();
    // Stands for a companion past the first copy: the own backup counts as done, so the cases deal
    // with the download alone.
    service().setHasBackedUpCompanionData(true);
    const std::string brokenName = "0A1B2C3D-0000-4000-8000-0000000000AA";
    // A second owner of the store's handle, filled by the last case. It lives outside arrange() so
    // that the handle is still held while the copy is to go in place, and it is dropped before the
    // store is checked.
    DatabaseHandle held;
    // The number in the alert names the step that failed: -6 for asking after the latest item, -5
    // for fetching the file, -3 for an invalid document and -8 for a valid one that could not go
    // in place. The first four cases must end without a message, because there is nothing to do or
    // nothing usable in the reply.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string alert;
        bool requested; // the latest item was asked for
    } cases[] = {
        {"the copy already in the store", [&] { service().setLastSharedDataRestoredName(std::string(kCopyName)); }, "",
         true},
        {"a reply without an address", [&] { api.setReply("api/v2/companion_data_items/latest.json", json{{"name", "X"}}); },
         "", true},
        {"a name that is no text",
         [&] {
             api.setReply("api/v2/companion_data_items/latest.json",
                          json{{"name", 7}, {"url", api.baseURL() + "companion_data/" + kCopyName + ".xml"}});
         },
         "", true},
        {"an update demanded", [&] { service().setNeedsServiceUpdate(true); }, "", false},
        {"latest answered 500", [&] { api.setFault("api/v2/companion_data_items/latest.json", Fault::Http500); },
         "Error|There was a problem downloading shared data. (-6)", true},
        {"download refused",
         [&] {
             api.setReply("api/v2/companion_data_items/latest.json",
                          json{{"name", "Y"}, {"url", api.baseURL() + "companion_data/missing.xml"}});
         },
         "Error|There was a problem downloading shared data. (-5)", true},
        {"an invalid document",
         [&] { api.setLatestCompanionData(brokenName, "<companion_data version=\"1.0\"><notes><note>"); },
         "Error|There was a problem restoring shared data. (-3)", true},
        // A sound copy that could not go in place is no invalid one.
        {"the store's handle held elsewhere", [&] { held = store().currentDB(); },
         "Error|There was a problem restoring shared data. (-8)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        held.reset();
        makeOwnStore();
        // A name other than the served one, so that the download is not passed over as already
        // restored. The first case overwrites it with the served name to get exactly that.
        service().setLastSharedDataRestoredName(std::string("0B0B0B0B-0000-4000-8000-000000000001"));
        service().setNeedsServiceUpdate(false);
        api.setReply("api/v2/companion_data_items/latest.json", std::nullopt);
        api.setFault("api/v2/companion_data_items/latest.json", Fault::None);
        api.setLatestCompanionData(kCopyName, partnerCopy);
        ui::AlertBox::dismissAllForTests();
        restored = 0;
        const auto asked = latestRequests();
        c.arrange();
        // Read after arrange(), which may have changed it; the download has to leave this value as
        // it is.
        const auto name = service().lastSharedDataRestoredName();
        service().downloadData();
        settleService();
        held.reset();
        EXPECT_EQ(alertText(), c.alert);
        // The demanded update stops the service before it asks the server. In the other seven
        // cases the request goes out and the outcome is settled later.
        EXPECT_EQ(latestRequests() > asked, c.requested);
        EXPECT_EQ(restored, 0);
        // The own data stays readable; the name is kept, so the next activation tries again.
        EXPECT_EQ(remarks(), std::vector<std::string>{"own"});
        EXPECT_EQ(periods(), 1);
        EXPECT_EQ(service().lastSharedDataRestoredName(), name);
    }
}

// The latest item trickling in slower than any reply may take: its request ends at the reply
// limit (lowered here) with the message of every other reply that ends so, and an activation
// meanwhile does not drop it silently for a new one.
TEST_F(CompanionTest, ALatestItemTooSlowForTheReplyLimitEndsWithAMessage) {
    signInAsViewer();
    emptyStore();
    service().setHasBackedUpCompanionData(true);
    service().start();
    auto& web = MNWebService::sharedService();
    // The web service is a shared instance, so its limits are kept here to be put back after the
    // download.
    const MNWebServiceLimits before = web.limits();
    MNWebServiceLimits limits = before;
    limits.replyTimeout = 1;
    web.setLimits(limits);
    testsupport::LocalHttpServer::Reply trickle;
    trickle.body = json{{"name", kCopyName}, {"url", api.baseURL() + "companion_data/" + kCopyName + ".xml"}}.dump();
    trickle.contentType = "application/octet-stream";
    // The name alone has 36 characters and takes 18 seconds at this rate, so the reply cannot be
    // complete within the limit set above.
    trickle.trickleBytesPerSecond = 2;
    api.server().serve("/api/v2/companion_data_items/latest.json", trickle);
    ui::AlertBox::dismissAllForTests();

    service().downloadData();
    // Waits until the request has reached the server, so that the activation below falls into the
    // transfer and not before it.
    ASSERT_TRUE(waitFor([&] { return latestRequests() == 1; }));
    // The next activation while it trickles in: the request under way is not dropped for a new one.
    foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification,
                                                         {{"accountStatus", MNAccountStatusActive}}, &account());
    const bool ended = waitFor([&] { return !alertText().empty(); }, 30);
    settleService();
    // Put back before the ASSERT, which leaves the test when it fails and would leave the lowered
    // limit to later tests.
    web.setLimits(before);
    ASSERT_TRUE(ended) << "no message";
    EXPECT_EQ(alertText(), "Error|" + NetworkFailureMessage());
    // Still one request: the activation posted during the transfer started no second one.
    EXPECT_EQ(latestRequests(), 1u);
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(remarks(), std::vector<std::string>{});
}

TEST_F(CompanionTest, StopDuringADownloadRestoresNothingAndTheNextActivationDownloadsAgain) {
    signInAsViewer();
    service().setHasBackedUpCompanionData(true);
    testsupport::LocalHttpServer::Reply held;
    // The reply for the file is held back until release(), so stop() falls between the request and
    // its answer.
    held.held = true;
    api.server().serve(std::string("/companion_data/") + kCopyName + ".xml", held);
    service().start();
    service().downloadData();
    ASSERT_TRUE(waitFor([&] {
        // Looks for the request of the file itself. The request for the latest item goes to a path
        // under /api/, so the prefix tells the two apart.
        for (const auto& path : api.server().requestedPaths())
            if (path.find("/companion_data/") == 0) return true;
        return false;
    }));
    service().stop();
    // Lets the late reply arrive after stop(); it has to be dropped without a restore and without
    // an alert.
    api.server().release();
    settleService();
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(alertText(), "");
    EXPECT_EQ(remarks(), std::vector<std::string>{"own"});

    // Serves the copy again, so that the next download gets an answer at once.
    api.setLatestCompanionData(kCopyName, partnerCopy);
    service().start();
    // The account was active all along and its status does not change here, so the activation is
    // posted by hand.
    foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification,
                                                         {{"accountStatus", MNAccountStatusActive}}, &account());
    ASSERT_TRUE(waitFor([&] { return restored > 0; }));
    expectPartnerData();
}

// ---- Leaving ---------------------------------------------------------------------------------

TEST_F(CompanionTest, SigningOutBringsTheOwnDataBackOrClearsThePartners) {
    enum class Start { NeverRestored, RestoredWithoutBackup, RestoredWithBackup };
    // Never restored means the own data is still in place, so leaving does not touch it. A copy
    // restored without an own backup is cleared and leaves an empty store, and this is the one
    // case that posts the logged-out notification. With an own backup the latest one is asked for
    // and replaces the partner's rows.
    struct Case {
        const char* what;
        Start start;
        std::vector<std::string> remarks;
        std::int64_t periods;
        int loggedOut;
        bool askedForBackup;
    } cases[] = {
        {"never restored", Start::NeverRestored, {"own"}, 1, 0, false},
        {"restored, no own backup", Start::RestoredWithoutBackup, {}, 0, 1, false},
        {"restored, with the own backup", Start::RestoredWithBackup, {"own"}, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeOwnStore();
        service().clearCompanionMetaData();
        signInAsViewer();
        loggedOut = 0;
        restored = 0;
        if (c.start == Start::RestoredWithBackup) {
            service().backupCompanionDataIfNeededAndDownloadSharedData();
            ASSERT_TRUE(waitFor([&] { return restored > 0; }));
        } else if (c.start == Start::RestoredWithoutBackup) {
            // Puts the copy in place without the backup step that the branch above goes through,
            // so there is no own backup to bring back.
            restorePartnerCopy();
            // Partner data of every kind that a copy brings.
            for (const char* sql : {"INSERT INTO pills (name, image_name, hidden) values ('Iron', 'pill', 0)",
                                    "INSERT INTO notifications (type, yyyymmdd) values (1, 20180401)",
                                    "INSERT INTO symptoms (name, image_name, hidden, custom) values ('Own', 's', 0, 1)",
                                    "INSERT INTO moods (name, image_name, hidden, custom) values ('Brave', 'm', 0, 1)",
                                    "INSERT INTO ovulations (cycle) values (20180105)"})
                ASSERT_TRUE(live().executeUpdate(sql)) << sql;
        }
        // Taken after the set-up, so the comparison below sees just the requests made by leaving.
        const auto latestAsked = api.requestCount("backups/latest.json");
        ui::AlertBox::dismissAllForTests();
        service().restoreDataAndDeregisterAndLogoutCompanion();
        ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
        settleService();
        EXPECT_EQ(api.requestCount("backups/latest.json") > latestAsked, c.askedForBackup);
        EXPECT_EQ(remarks(), c.remarks);
        EXPECT_EQ(periods(), c.periods);
        EXPECT_EQ(loggedOut, c.loggedOut);
        EXPECT_FALSE(service().lastSharedDataRestoredName());
        EXPECT_FALSE(service().hasBackedUpCompanionData());
        EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
        EXPECT_EQ(alertText(), "");
        if (c.start == Start::RestoredWithoutBackup) {
            for (const char* table : {"pills", "notifications", "ovulations"}) EXPECT_EQ(count(table), 0) << table;
            // Built-in symptoms and moods are not part of the check, as the query looks at custom
            // rows alone. The schema version has to survive the clearing, since the store stays in
            // use after the sign-out.
            EXPECT_EQ(scalar(live(), "SELECT count(*) FROM symptoms WHERE custom != 0"), "0");
            EXPECT_EQ(scalar(live(), "SELECT count(*) FROM moods WHERE custom != 0"), "0");
            EXPECT_EQ(versionOf(live()), std::to_string(Schema::CurrentVersion));
        }
    }
}

// A later run of the program knows of the own backup only from the account and from this
// device: the account counts the backup made before the partner's copy replaced the own data,
// and when its count lags, this device's own record of that backup still brings the data back.
TEST_F(CompanionTest, LeavingInALaterRunBringsTheOwnBackupBack) {
    struct Case {
        const char* what;
        bool deleting;
        bool countLags;
    } cases[] = {
        {"signing out", false, false},
        {"deleting the account", true, false},
        {"signing out while the account counts no backup", false, true},
    };
    // A copy taken before the loop: one pass deletes the account, and adding it again gives the
    // next pass an account to sign in to.
    const auto viewer = *api.account("viewer@example.com");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.addAccount(viewer);
        makeOwnStore();
        service().clearCompanionMetaData();
        signInAsViewer();
        restored = 0;
        // Backups of earlier passes may still be there, so the expected numbers are relative to
        // this one.
        const auto backups = api.backups("viewer@example.com").size();
        service().backupCompanionDataIfNeededAndDownloadSharedData();
        ASSERT_TRUE(waitFor([&] { return restored > 0; }, 30));
        expectPartnerData();
        ASSERT_EQ(api.backups("viewer@example.com").size(), backups + 1);

        // The next run: the defaults as the disk holds them, the account signed in afresh.
        auto& defaults = foundation::UserDefaults::standard();
        // The path is taken before reset() and set again after it, so what the service knows next
        // comes from the file and not from values left in memory.
        const auto file = defaults.file();
        defaults.reset();
        defaults.setFile(file);
        // Drops what the shared service remembers from the first run; otherwise the own backup
        // could be known from memory.
        service().resetForTesting();
        signInAsViewer();
        EXPECT_EQ(account().currentUserInfo()->backupsCount, static_cast<std::int32_t>(backups + 1));
        if (c.countLags) setBackupsCount(0);

        ui::AlertBox::dismissAllForTests();
        if (c.deleting) service().restoreDataAndDeleteCompanion();
        else service().restoreDataAndDeregisterAndLogoutCompanion();
        // The log-out is the last step for both ways of leaving, so one wait serves them both.
        ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }, 30));
        settleService();
        EXPECT_EQ(remarks(), std::vector<std::string>{"own"});
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods WHERE yyyymmdd = 20180310"), "1");
        EXPECT_EQ(periods(), 1);
        EXPECT_FALSE(service().hasBackedUpCompanionData());
        EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
    }
}

// Only "not found" means the companion has no backup of its own: any other refusal stops the
// way out before the account is touched, and the partner data stays.
TEST_F(CompanionTest, ALatestBackupRefusalStopsTheWayOut) {
    // The status is read from the response object in the body. A missing status counts as a
    // refusal, and so does a 200 that names no address for the backup.
    struct Case {
        const char* what;
        json reply;
        bool signedOut;
    } cases[] = {
        {"status 500", json{{"response", {{"status", 500}}}}, false},
        {"no status", json{{"response", json::object()}}, false},
        {"200 without an address", json{{"response", {{"status", 200}}}}, false},
        {"status 404", json{{"response", {{"status", 404}}}}, true},
    };
    for (const bool deleting : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", deleting" : ", signing out"));
            makeOwnStore();
            service().clearCompanionMetaData();
            signInAsViewer();
            restorePartnerCopy();
            setBackupsCount(1);
            api.setReply("backups/latest.json", c.reply);
            ui::AlertBox::dismissAllForTests();
            loggedOut = 0;
            // Both counts are taken before leaving, because earlier passes have already signed out
            // or deleted accounts.
            const auto deletions = api.requestCount("users/remove.json");
            const auto logouts = api.requestCount("logout.json");
            if (deleting) service().restoreDataAndDeleteCompanion();
            else service().restoreDataAndDeregisterAndLogoutCompanion();
            settleService();
            EXPECT_EQ(account().accountStatus() == MNAccountStatusLoggedOut, c.signedOut);
            // The two ways out report differently: deleting ends with an alert, of which just the
            // beginning is compared, and signing out with the logged-out notification.
            if (c.signedOut) {
                EXPECT_EQ(periods(), 0);
                EXPECT_EQ(remarks(), std::vector<std::string>{});
                if (deleting) EXPECT_EQ(alertText().rfind("|Your backup has been restored.", 0), 0u) << alertText();
                else EXPECT_EQ(loggedOut, 1);
            } else {
                expectPartnerData();
                EXPECT_EQ(alertText().rfind("Restore Error|Attempt to restore your app data has failed.", 0), 0u)
                    << alertText();
                EXPECT_EQ(service().lastSharedDataRestoredName(), std::optional<std::string>(kCopyName));
                EXPECT_EQ(api.requestCount("users/remove.json"), deletions);
                EXPECT_EQ(api.requestCount("logout.json"), logouts);
                // After a refusal the account is still signed in, so it is cleared locally and the
                // next pass begins with a fresh sign-in.
                account().clearAllAccountInfo();
                account().removeAccountInfoSavedInUserDefaults();
            }
            // Takes the canned reply back, so that it does not reach into the next pass.
            api.setReply("backups/latest.json", std::nullopt);
        }
    }
}

TEST_F(CompanionTest, FailuresOnTheWayOut) {
    signInAsViewer();
    restorePartnerCopy();
    setBackupsCount(1);
    // An own backup whose document is refused: the chain stops before deregistration.
    api.addBackup("viewer@example.com", "1F2E3D4C-0000-4000-8000-000000000001", 9, "Vic's phone");
    // The backup is listed and its file exists, but the content is no valid document. The failure
    // therefore comes from restoring it and not from finding or fetching it.
    storage.storeObject(std::string("/") + kBucket + "/users/" + std::to_string(api.accountID("viewer@example.com")) +
                            "/backups/1F2E3D4C-0000-4000-8000-000000000001.xml",
                        "not a doc", "application/xml");
    service().restoreDataAndDeregisterAndLogoutCompanion();
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    settleService();
    EXPECT_EQ(alertText(), "Restore Error|Attempt to restore your app data has failed. (1)");
    EXPECT_EQ(account().accountStatus(), MNAccountStatusActive);
    EXPECT_EQ(api.requestCount("logout.json"), 0u);
    expectPartnerData();

    // A failed log-out: the network alert, and the store as the restore left it.
    setBackupsCount(0);
    // With the count now at 0 no backup is asked for, so the way out gets as far as the log-out,
    // which fails here.
    api.setFault("logout.json", Fault::Http500);
    ui::AlertBox::dismissAllForTests();
    service().restoreDataAndDeregisterAndLogoutCompanion();
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    settleService();
    EXPECT_EQ(alertText(), "Error|" + MNDataShareService::serverProblemMessage());
    // The partner's rows and the recorded name are still there after the failure, so clearing them
    // waits for a log-out that succeeded.
    expectPartnerData();
    EXPECT_EQ(service().lastSharedDataRestoredName(), std::optional<std::string>(kCopyName));
}

// ---- Account status --------------------------------------------------------------------------

TEST_F(CompanionTest, AccountStatusBranches) {
    const std::string disabled =
        "|Sher (sharer@example.com) has disabled data sharing. Your companion account to hers has therefore been "
        "deleted.";
    // The account's answer decides what becomes of the partner's copy. An unknown e-mail means
    // that the companion account is gone, so the copy is cleared. A wrong password says nothing
    // about the sharing, so copy and mode stay. An active account under a locale that is not
    // English is signed out and the copy cleared.
    struct Case {
        const char* what;
        const char* locale;
        std::function<void()> act;
        std::string alert;
        bool partnerDataStays;
        bool signedIn;
        int loggedOut;
    } cases[] = {
        {"invalid e-mail", "en_US",
         [&] {
             account().loginWithEmail("gone@example.com", "x", nullptr, nullptr, nullptr, nullptr);
         },
         disabled, false, false, 1},
        {"wrong password", "en_US",
         [&] { account().loginWithEmail("viewer@example.com", "wrong", nullptr, nullptr, nullptr, nullptr); }, "",
         true, false, 0},
        {"active under another locale", "de_DE",
         [&] {
             foundation::NotificationCenter::defaultCenter().post(
                 MNAccountStatusChangedNotification, json{{"accountStatus", MNAccountStatusActive}}, &account());
         },
         "|We currently support Companion Accounts for users of our English app only.", false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::Locale::setCurrentIdentifier("en_US");
        // The previous pass left the service started; without this it would react to the sign-in
        // of the set-up below.
        service().resetForTesting();
        makeOwnStore();
        service().clearCompanionMetaData();
        signInAsViewer();
        account().setCompanionName(std::string("Sher"));
        account().setCompanionEmail(std::string("sharer@example.com"));
        restorePartnerCopy();
        loggedOut = 0;
        ui::AlertBox::dismissAllForTests();
        // Switched after the set-up and before start(), so the service meets the account under the
        // case's locale from the beginning.
        foundation::Locale::setCurrentIdentifier(c.locale);
        service().start();
        c.act();
        settleService();
        foundation::Locale::setCurrentIdentifier("en_US");
        EXPECT_EQ(alertText(), c.alert);
        if (c.partnerDataStays) {
            expectPartnerData();
            EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
        } else {
            EXPECT_EQ(periods(), 0);
            EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
            EXPECT_FALSE(service().lastSharedDataRestoredName());
        }
        EXPECT_EQ(account().accountStatus() == MNAccountStatusActive, c.signedIn);
        EXPECT_EQ(loggedOut, c.loggedOut);
        // Signs out locally whatever the case left behind, so the next pass can sign in afresh.
        account().clearAllAccountInfo();
        account().removeAccountInfoSavedInUserDefaults();
    }
}

// The partner stopped sharing: the tag-100 alert, whose dismissal restores and deletes.
TEST_F(CompanionTest, ADisabledShareRestoresAndDeletesWhenItsAlertIsDismissed) {
    auto viewer = *api.account("viewer@example.com");
    // The changed copy of the account is added again under the same e-mail, so the next sign-in
    // reports the sharing as disabled.
    viewer.profile["companion_disabled"] = true;
    api.addAccount(viewer);
    account().setCompanionName(std::string("Sher"));
    account().setCompanionEmail(std::string("sharer@example.com"));
    // Started before the sign-in, unlike in most tests here, so that the service receives the
    // status change the sign-in brings.
    service().start();
    signInAsViewer();
    settleService();
    ASSERT_EQ(alertText(),
              "|Sher (sharer@example.com) has disabled data sharing. Your app data will be restored to how it was "
              "before you signed into your companion account.");
    EXPECT_EQ(api.requestCount("users/remove.json"), 0u);
    // The deletion hangs on this press: before it no removal request has been made, and afterwards
    // there is exactly one.
    ui::AlertBox::current()->pressButton(0);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
    settleService();
    EXPECT_EQ(api.requestCount("users/remove.json"), 1u);
    EXPECT_EQ(alertText(),
              "|Your backup has been restored. Your companion account has been deleted because Sher "
              "(sharer@example.com) is no longer sharing their data with you. You may create your own new account "
              "from your app settings.");
}

// An invited partner who has not accepted, active under another locale: the English-only notice,
// and signed out with nothing of the store touched.
TEST_F(CompanionTest, AnInvitedPartnerUnderAnotherLocaleIsSignedOut) {
    api.addAccount({"invitee@example.com", "invite1", 200, 7, {{"companion_status", 1}}});
    // Set before the service starts and the account signs in, so the locale is already in force
    // when the active status arrives.
    foundation::Locale::setCurrentIdentifier("de_DE");
    service().start();
    bool done = false;
    account().loginWithEmail(
        "invitee@example.com", "invite1", [&](const MNUserInfo&) { done = true; },
        [&](const foundation::Error&) { done = true; }, [&] { done = true; },
        [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The login reports its own end first. The sign-out is the service's reaction to the active
    // status, so it is waited for separately.
    ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
    settleService();
    foundation::Locale::setCurrentIdentifier("en_US");
    EXPECT_EQ(alertText(), "|We currently support Companion Accounts for users of our English app only.");
    EXPECT_EQ(remarks(), std::vector<std::string>{"own"});
    // No backup is asked for: this sign-out goes without the restore step that a companion with an
    // own backup passes through.
    EXPECT_EQ(api.requestCount("backups/latest.json"), 0u);
}

} // namespace
