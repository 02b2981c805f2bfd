/*
 * Runs complete application launches on real files and checks what the startup stage leaves
 * behind: database files, stored defaults, the store's status and the view controller on screen. A
 * test prepares defaults, files or a pasteboard, launches with or without a URL, and reads the
 * outcome. Data of an earlier run is written through MNDataStore, which is then reset before the
 * launch. When the stage fails, its text stands on the startup screen and there is no main
 * navigation controller, so the failure tests look for both.
 */
#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <fstream>

#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/Schema.h"
#include "platform/pasteboard/Pasteboard.h"
#include "online/EmailBackup.h"
#include "shell/HandOverImport.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

using ui::Application;

class LaunchStageTest : public ShellTest {};

TEST_F(LaunchStageTest, AFreshInstallationOpensMigratesAndShowsTheHomeScreen) {
    std::vector<std::string> order;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto status = center.addObserver(MNDataStoreStatusChangedNotification, [&](const foundation::Notification& n) {
        order.push_back("status " + std::to_string(n.userInfo["status"].get<int>()));
    });
    delegate_ = std::make_shared<MenoliaAppDelegate>();
    Application::shared().setDelegate(delegate_);
    Application::shared().launch();
    driver.settle();
    // Until the stage runs, only the launch screen.
    EXPECT_EQ(driver.visibleViewController()->className(), "MNStartupViewController");
    EXPECT_FALSE(fs::exists(liveFile()));
    // Stops a hundredth of a second short of the stage's delay. The database must still be
    // missing, which shows that the stage hangs on the timer and not on the first turns of the
    // loop; settleLaunch() then carries the launch past that point.
    advance(MNStartupViewController::kInitStageDelay - 0.01);
    EXPECT_FALSE(fs::exists(liveFile()));
    settleLaunch();

    EXPECT_EQ(version(liveFile()), "11");
    EXPECT_TRUE(fs::exists(documents() / "standard_exercises.sqlite"));
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_TRUE(Period::delegate());
    EXPECT_TRUE(defaults().boolForKey(migratedOldPeriodAlerts));
    // The whole list is compared, so a repeated, missing or swapped status change fails too: 0 has
    // to come first, then 1, and nothing after it.
    EXPECT_EQ(order, (std::vector<std::string>{"status 0", "status 1"}));
    // The first run greets over the home screen; skipping the account leads to it.
    EXPECT_EQ(driver.visibleViewController()->className(), "MNGetStartedViewController");
    ASSERT_TRUE(driver.tap("Let's Get Started!"));
    driver.settle();
    ASSERT_TRUE(driver.tap("Skip this step >"));
    driver.settle();
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_NE(driver.dump().find("Label \"0 Days Left\""), std::string::npos) << driver.dump();
    ASSERT_TRUE(app().mainNavController());
    EXPECT_EQ(app().mainNavController()->viewControllers().front().get(), home());
    EXPECT_FALSE(home()->willLoadPasscode());
    EXPECT_TRUE(startup().stageFinished());
}

// Calls the unit choice directly, without a launch. The first entry of the list decides: {"de-DE",
// "en-US"} gives temperature 0 and weight 1 although English comes second. "EN" shows that letter
// case does not matter and no region is needed. A missing or empty list is treated like English, 1
// and 0.
TEST_F(LaunchStageTest, UnitsFollowTheFirstPreferredLanguageUntilTheDatabaseSaysOtherwise) {
    struct Case {
        nlohmann::json languages;
        long temp, weight;
    };
    const std::vector<Case> cases{
        {{"en-GB", "de-DE"}, 1, 0}, {{"de-DE", "en-US"}, 0, 1}, {{"EN"}, 1, 0},
        {nullptr, 1, 0},            {nlohmann::json::array(), 1, 0}, {{"fr"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.dump());
        // A null in the table stands for a key that is not stored at all, which is a different
        // case from a stored empty list.
        if (c.languages.is_null()) defaults().removeObjectForKey(AppleLanguagesKey);
        else defaults().setObject(AppleLanguagesKey, c.languages);
        // Clears what the previous case wrote. Neighbouring cases expect the same 1 and 0, and a
        // leftover would let them pass with nothing written.
        defaults().removeObjectForKey(TempUnitKey);
        defaults().removeObjectForKey(WeightUnitKey);
        startupOnly().setTempAndWeightUnitDependingOnLanguage();
        EXPECT_EQ(defaults().integerForKey(TempUnitKey), c.temp);
        EXPECT_EQ(defaults().integerForKey(WeightUnitKey), c.weight);
    }
}

TEST_F(LaunchStageTest, UnitsStoredInTheDatabaseWin) {
    // A database from an earlier run holds Celsius and kilograms.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    EXPECT_TRUE(DBInfo::setInteger(0, TempUnitKey));
    EXPECT_TRUE(DBInfo::setInteger(1, WeightUnitKey));
    MNDataStore::resetForTesting();
    // English alone would give 1 and 0, the opposite of both stored values, so the 0 and 1
    // expected below cannot come from the language.
    defaults().setObject(AppleLanguagesKey, {"en-GB"});
    launch();
    EXPECT_EQ(defaults().integerForKey(TempUnitKey), 0);
    EXPECT_EQ(defaults().integerForKey(WeightUnitKey), 1);
}

TEST_F(LaunchStageTest, UnitsAreLeftAloneOnceTheDataWasMigrated) {
    // With this flag set the launch must not touch the units. German would choose 0 and 1, so the
    // values stored here are the reverse and a rewrite by language would show.
    defaults().setBool(migratedToDBKey1, true);
    defaults().setObject(AppleLanguagesKey, {"de-DE"});
    defaults().setInteger(TempUnitKey, 1);
    defaults().setInteger(WeightUnitKey, 0);
    launch();
    EXPECT_EQ(defaults().integerForKey(TempUnitKey), 1);
    EXPECT_EQ(defaults().integerForKey(WeightUnitKey), 0);
}

TEST_F(LaunchStageTest, ADocumentsFolderThatCannotTakeTheDatabaseShowsTheErrorAndNothingElse) {
    // Not even the superuser can create files inside a regular file.
    const fs::path blocker = foundation::Folders::data() / "blocker";
    std::ofstream(blocker) << "x";
    foundation::Folders::setDocuments(blocker / "documents");
    launch();
    const std::string text = startup().errorLabel()->text();
    // rfind with start position 0 can match only at the front, so this tests how the text begins.
    EXPECT_EQ(text.rfind("There was a problem creating the database. ", 0), 0u) << text;
    EXPECT_NE(text.find(MNDataStore::defaultStore().setupDBError()->localizedDescription()), std::string::npos);
    EXPECT_NE(text.find("\n\nYou may need to free up disk space on your device and delete/redownload the app."),
              std::string::npos);
    EXPECT_EQ(startup().errorView()->superview() != nullptr, true);
    EXPECT_EQ(app().mainNavController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MNStartupViewController");
    EXPECT_NE(driver.dump().find("There was a problem creating the database."), std::string::npos) << driver.dump();
    EXPECT_EQ(MNDataStore::defaultStore().status(), 0u);
}

// Permission bits do not bind the superuser. Run as root, a test takes an ordinary user's view
// of the files for its lifetime: that user owns the given files, and this thread's file-system
// identity becomes theirs (other threads keep theirs).
class ScopedOrdinaryUser {
public:
    explicit ScopedOrdinaryUser(const std::vector<fs::path>& owned) {
        if (::geteuid() != 0) return;
        // The files change hands while the thread still acts as root: on Linux, moving the
        // file-system user away from 0 also takes away the right to change owners and to pass over
        // permission bits.
        for (const fs::path& file : owned) EXPECT_EQ(::chown(file.c_str(), kUser, kUser), 0) << file;
        ::setfsgid(kUser);
        ::setfsuid(kUser);
        active_ = true;
    }
    // Goes back to 0 without having saved an old identity, because active_ is set only when the
    // effective user was root. The files keep their new owner.
    ~ScopedOrdinaryUser() {
        if (!active_) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    ScopedOrdinaryUser(const ScopedOrdinaryUser&) = delete;
    ScopedOrdinaryUser& operator=(const ScopedOrdinaryUser&) = delete;

private:
    static constexpr uid_t kUser = 65534;
    bool active_ = false;
};

// The database file may be written but its folder takes no new file: SQLite could make no
// journal, and every save would fail behind the home screen.
TEST_F(LaunchStageTest, AFolderThatTakesNoNewFileShowsTheDatabaseErrorThoughTheFileIsWritable) {
    // Creates both database files beforehand, so that the launch finds them in place and the
    // folder's permissions are the only obstacle.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().setupExercisesDB());
    MNDataStore::resetForTesting();
    const fs::path exercises = documents() / "standard_exercises.sqlite";
    {
        // The documents folder is in the list too, because once root's rights are gone only its
        // owner may change its permissions, as the lines below do.
        ScopedOrdinaryUser user({foundation::Folders::data(), documents(), liveFile(), exercises});
        fs::permissions(documents(), fs::perms::owner_read | fs::perms::owner_exec);
        // The two probes confirm the setup before the launch: the first open must succeed and the
        // second must fail, or the test would be looking at some other failure.
        int fd = ::open(liveFile().c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << "the file itself may be written";
        if (fd >= 0) ::close(fd);
        fd = ::open((documents() / "other").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_LT(fd, 0) << "the folder takes no new file";
        if (fd >= 0) ::close(fd);

        launch();
        // Done while the thread is still the folder's owner. Without root nothing else would
        // restore the write bit, and the folder could not be emptied later.
        fs::permissions(documents(), fs::perms::owner_all);
    }
    const std::string text = startup().errorLabel()->text();
    EXPECT_EQ(text.rfind("There was a problem creating the database. ", 0), 0u) << text;
    auto error = MNDataStore::defaultStore().setupDBError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, MNDataStore::OpenFailed);
    EXPECT_NE(text.find(error->localizedDescription()), std::string::npos) << text;
    EXPECT_EQ(app().mainNavController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MNStartupViewController");
    EXPECT_NE(MNDataStore::defaultStore().status(), 1u);
    // The probe left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 2);
}

TEST_F(LaunchStageTest, AnExercisesDatabaseThatCannotBeOpenedShowsItsOwnError) {
    // A directory where the catalogue file should be.
    fs::create_directories(documents() / "standard_exercises.sqlite");
    launch();
    // Unlike the message for the main database, this one carries no description of the underlying
    // error, so the whole text can be compared.
    EXPECT_EQ(startup().errorLabel()->text(),
              "There was a problem setting up the exercises database.\n\nYou may need to free up disk space on your "
              "device and delete/redownload the app.");
    EXPECT_EQ(app().mainNavController(), nullptr);
}

TEST_F(LaunchStageTest, ADatabaseThatCannotBeMigratedStopsTheStage) {
    // A periods table that the ladder cannot turn into the current one.
    {
        DatabaseHandle db = Database::open(liveFile(), Database::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE periods (pk INTEGER PRIMARY KEY)"));
        // SQLite adds no columns to a view and takes no inserts into one without a trigger, so
        // ptnotes cannot be handled like a table.
        ASSERT_TRUE(db->executeUpdate("CREATE VIEW ptnotes AS SELECT 1 AS pk"));
    }
    launch();
    EXPECT_NE(startup().errorLabel()->text().find("There was a problem creating the database."), std::string::npos);
    EXPECT_EQ(app().mainNavController(), nullptr);
    EXPECT_NE(MNDataStore::defaultStore().status(), 1u);
}

TEST_F(LaunchStageTest, WithTheLockOnTheHomeScreenIsLoadedUnderIt) {
    defaults().setBool(PasscodeEnabledKey, true);
    auto& app = launch();
    ASSERT_TRUE(home());
    EXPECT_TRUE(home()->willLoadPasscode());
    ASSERT_TRUE(app.passcodeViewController());
    EXPECT_EQ(app.mainNavController()->presentedViewController()->visibleChild(), app.passcodeViewController());
    EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
    EXPECT_TRUE(MNRemoteNotificationHandler::sharedHandler().waitForPasscodeEntry());
}

TEST_F(LaunchStageTest, TheFitnessTrackerReturnAndUnknownURLsTakeThePlainRoad) {
    for (std::string url : {"tovanimenoliafitbit://auth?status=1", "ftp://example.org/x", "file:///no/such.backup"})
        EXPECT_EQ(MNStartupViewController::roadForURL(url), MNStartupViewController::Road::Plain) << url;
    EXPECT_EQ(MNStartupViewController::roadForURL(std::nullopt), MNStartupViewController::Road::Plain);
    // Written in mixed case, because schemes are matched without regard to it.
    EXPECT_EQ(MNStartupViewController::roadForURL("TovaniMenolia://x"), MNStartupViewController::Road::HandOver);
    EXPECT_EQ(MNStartupViewController::roadForURL("tovanimenoliasocial://a"), MNStartupViewController::Road::Community);

    launch({{ui::LaunchOptionsURLKey, "tovanimenoliafitbit://auth?status=1"}});
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
}

TEST_F(LaunchStageTest, ACommunityLinkShowsTheHomeScreenWithTheStoreReady) {
    // The link must not cut the first run's work short, so the schema version and the period alert
    // flag are checked as for a launch without a URL.
    launch({{ui::LaunchOptionsURLKey, "tovanimenoliasocial://groups/7"}});
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_TRUE(Period::delegate());
    EXPECT_EQ(version(liveFile()), "11");
    EXPECT_TRUE(defaults().boolForKey(migratedOldPeriodAlerts));
}

TEST_F(LaunchStageTest, AHandOverWithNothingToImportSaysSoAndGoesOn) {
    // Nothing was put on the pasteboard, so the import fails. The alert reports it, yet the launch
    // still ends with the home screen and a ready store.
    launch({{ui::LaunchOptionsURLKey, "tovanimenolia://"}});
    EXPECT_TRUE(app().launchedByLite());
    EXPECT_EQ(alertTitle(), "Import Failed");
    EXPECT_EQ(alertMessage(), "Your record from Menolia Lite app was not imported successfully.");
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
}

TEST_F(LaunchStageTest, ABackupFileAnsweredCancelKeepsTheDataAndReadiesTheStore) {
    // The data of an earlier run.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
    MNDataStore::resetForTesting();
    const fs::path file = foundation::Folders::temporary() / "other.backup";
    fs::copy_file(liveFile(), file);

    launch({{ui::LaunchOptionsURLKey, web::fileURLForPath(file)}});
    EXPECT_EQ(alertTitle(), "Restore From Email");
    EXPECT_EQ(app().mainNavController(), nullptr); // the stage waits for the answer
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_EQ(count(liveFile(), "periods"), 1);
    EXPECT_EQ(home()->dayLeftLabel()->text(), "15 Days Left");
}

TEST_F(LaunchStageTest, ABackupFileAnsweredRestoreReplacesTheData) {
    // The backup holds two starts; the device holds none.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    // The two starts lie 28 days apart, and the copy is taken while both are present. The device
    // is emptied after that, so a count of 2 after the launch must come from the backup.
    addPeriodStarts({testsupport::LocalDate(2018, 2, 20), testsupport::LocalDate(2018, 3, 20)});
    const fs::path file = foundation::Folders::temporary() / "mail.backup";
    fs::copy_file(liveFile(), file);
    ASSERT_TRUE(Period::removeAll());
    MNDataStore::resetForTesting();
    defaults().setBool(SyncOptionKey, true);

    launch({{ui::LaunchOptionsURLKey, web::fileURLForPath(file)}});
    ASSERT_TRUE(driver.pressAlertButton("Restore"));
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(alertMessage(), "");
    EXPECT_EQ(count(liveFile(), "periods"), 2);
    EXPECT_TRUE(defaults().boolForKey(migratedToDBKey1));
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_FALSE(defaults().boolForKey(CompanionPushPullKey));
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    EXPECT_EQ(home()->dayLeftLabel()->text(), "15 Days Left");
}

TEST_F(LaunchStageTest, AHandOverAtLaunchImportsThePasteboard) {
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
    // The bytes are read before the periods are removed, so the one start found afterwards must
    // have come through the pasteboard.
    auto lite = foundation::readFile(liveFile());
    ASSERT_TRUE(Period::removeAll());
    MNDataStore::resetForTesting();
    pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)->setData(*lite, "DBUTI");

    launch({{ui::LaunchOptionsURLKey, "tovanimenolia://"}});
    EXPECT_EQ(alertTitle(), "Import Successful");
    EXPECT_EQ(alertMessage(), "Your data from Menolia Lite has been successfully copied into this Menolia full version app.");
    EXPECT_EQ(count(liveFile(), "periods"), 1);
    // Passing false looks the pasteboard up without creating it. It has to be gone after a
    // successful import, so a later hand-over cannot bring in the same record again.
    EXPECT_FALSE(pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, false));
    EXPECT_EQ(home()->dayLeftLabel()->text(), "15 Days Left");
}

} // namespace
} // namespace shelltest
