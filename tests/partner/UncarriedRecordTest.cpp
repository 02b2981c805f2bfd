// A store from elsewhere may hold a record on a day that does not exist. Every road that refuses
// to send it names that record and its day, and offers to remove it alone; once removed, the
// backup and the partner's copy go through.
#include "model/MNModelNotifications.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {

using datasharetest::DataShareTest;
using datasharetest::Outcome;

class UncarriedRecordTest : public DataShareTest {
protected:
    UncarriedRecordTest() { forgetTold(); }
    ~UncarriedRecordTest() override { forgetTold(); }

    static void forgetTold() {
        auto& defaults = foundation::UserDefaults::standard();
        for (const char* key : {"MNAutoBackupToldDayBeyondRecordDays", "MNDataShareToldUncarriedRecord"})
            defaults.removeObjectForKey(key);
    }

    // A door: what the person does (or the program does for her) that sends the store out.
    struct Door {
        const char* what;
        std::function<void(UncarriedRecordTest&)> open;
        const char* title;
        std::string lead; // the message's text before the record is named
        const char* notSent;
    };

    static std::vector<Door> doors() {
        return {
            {"the automatic backup",
             [](UncarriedRecordTest& t) {
                 MNBackupService::sharedService().autoBackup();
                 ASSERT_TRUE(t.waitFor([] { return !MNBackupService::sharedService().isBackingUp(); }));
             },
             "Backup Failed", "", ", so nothing was sent. Email Backup keeps every record."},
            {"the partner's copy on demand", [](UncarriedRecordTest& t) { t.upload(); }, "Error",
             "There was a problem sharing your data. (-2)\n\n", ", so no new copy was sent to your partner."},
            {"the partner's copy at the return to the front",
             [](UncarriedRecordTest& t) {
                 service().setUploadDataRequestCount(1);
                 service().uploadData();
                 ASSERT_TRUE(t.waitFor([] { return !uploader().isUploading(); }));
             },
             "Error", "There was a problem sharing your data. (-2)\n\n", ", so no new copy was sent to your partner."},
            {"the own backup before a partner's data comes",
             [](UncarriedRecordTest& t) {
                 service().setHasBackedUpCompanionData(false);
                 service().backupCompanionDataIfNeededAndDownloadSharedData();
                 ASSERT_TRUE(t.waitFor([] { return !MNBackupService::sharedService().isBackingUp(); }));
             },
             "", "Attempt to back up your app data has failed.\n\n",
             ", so nothing was sent. Email Backup keeps every record."},
        };
    }

    // The alert the person sees once the door has refused (the newest; the program is waited for).
    ui::AlertBox* refusal() {
        waitFor([] { return ui::AlertBox::current() != nullptr; }, 10);
        return ui::AlertBox::current();
    }

    std::size_t sent() { return storage.putCount(); }
};

// Every stored form of a day that does not exist, behind every door that sends the store: the
// record and the day as the store holds it are named, nothing leaves, and the record may go.
TEST_F(UncarriedRecordTest, EveryDoorNamesTheRecordAndTheDayAndOffersItsRemoval) {
    signIn();
    struct Record {
        const char* insert;
        const char* named; // "A period start is kept on a day that does not exist (2023-12-32)"
    } const records[] = {
        {"INSERT INTO periods (type, yyyymmdd, date) values (0, 20231232, 0)",
         "A period start is kept on a day that does not exist (2023-12-32)"},
        {"INSERT INTO periods (type, yyyymmdd, date) values (1, 20231301, 0)",
         "A period end is kept on a day that does not exist (2023-13-01)"},
        {"INSERT INTO periods (type, yyyymmdd, date) values (0, 20230230, 0)",
         "A period start is kept on a day that does not exist (2023-02-30)"},
        {"INSERT INTO periods (type, yyyymmdd, date) values (3, '2023-12-01', 0)",
         "A pregnancy is kept on a day that does not exist (2023-12-01)"},
        {"INSERT INTO ptnotes2 (yyyymmdd, remark) values ('soon', 'a note')",
         "A day note is kept on a day that does not exist (soon)"},
    };
    for (const Door& door : doors()) {
        for (const Record& record : records) {
            SCOPED_TRACE(std::string(door.what) + ": " + record.insert);
            ui::AlertBox::dismissAllForTests();
            forgetTold();
            ASSERT_TRUE(live().executeUpdate(record.insert));
            const std::size_t before = sent();
            door.open(*this);
            auto* alert = refusal();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), door.title);
            const std::string what = std::string(record.named).substr(2, std::string(record.named).find(" is kept") - 2);
            EXPECT_EQ(alert->message(), door.lead + record.named + door.notSent + "\n\nRemove this " + what +
                                            "? Every other record stays as it is.");
            EXPECT_TRUE(alert->indexOfButton("Remove It").has_value());
            EXPECT_EQ(sent(), before);
            ASSERT_TRUE(live().executeUpdate("DELETE FROM periods WHERE pk > 12"));
            ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2 WHERE pk > 6"));
        }
    }
    ui::AlertBox::dismissAllForTests();
}

// From the alert the person removes that record alone; the change is told like any edit, she is
// told it was removed, and the partner's copy and the backup, which both refused it (one alert
// over the other), then go through.
TEST_F(UncarriedRecordTest, RemovingTheRecordFromTheAlertLetsTheCopyAndTheBackupThrough) {
    signIn();
    ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20231232, 0)"));
    const auto periods = count("periods"), notes = count("ptnotes2");
    int cycleNews = 0;
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCycleChangedNotification, [&](const foundation::Notification&) { ++cycleNews; });

    MNBackupService::sharedService().autoBackup();
    ASSERT_TRUE(waitFor([] { return ui::AlertBox::current() != nullptr; }, 10));
    ASSERT_EQ(ui::AlertBox::current()->title(), "Backup Failed");
    service().setUploadDataRequestCount(1);
    service().uploadData();
    ASSERT_TRUE(waitFor([] { return ui::AlertBox::current()->title() == "Error"; }, 10));
    auto* alert = ui::AlertBox::current();
    EXPECT_TRUE(storedCopies().empty());
    const long counted = service().uploadDataRequestCount();
    alert->pressButton(*alert->indexOfButton("Remove It"));

    EXPECT_EQ(count("periods"), periods - 1);
    EXPECT_EQ(count("ptnotes2"), notes);
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods WHERE yyyymmdd = 20231232"), "0");
    ASSERT_TRUE(waitFor([&] {
        return storedCopies().size() == 1 && !uploader().isUploading() && api.backups("sharer@example.com").size() == 1 &&
               !MNBackupService::sharedService().isBackingUp();
    }));
    EXPECT_GT(cycleNews, 0);
    EXPECT_GT(counted, 0);
    EXPECT_EQ(service().uploadDataRequestCount(), 0);
    // The backup's question was answered with the copy's: only the removal is left to read.
    ASSERT_EQ(ui::AlertBox::shown().size(), 1u);
    EXPECT_EQ(ui::AlertBox::current()->message(),
              "The period start on 2023-12-32 was removed. Every other record is as it was.");
}

// An alert that comes by itself is said until the person answers it: one covered by another and
// ended with the program before it was read comes again; once answered, not for that record.
TEST_F(UncarriedRecordTest, TheAutomaticRoadsSayItUntilThePersonAnswers) {
    signIn();
    ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20231232, 0)"));
    struct Road {
        const char* what;
        std::function<void()> run;
        const char* title;
    } const roads[] = {
        {"the automatic backup",
         [this] {
             MNBackupService::sharedService().autoBackup();
             ASSERT_TRUE(waitFor([] { return !MNBackupService::sharedService().isBackingUp(); }));
         },
         "Backup Failed"},
        {"the partner's copy at the return to the front",
         [this] {
             service().setUploadDataRequestCount(1);
             service().uploadData();
             ASSERT_TRUE(waitFor([] { return !uploader().isUploading(); }));
         },
         "Error"},
    };
    auto shownWith = [](const char* title) {
        int n = 0;
        for (ui::AlertBox* box : ui::AlertBox::shown()) n += box->title() == title;
        return n;
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        ui::AlertBox::dismissAllForTests();
        road.run();
        ASSERT_TRUE(waitFor([&] { return shownWith(road.title) == 1; }, 10));
        // Covered by another alert, then the program ends before she read it.
        std::make_shared<ui::AlertView>("Other", "", nullptr, "OK", std::vector<std::string>{})->show();
        road.run();
        settle(0.1);
        EXPECT_EQ(shownWith(road.title), 1) << "said twice at once";
        ui::AlertBox::closeAll();
        road.run();
        ASSERT_TRUE(waitFor([&] { return shownWith(road.title) == 1; }, 10)) << "not said again after the end";
        auto* alert = ui::AlertBox::current();
        ASSERT_NE(alert, nullptr);
        alert->pressButton(alert->cancelButtonIndex());
        ASSERT_TRUE(waitFor([] { return ui::AlertBox::current() == nullptr; }));
        road.run();
        settle(0.1);
        EXPECT_EQ(ui::AlertBox::current(), nullptr) << "said again once answered";
    }
}

} // namespace
