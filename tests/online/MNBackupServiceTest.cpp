#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/ui/AlertView.h"
#include "model/DatabaseTesting.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "tests/online/BackupTestSupport.h"
#include "tests/support/FullDevice.h"
#include "tests/support/LocalHttpServer.h"

namespace {

namespace fs = std::filesystem;
using backupservicetest::BackupServiceTest;
using backupservicetest::Outcome;
using Fault = testsupport::MakerApiStandIn::Fault;
using nlohmann::json;

bool snapshotLeft() { return fs::exists(MNBackupService::backupSnapshotPath()); }

TEST_F(BackupServiceTest, ABackupStoresTheDocumentAndRegistersIt) {
    login();
    const auto before = foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey);
    Outcome o = backUp();
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"}) << (o.error ? o.error->domain : "");

    const auto backups = api.backups("ann@example.com");
    ASSERT_EQ(backups.size(), 1u);
    const std::string name = backups[0]["name"];
    const auto object = storage.object(objectPath(name));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->contentType, "application/xml");
    EXPECT_EQ(backups[0]["item_file_size"], object->body.size());
    EXPECT_EQ(backups[0]["device_name"], "Ann's phone");
    EXPECT_NE(object->body.find("<backup"), std::string::npos);
    EXPECT_NE(object->body.find("note 3"), std::string::npos);
    EXPECT_TRUE(foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey));
    EXPECT_FALSE(before);
    EXPECT_FALSE(snapshotLeft());
    EXPECT_FALSE(service().isBackingUp());
}

TEST_F(BackupServiceTest, ADeviceWithoutANameSendsAnEmptyName) {
    login();
    device::Device::current().setName("");
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const auto request = api.server().lastRequest("/backups.json");
    ASSERT_TRUE(request);
    const std::string field = "backup%5Bdevice_name%5D=";
    ASSERT_GE(request->body.size(), field.size());
    EXPECT_EQ(request->body.substr(request->body.size() - field.size()), field) << request->body;
}

// "Backup Now" while the automatic backup runs: one backup, and both callers hear how it ended.
TEST_F(BackupServiceTest, ABackupAskedForWhileOneRunsWaitsForItAndReportsItsResult) {
    login();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string block;
        std::size_t registered;
    } cases[] = {
        {"completes", [] {}, "completion", 1},
        {"refused upload", [&] { storage.failPuts(403, "AccessDenied"); }, "failure", 0},
        {"refused clock", [&] { storage.failPuts(403, "RequestTimeTooSkewed", 2); }, "timeIssue", 0},
    };
    for (auto& c : cases) {
        storage.failPuts(0, "", 0);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        c.arrange();
        const auto puts = storage.putCount();
        const auto registered = api.backups("ann@example.com").size();
        storage.holdPuts(true);
        Outcome first, second;
        startBackup(first);
        ASSERT_TRUE(waitFor([&] { return storage.putCount() > puts; })) << c.what;
        startBackup(second);
        EXPECT_TRUE(second.blocks.empty()) << c.what;
        storage.holdPuts(false);
        ASSERT_TRUE(waitFor([&] { return !second.blocks.empty() && !service().isBackingUp(); })) << c.what;
        settle(0.05);
        EXPECT_EQ(first.blocks, std::vector<std::string>{c.block}) << c.what;
        EXPECT_EQ(second.blocks, std::vector<std::string>{c.block}) << c.what;
        EXPECT_EQ(api.backups("ann@example.com").size(), registered + c.registered) << c.what;
        if (c.block == "failure") {
            ASSERT_TRUE(first.error && second.error) << c.what;
            EXPECT_EQ(second.error->domain, first.error->domain) << c.what;
            EXPECT_EQ(second.error->userInfo.json(), first.error->userInfo.json()) << c.what;
        }
        EXPECT_FALSE(snapshotLeft()) << c.what;
    }
}

// A caller that asks again from its block gets a backup of its own, not the one that ended.
TEST_F(BackupServiceTest, ABackupAskedForFromABlockRunsAnew) {
    login();
    Outcome first, again;
    service().backupOnCompletion([&] {
        first.blocks.emplace_back("completion");
        startBackup(again);
    }, [&](const foundation::Error&) { first.blocks.emplace_back("failure"); }, [&] { first.blocks.emplace_back("timeIssue"); });
    ASSERT_TRUE(waitFor([&] { return !again.blocks.empty() && !service().isBackingUp(); }));
    EXPECT_EQ(first.blocks, std::vector<std::string>{"completion"});
    EXPECT_EQ(again.blocks, std::vector<std::string>{"completion"});
    EXPECT_EQ(api.backups("ann@example.com").size(), 2u);
}

TEST_F(BackupServiceTest, EachFailingStepReachesTheFailureOrTimeIssue) {
    login();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string block;
        std::string domain;
        long code;
        bool registered;
    } cases[] = {
        {"inner 201", [&] { api.setReply("backups.json", json{{"response", {{"status", 201}}}}); }, "failure",
         MNBackupServiceErrorDomain, -1, false},
        {"HTTP 500", [&] { api.setFault("backups.json", Fault::Http500); }, "failure", MNWebServiceErrorDomain, 500,
         false},
        {"refused upload", [&] { storage.failPuts(403, "AccessDenied"); }, "failure", StorageErrorDomain, 0, false},
        {"refused clock", [&] { storage.failPuts(403, "RequestTimeTooSkewed", 2); }, "timeIssue", "", 0, false},
    };
    for (auto& c : cases) {
        api.setReply("backups.json", std::nullopt);
        api.setFault("backups.json", Fault::None);
        storage.failPuts(0, "", 0);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        c.arrange();
        Outcome o = backUp();
        ASSERT_EQ(o.blocks, std::vector<std::string>{c.block}) << c.what;
        if (!c.domain.empty()) {
            ASSERT_TRUE(o.error) << c.what;
            EXPECT_EQ(o.error->domain, c.domain) << c.what;
            if (c.code) {
                EXPECT_EQ(o.error->code, c.code) << c.what;
            }
        }
        EXPECT_FALSE(foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey)) << c.what;
        EXPECT_FALSE(snapshotLeft()) << c.what;
        EXPECT_FALSE(service().isBackingUp()) << c.what;
    }
}

TEST_F(BackupServiceTest, StoppingOrCancellingDuringTheUploadCallsNoBlock) {
    login();
    for (const char* how : {"stop", "cancel"}) {
        storage.holdPuts(true);
        const auto puts = storage.putCount();
        Outcome o;
        startBackup(o);
        ASSERT_TRUE(waitFor([&] { return storage.putCount() > puts; })) << how;
        if (std::string(how) == "stop") service().stop();
        else service().cancelBackup();
        EXPECT_FALSE(service().isBackingUp()) << how;
        EXPECT_FALSE(snapshotLeft()) << how;
        storage.holdPuts(false);
        settle(0.5);
        EXPECT_TRUE(o.blocks.empty()) << how;
        EXPECT_EQ(api.requestCount("backups.json"), 0u) << how;
    }
}

TEST_F(BackupServiceTest, StoppingDuringTheRegistrationCallsNoBlock) {
    login();
    api.setFault("backups.json", Fault::Held);
    Outcome o;
    startBackup(o);
    ASSERT_TRUE(waitFor([&] { return api.requestCount("backups.json") > 0; }));
    service().stop();
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(o.blocks.empty());
    EXPECT_FALSE(snapshotLeft());
    EXPECT_FALSE(foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey));
}

// A snapshot that fails must not become an empty backup reported as a success.
TEST_F(BackupServiceTest, AFailedSnapshotFailsBeforeAnyUpload) {
    login();
    MNBackupService::failSnapshotForTesting(true);
    Outcome o;
    startBackup(o);
    ASSERT_EQ(o.blocks, std::vector<std::string>{"failure"});
    EXPECT_EQ(o.error->domain, MNBackupServiceErrorDomain);
    EXPECT_EQ(o.error->code, -1);
    settle(0.2);
    EXPECT_EQ(storage.putCount(), 0u);
    EXPECT_EQ(api.requestCount("backups.json"), 0u);
    EXPECT_FALSE(foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey));
    EXPECT_FALSE(snapshotLeft());
    EXPECT_FALSE(service().isBackingUp());
}

// The rows of a stored backup, decoded.
struct Decoded {
    std::int64_t periods = -1, notes = -1;
    std::vector<std::string> remarks;
};
Decoded decodedRows(const std::string& document) {
    Decoded rows;
    DatabaseHandle db = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
    if (!db || !MNDataCodec::decodeXMLDataIntoDatabase(document, *db, nullptr)) return rows;
    for (auto [table, into] : {std::pair{"periods", &rows.periods}, {"ptnotes2", &rows.notes}}) {
        ResultSet rs = db->executeQuery(std::string("SELECT count(*) FROM ") + table);
        if (rs.next()) *into = rs.longForColumnIndex(0);
    }
    ResultSet rs = db->executeQuery("SELECT remark FROM ptnotes2 ORDER BY yyyymmdd");
    while (rs.next()) rows.remarks.push_back(rs.stringForColumnIndex(0));
    return rows;
}

// The main thread writes a unit of work right after the tap: the tap has left the store's copy
// to a worker, which takes the unit whole, and the next backup holds the same rows.
TEST_F(BackupServiceTest, ABackupTakenWhileTheMainThreadWritesHoldsOneWholeSnapshot) {
    login();
    const auto periods = count("periods"), notes = count("ptnotes2");
    Outcome o;
    startBackup(o);
    {
        Database::Transaction unit(live());
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 3, 30, 9));
        note.setRemark("written meanwhile");
        ASSERT_TRUE(note.saveAndLogForSync(false, false));
        ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20180330, 0)"));
        ASSERT_TRUE(unit.commit());
    }
    ASSERT_TRUE(waitFor([&] { return !o.blocks.empty() && !service().isBackingUp(); }));
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"});
    ASSERT_EQ(count("ptnotes2"), notes + 1);

    const auto backups = api.backups("ann@example.com");
    ASSERT_EQ(backups.size(), 1u);
    const auto first = decodedRows(storage.object(objectPath(backups[0]["name"]))->body);
    EXPECT_EQ(first.periods, periods + 1);
    EXPECT_EQ(first.notes, notes + 1);
    EXPECT_EQ(first.remarks, (std::vector<std::string>{"note 0", "note 1", "note 2", "note 3", "note 4", "note 5",
                                                       "written meanwhile"}));

    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const auto second = decodedRows(storage.object(objectPath(api.backups("ann@example.com")[1]["name"]))->body);
    EXPECT_EQ(second.periods, first.periods);
    EXPECT_EQ(second.notes, first.notes);
    EXPECT_EQ(second.remarks, first.remarks);
}

// A unit of work is open when the worker comes to copy the store: the copy waits for its end
// and holds all of it, never half; the save is not held up by the copy.
TEST_F(BackupServiceTest, AUnitOfWorkOpenWhileTheStoreIsCopiedIsInTheBackupWhole) {
    login();
    const auto periods = count("periods"), notes = count("ptnotes2");
    MNBackupService::holdStoreCopyForTesting(true);
    Outcome o;
    startBackup(o);
    // The tap has returned to the loop before any of the store was copied.
    ASSERT_TRUE(waitFor([] { return MNBackupService::storeCopiesWaitingForTesting() == 1; }));
    std::atomic<bool> copyWaits{false};
    const auto mainThread = std::this_thread::get_id();
    database_testing::setStepObserver(live(), [&](database_testing::Step step, const std::string&) {
        if (step == database_testing::Step::Waiting && std::this_thread::get_id() != mainThread) copyWaits = true;
    });
    {
        Database::Transaction unit(live());
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 3, 30, 9));
        note.setRemark("half of a unit");
        ASSERT_TRUE(note.saveAndLogForSync(false, false));
        MNBackupService::holdStoreCopyForTesting(false);
        ASSERT_TRUE(waitFor([&] { return copyWaits.load(); }));
        ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20180330, 0)"));
        ASSERT_TRUE(unit.commit());
    }
    ASSERT_TRUE(waitFor([&] { return !o.blocks.empty() && !service().isBackingUp(); }));
    database_testing::setStepObserver(live(), nullptr);
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"});
    const auto stored = decodedRows(storage.object(objectPath(api.backups("ann@example.com")[0]["name"]))->body);
    EXPECT_EQ(stored.periods, periods + 1);
    EXPECT_EQ(stored.notes, notes + 1);
    EXPECT_EQ(stored.remarks.back(), "half of a unit");
}

// A user saves while the document of a backup is written: the save goes through at once (the
// store is not held), the backup holds the store as it was when asked for, the next one the save.
TEST_F(BackupServiceTest, AUserSavesAtOnceWhileABackupIsWritten) {
    login();
    const auto periods = count("periods"), notes = count("ptnotes2");
    MNBackupService::holdDocumentForTesting(true);
    Outcome o;
    startBackup(o);
    ASSERT_TRUE(waitFor([] { return MNBackupService::documentsWaitingForTesting() == 1; }));

    MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 3, 30, 9));
    note.setRemark("saved meanwhile");
    EXPECT_TRUE(note.saveAndLogForSync(true));
    Period start;
    start.setDate(testsupport::LocalDate(2018, 4, 2, 9));
    EXPECT_TRUE(start.save());
    // Another writer takes the whole store without waiting: nothing holds even a read on it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mainFile().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    MNBackupService::holdDocumentForTesting(false);
    ASSERT_TRUE(waitFor([&] { return !o.blocks.empty() && !service().isBackingUp(); }));
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"});
    EXPECT_EQ(count("ptnotes2"), notes + 1);
    EXPECT_EQ(count("periods"), periods + 1);
    const auto first = decodedRows(storage.object(objectPath(api.backups("ann@example.com")[0]["name"]))->body);
    EXPECT_EQ(first.notes, notes);
    EXPECT_EQ(first.periods, periods);

    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const auto second = decodedRows(storage.object(objectPath(api.backups("ann@example.com")[1]["name"]))->body);
    EXPECT_EQ(second.notes, notes + 1);
    EXPECT_EQ(second.periods, periods + 1);
    EXPECT_EQ(second.remarks.back(), "saved meanwhile");
}

// The document is written from the open store: a device without room for a copy of the store
// still backs up (once signed in and holding credentials, a backup writes nothing else).
TEST_F(BackupServiceTest, ABackupNeedsNoRoomForACopyOfTheStore) {
    login();
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const auto notes = count("ptnotes2");
    Outcome o;
    {
        testsupport::FullDevice device(fs::file_size(mainFile()) / 2);
        o = backUp();
    }
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"}) << (o.error ? o.error->domain : "");
    const auto backups = api.backups("ann@example.com");
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(decodedRows(storage.object(objectPath(backups[1]["name"]))->body).notes, notes);
    EXPECT_FALSE(snapshotLeft());
}

// Ended while its document is written, a backup uploads and registers nothing and calls no
// block, nor does its document go up under a backup started after it.
TEST_F(BackupServiceTest, EndingWhileTheDocumentIsWrittenUploadsNothing) {
    login();
    for (const char* how : {"stop", "cancel", "cancel and back up again"}) {
        const auto puts = storage.putCount();
        const auto registered = api.backups("ann@example.com").size();
        MNBackupService::holdDocumentForTesting(true);
        Outcome ended, again;
        startBackup(ended);
        ASSERT_TRUE(waitFor([] { return MNBackupService::documentsWaitingForTesting() == 1; })) << how;
        if (std::string(how) == "stop") service().stop();
        else service().cancelBackup();
        EXPECT_FALSE(service().isBackingUp()) << how;
        const bool backsUpAgain = std::string(how) == "cancel and back up again";
        if (backsUpAgain) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 3, 30, 9));
            note.setRemark("saved in between");
            ASSERT_TRUE(note.saveAndLogForSync(true));
            startBackup(again);
            ASSERT_TRUE(waitFor([] { return MNBackupService::documentsWaitingForTesting() == 2; })) << how;
        }
        MNBackupService::holdDocumentForTesting(false);
        // Every worker's reply has run once no outside work is left.
        ASSERT_TRUE(waitFor([&] {
            return foundation::OutsideWork::count() == 0 && (!backsUpAgain || !again.blocks.empty());
        })) << how;
        EXPECT_TRUE(ended.blocks.empty()) << how;
        EXPECT_FALSE(service().isBackingUp()) << how;
        EXPECT_EQ(storage.putCount(), puts + (backsUpAgain ? 1 : 0)) << how;
        EXPECT_EQ(api.backups("ann@example.com").size(), registered + (backsUpAgain ? 1 : 0)) << how;
        EXPECT_EQ(again.blocks, backsUpAgain ? std::vector<std::string>{"completion"} : std::vector<std::string>{})
            << how;
        if (backsUpAgain) {
            const auto stored = decodedRows(storage.object(objectPath(api.backups("ann@example.com").back()["name"]))->body);
            EXPECT_EQ(stored.remarks.back(), "saved in between");
        }
        EXPECT_FALSE(snapshotLeft()) << how;
    }
}

// Without a signed-in user the key would name the folder "users//backups/".
TEST_F(BackupServiceTest, ABackupWithoutAnActiveUserFailsAtOnce) {
    login();
    api.setFault("sessions.json", Fault::Held);
    account().login();
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusLoggingIn; }));
    Outcome o;
    startBackup(o);
    ASSERT_EQ(o.blocks, std::vector<std::string>{"failure"});
    EXPECT_EQ(o.error->code, -1);
    EXPECT_FALSE(snapshotLeft());
    settle(0.1);
    EXPECT_EQ(storage.putCount(), 0u);

    for (const char* id : {"", "../7", "a/b", "42 "}) EXPECT_FALSE(MNBackupService::isUsableUserID(id)) << id;
    for (const char* id : {"42", "a-B_9"}) EXPECT_TRUE(MNBackupService::isUsableUserID(id)) << id;
}

TEST_F(BackupServiceTest, TheAutomaticBackupFollowsTheAccountStatus) {
    service().start();
    // 7: logs in, then backs up after the status-2 broadcast.
    foundation::UserDefaults::standard().setString(onlineBackupEmailKey, "ann@example.com");
    account().setLastAccountStatus(MNAccountStatusNotStarted);
    // The stored password is a keychain item; a log-in stores it.
    login();
    account().stop();
    ASSERT_EQ(account().accountStatus(), MNAccountStatusNotStarted);
    service().autoBackup();
    EXPECT_TRUE(service().shouldAutoBackup());
    ASSERT_TRUE(waitFor([&] { return api.backups("ann@example.com").size() == 1 && !service().isBackingUp(); }));
    EXPECT_FALSE(service().shouldAutoBackup());

    // 2: at once.
    service().autoBackup();
    ASSERT_TRUE(waitFor([&] { return api.backups("ann@example.com").size() == 2 && !service().isBackingUp(); }));

    // A status-2 broadcast with no flag starts nothing.
    foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification, {{"accountStatus", 2}});
    settle(0.3);
    EXPECT_EQ(api.backups("ann@example.com").size(), 2u);
    EXPECT_FALSE(service().isBackingUp());

    // 1: waits for the status-2 broadcast. The log-in's own reply is held, so it is the one released.
    const auto logins = api.requestCount("sessions.json");
    api.setFault("sessions.json", Fault::HeldAfterHandling);
    account().login();
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusLoggingIn; }));
    service().autoBackup();
    EXPECT_TRUE(service().shouldAutoBackup());
    EXPECT_FALSE(service().isBackingUp());
    ASSERT_TRUE(waitFor([&] { return api.requestCount("sessions.json") > logins; }));
    api.setFault("sessions.json", Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return api.backups("ann@example.com").size() == 3 && !service().isBackingUp(); }));
}

TEST_F(BackupServiceTest, TheAutomaticBackupDoesNothingForOtherStatusesAndPartners) {
    service().start();
    // 0 (logged out) and 5 (log-in failed).
    account().login(); // no stored credentials: 0
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
    service().autoBackup();
    EXPECT_FALSE(service().shouldAutoBackup());
    api.setFault("sessions.json", Fault::Http500);
    bool done = false;
    account().loginWithEmail(
        "ann@example.com", "secret1", [&](const MNUserInfo&) { done = true; },
        [&](const foundation::Error&) { done = true; }, [&] { done = true; },
        [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(account().accountStatus(), MNAccountStatusLoginFailed);
    service().autoBackup();
    EXPECT_FALSE(service().shouldAutoBackup());
    api.setFault("sessions.json", Fault::None);

    // 2 with a partner account.
    for (int companion : {1, 2}) {
        auto ann = *api.account("ann@example.com");
        ann.profile["companion_status"] = companion;
        api.addAccount(ann);
        login();
        ASSERT_EQ(account().currentUserInfo()->companionStatus, static_cast<std::uint64_t>(companion));
        service().autoBackup();
        EXPECT_FALSE(service().isBackingUp()) << companion;
        EXPECT_FALSE(service().shouldAutoBackup()) << companion;
    }
    settle(0.2);
    EXPECT_EQ(storage.putCount(), 0u);
    EXPECT_TRUE(api.backups("ann@example.com").empty());
}

TEST_F(BackupServiceTest, ATimeIssueOfTheAutomaticBackupShowsTheAlert) {
    ui::AlertBox::dismissAllForTests();
    login();
    storage.failPuts(403, "RequestTimeTooSkewed", 2);
    service().autoBackup();
    ASSERT_TRUE(waitFor([] { return !MNBackupService::sharedService().isBackingUp(); }));
    settle(0.1);
    auto* alert = ui::AlertBox::current();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Backup Error");
    EXPECT_EQ(alert->message(),
              "Your backup could not be completed because your device's date is incorrect. Please go to your device's "
              "Settings/General/Date&Time to correct your date and try again.");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitle(0), "OK");
    ui::AlertBox::dismissAllForTests();
}

// The automatic backup of a store with a record no document carries fails at each start: it
// names the day until the person answers, and again only for another day or after a backup
// went through.
TEST_F(BackupServiceTest, TheAutomaticBackupNamesADayNoDocumentCarriesOnce) {
    ui::AlertBox::dismissAllForTests();
    login();
    struct Step {
        const char* what;
        std::int64_t day;  // the record outside the years, 0 for none
        const char* told;  // the day the alert names, nullptr for no alert
    };
    const Step steps[] = {
        {"first failure", 18991231, "Dec 31, 1899"},
        {"the same day at the next start", 18991231, nullptr},
        {"and the one after", 18991231, nullptr},
        {"another day", 21000101, "Jan 1, 2100"},
        {"a day that does not exist", 20180230, "2018-02-30"},
        {"a backup that goes through", 0, nullptr},
        {"the first day once more", 18991231, "Dec 31, 1899"},
    };
    std::size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(live().executeUpdate("DELETE FROM periods WHERE yyyymmdd IN (18991231, 21000101, 20180230)"));
        if (step.day) {
            ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, ?)", {step.day}));
        }
        service().autoBackup();
        ASSERT_TRUE(waitFor([] { return !MNBackupService::sharedService().isBackingUp(); }));
        settle(0.1);
        auto* alert = ui::AlertBox::current();
        if (!step.told) {
            EXPECT_EQ(alert, nullptr) << "said again: " << (alert ? alert->message() : std::string());
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "Backup Failed");
            const std::string offer = "\n\nRemove this period start? Every other record stays as it is.";
            if (step.day == 20180230) {
                EXPECT_EQ(alert->message(), std::string("A period start is kept on a day that does not exist (") +
                                                step.told + "), so nothing was sent. Email Backup keeps every record." +
                                                offer);
            } else {
                EXPECT_EQ(alert->message(), std::string("A period start on ") + step.told +
                                                " lies outside the years an online backup can hold (1900 to 2099), so "
                                                "nothing was sent. Email Backup keeps every record." + offer);
            }
            // Read and answered.
            alert->pressButton(alert->cancelButtonIndex());
        }
        ui::AlertBox::dismissAllForTests();
        if (!step.day) ++sent;
        EXPECT_EQ(api.backups("ann@example.com").size(), sent);
    }
}

TEST_F(BackupServiceTest, TheVersionCheckAnnouncesOnlyAHigherVersion) {
    const std::string path = std::string("/") + kBucket + "-backup-service/service_desc_for_ios_vireon.json";
    EXPECT_EQ(MNBackupService::serviceDescriptionURL(), storage.baseURL() + path);
    int posts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNBackupServiceVersionUpdateStatusChangedNotification, [&](const foundation::Notification&) { ++posts; });
    const json newer = {{"backup_service_description",
                         {{"version", 2}, {"message", {{"en", "Please update"}}}, {"url", "https://example.com/u"}}}};
    struct Case {
        const char* what;
        std::optional<std::string> body; // none: no document (404)
        std::uint64_t status;
        int posts;
    } cases[] = {
        {"equal", json{{"backup_service_description", {{"version", 1}}}}.dump(), 0, 0},
        {"higher", newer.dump(), 1, 1},
        {"not an object", "[2]", 0, 0},
        {"version as text", json{{"backup_service_description", {{"version", "x"}}}}.dump(), 0, 0},
        {"missing", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        posts = 0;
        if (c.body) {
            storage.storeObject(path, *c.body, "application/json");
        } else {
            // A failure: a description address nobody serves.
            auto configuration = std::make_shared<MNServiceConfiguration>(*MNWebService::sharedService().configuration());
            configuration->setBucket("nothing-here");
            MNWebService::sharedService().setConfiguration(configuration);
        }
        service().checkServiceVersionUpdate();
        EXPECT_EQ(service().serviceVersionUpdateStatus(), 0u) << c.what;
        // A change is waited for; where none is due, a while shows that none comes.
        if (c.status) ASSERT_TRUE(waitFor([&] { return service().serviceVersionUpdateStatus() == c.status; })) << c.what;
        else settle(0.3);
        EXPECT_EQ(service().serviceVersionUpdateStatus(), c.status) << c.what;
        EXPECT_EQ(posts, c.posts) << c.what;
        if (c.status == 1) {
            EXPECT_EQ(service().versionUpdateDescription(), newer["backup_service_description"]);
        }
    }
}

// ---- Restores ----------------------------------------------------------------------------------

TEST_F(BackupServiceTest, ABackupRestoresTheSameRows) {
    login();
    const auto periods = count("periods"), notes = count("ptnotes2");
    ASSERT_GT(periods, 0);
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    ASSERT_TRUE(live().executeUpdate("DELETE FROM periods"));
    ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2"));

    json latest;
    bool got = false;
    service().getLatestBackupOnCompletion([&](const json& reply) { latest = reply, got = true; },
                                          [&](const foundation::Error&) { got = true; });
    ASSERT_TRUE(waitFor([&] { return got; }));
    const std::string url = latest["response"].value("url", "");
    ASSERT_FALSE(url.empty()) << latest.dump();

    std::vector<std::string> result;
    service().restoreBackupFromURL(url, [&] { result.emplace_back("completion"); },
                                   [&](const foundation::Error& e) { result.emplace_back(e.domain); });
    ASSERT_TRUE(waitFor([&] { return !result.empty(); }));
    EXPECT_EQ(result, std::vector<std::string>{"completion"});
    EXPECT_EQ(count("periods"), periods);
    EXPECT_EQ(count("ptnotes2"), notes);
    EXPECT_FALSE(fs::exists(MNBackupService::restoreDocumentPath()));
}

TEST_F(BackupServiceTest, ListAndFetchReplies) {
    login();
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    json items;
    bool got = false;
    service().getBackupsOnCompletion([&](const json& list) { items = list, got = true; },
                                     [&](const foundation::Error&) { got = true; });
    ASSERT_TRUE(waitFor([&] { return got; }));
    ASSERT_TRUE(items.is_array());
    ASSERT_EQ(items.size(), 2u);
    const auto id = items[0]["backup"].value("id", std::int64_t{0});

    json one;
    got = false;
    service().getBackupWithID(id, [&](const json& reply) { one = reply, got = true; },
                              [&](const foundation::Error&) { got = true; });
    ASSERT_TRUE(waitFor([&] { return got; }));
    EXPECT_EQ(one["response"]["status"], 200);
    EXPECT_EQ(one["response"]["backup"]["id"], id);

    // A list reply without an array is no empty list but a failed request.
    api.setReply("backups.json", json{{"response", {{"status", 200}, {"items", "none"}}}});
    std::optional<foundation::Error> failed;
    got = false;
    service().getBackupsOnCompletion([&](const json&) { got = true; },
                                     [&](const foundation::Error& e) { failed = e, got = true; });
    ASSERT_TRUE(waitFor([&] { return got; }));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->domain, URLErrorDomain);
    EXPECT_EQ(failed->code, URLErrorBadServerResponse);
}

TEST_F(BackupServiceTest, RestoresThatFailKeepTheOldRows) {
    const auto periods = count("periods"), notes = count("ptnotes2");
    testsupport::LocalHttpServer documents;
    documents.serve("/garbage.xml", "this is no backup", 200, "application/xml");
    documents.serve("/portal.xml", "<html><body>Sign in to use this network</body></html>", 200, "text/html");
    login();
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const std::string good = api.backups("ann@example.com")[0]["url"];
    const std::string document = storage.object(objectPath(api.backups("ann@example.com")[0]["name"]))->body;
    testsupport::LocalHttpServer::Reply cut;
    cut.body = document;
    cut.contentType = "application/xml";
    cut.cutShortAfter = document.size() / 2;
    documents.serve("/cut.xml", cut);

    auto oldRowsStay = [&](const std::string& what) {
        EXPECT_EQ(count("periods"), periods) << what;
        EXPECT_EQ(count("ptnotes2"), notes) << what;
        EXPECT_FALSE(fs::exists(MNBackupService::restoreDocumentPath())) << what;
    };

    for (const char* name : {"/garbage.xml", "/portal.xml"}) {
        auto error = restoreFrom(documents.baseURL() + std::string(name).substr(1));
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->domain, RestoreErrorDomain) << name;
        EXPECT_EQ(error->code, 1) << name;
        oldRowsStay(name);
    }
    {
        auto error = restoreFrom(documents.baseURL() + "cut.xml");
        ASSERT_TRUE(error);
        EXPECT_NE(error->domain, RestoreErrorDomain);
        oldRowsStay("cut short");
    }
    {
        std::optional<foundation::Error> error;
        service().restoreDocumentAtPath(foundation::Folders::documents() / "restore.xml", [] {},
                                        [&](const foundation::Error& e) { error = e; });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, RestoreErrorDomain);
        EXPECT_EQ(error->code, 2);
        oldRowsStay("missing");
    }
    using Step = MNDataRestore::ReplaceStep;
    for (Step step : {Step::CloseLiveDB, Step::KeepLiveFile, Step::CopyRestoredFile, Step::MoveIntoPlace, Step::Reopen}) {
        MNDataRestore::failAtStepForTesting(step);
        auto error = restoreFrom(good);
        MNDataRestore::failAtStepForTesting(std::nullopt);
        ASSERT_TRUE(error) << static_cast<int>(step);
        EXPECT_EQ(error->domain, RestoreErrorDomain) << static_cast<int>(step);
        oldRowsStay("step " + std::to_string(static_cast<int>(step)));
    }
}

// A full device is no server problem and no invalid backup, at whichever step it is found.
TEST_F(BackupServiceTest, ARestoreThatFindsTheDeviceFullSaysSo) {
    login();
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    const auto periods = count("periods"), notes = count("ptnotes2");
    const json backup = api.backups("ann@example.com")[0];
    const std::string good = backup["url"];
    const std::string document = storage.object(objectPath(backup["name"]))->body;

    // What decoding the document writes.
    std::uint64_t decoding = 0;
    {
        const fs::path copy = foundation::Folders::temporary() / "measure.xml";
        std::ofstream(copy, std::ios::binary) << document;
        testsupport::FullDevice device;
        ASSERT_TRUE(MNDataCodec::decodedDatabasePathFromXMLDataAtPath(copy, nullptr));
        decoding = device.written();
    }

    const std::uint64_t size = document.size();
    const struct {
        const char* what;
        std::uint64_t free;
    } cases[] = {
        {"nothing free: the download fails", 0},
        {"4 kB free", 4096},
        {"room for the download but not its placing", size + size / 2},
        {"room for the placed download but not its decoding", 2 * size + decoding / 2},
    };
    for (const auto& c : cases) {
        std::optional<foundation::Error> error;
        {
            testsupport::FullDevice device(c.free);
            error = restoreFrom(good);
        }
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->domain, RestoreErrorDomain) << c.what;
        EXPECT_EQ(error->code, MNDataRestoreResultNoSpace) << c.what;
        EXPECT_EQ(count("periods"), periods) << c.what;
        EXPECT_EQ(count("ptnotes2"), notes) << c.what;
        EXPECT_FALSE(fs::exists(MNBackupService::restoreDocumentPath())) << c.what;
    }
    EXPECT_FALSE(restoreFrom(good));
}

} // namespace
