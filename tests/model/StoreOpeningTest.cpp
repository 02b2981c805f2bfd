/*
 * Takes the data store through openings of good, garbage, newer and absent SQLite files, and
 * checks what is left in the files, the record classes and the settings. The order under test is
 * useAccount to choose and open a file, migrateDB to raise its schema, then updateData to install
 * the delegates and report readiness. Status changes travel through the main loop, so a test runs
 * the loop before it reads a status or the notifications seen. The store, the record classes'
 * handles and the standard user defaults are shared state, so a test that plays a second launch
 * resets the store first.
 */
#include <fstream>

#include "model/DBInfo.h"
#include "model/LegacyNoteItems.h"
#include "model/MNExercise.h"
#include "model/MNNote.h"
#include "model/MNNote2.h"
#include "model/MNNotification.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

using foundation::NotificationCenter;
using foundation::UserDefaults;

// The columns the current schema lists, per table, in the order a new database has them.
const std::vector<std::pair<std::string, std::vector<std::string>>> kCurrentColumns = {
    {"db_info", {"pk", "key", "value"}},
    {"periods", {"pk", "type", "yyyymmdd", "date"}},
    {"symptoms", {"pk", "name", "image_name", "hidden", "custom", "value_map"}},
    {"moods", {"pk", "name", "image_name", "hidden", "custom"}},
    {"pills", {"pk", "name", "image_name", "hidden"}},
    {"ptnotes2", {"pk", "yyyymmdd", "intimate", "remark", "weight", "temp", "symptoms", "moods", "cm", "co_position",
                  "co_texture", "co_opening", "pill", "pills", "other_data"}},
    {"ovulations", {"pk", "cycle", "ov_master", "ov_manual", "ov_temp", "ov_temp_type", "ov_temp_manual", "ov_opk",
                    "ov_fm", "ov_ferning", "ov_watch", "ov_temp_coverline", "ov_temp_manual_coverline"}},
    {"notifications", {"pk", "type", "yyyymmdd", "hhmmss", "start_day", "end_day", "enabled", "key", "name", "message",
                       "count"}},
    {"fitbit_exercises", {"pk", "act_id", "name"}},
};

// Follows one whole first launch. The observer collects the status numbers carried by the
// notifications, while the file is checked for the schema that the migration steps leave, which
// differs in column order from one made by the current statements.
TEST_F(StoreTest, FirstLaunchCopiesTemplateMigratesToElevenAndReportsOpeningThenReady) {
    std::vector<unsigned> seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        MNDataStoreStatusChangedNotification, [&](const foundation::Notification& n) {
            // Checked inside the observer, because the thread is only known while the notification
            // is being delivered.
            EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
            seen.push_back(n.userInfo["status"].get<unsigned>());
        });
    // Without this check a leftover file would turn the first launch into a reopening, and the
    // template copy would go untested.
    ASSERT_FALSE(fs::exists(mainFile()));
    openStore();
    EXPECT_TRUE(seen.empty()); // both changes wait for the main loop
    EXPECT_EQ(store().status(), 0u);
    runLoop();
    // 0 is the opening and 1 is ready. The order matters as much as the values: a listener that
    // got them the other way round would end up treating an open store as not ready.
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(store().status(), 1u);
    EXPECT_FALSE(store().setupDBError());

    EXPECT_EQ(store().currentDBPath(), mainFile().string());
    // A second, read-only connection looks at the file itself, so the checks see what was written
    // to disk and cannot change it.
    DatabaseHandle db = Database::open(mainFile(), Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    EXPECT_EQ(versionOf(*db), "11");
    // Lowering the key also counts a version row in another spelling, so a migration that added a
    // second row instead of updating the first would give 2 here.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM db_info WHERE lower(key)='version'"), "1");
    // Three tables are compared with their own lists, since ALTER TABLE appends a column at the
    // end whatever place the current schema gives it. The others must match the list exactly,
    // order included.
    for (const auto& [table, columns] : kCurrentColumns) {
        if (table == "moods") {
            // Added by ALTER: the two later columns stand at the end.
            EXPECT_EQ(columnsOf(*db, table), (std::vector<std::string>{"pk", "name", "hidden", "custom", "image_name"}));
        } else if (table == "periods") {
            // In a new database yyyymmdd comes before date; here it was added later and so comes
            // last. Code that reads this table by column position would therefore get different
            // columns from the two kinds of file.
            EXPECT_EQ(columnsOf(*db, table), (std::vector<std::string>{"pk", "type", "date", "yyyymmdd"}));
        } else if (table == "symptoms") {
            EXPECT_EQ(columnsOf(*db, table),
                      (std::vector<std::string>{"pk", "name", "image_name", "hidden", "value_map", "custom"}));
        } else {
            EXPECT_EQ(columnsOf(*db, table), columns) << table;
        }
    }
    // Columns added by the ladder default to 0 where the current statements declare none.
    EXPECT_EQ(scalar(*db, "SELECT dflt_value FROM pragma_table_info('periods') WHERE name='yyyymmdd'"), "0");
    // The old tables stay.
    EXPECT_TRUE(db->tableExists("ptnotes"));
    EXPECT_TRUE(db->tableExists("symptom_items"));
}

// Runs migrateDB on a worker while the file is opened and the records' state is updated on the
// main thread, and expects the same two notifications, both delivered on the main loop.
TEST_F(StoreTest, MigrationOnAWorkerThreadStillReportsOnTheMainLoop) {
    std::vector<unsigned> seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        MNDataStoreStatusChangedNotification, [&](const foundation::Notification& n) {
            EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
            seen.push_back(n.userInfo["status"].get<unsigned>());
        });
    runLoop(); // this thread drives the main loop
    // The file must be open before the worker starts, since migrateDB works on the database that
    // useAccount opened and answers false when there is none.
    ASSERT_TRUE(store().useAccount(0, false));
    bool migrated = false;
    // As the launch does it: the schema on a worker, the records' state on the main loop.
    foundation::runInBackground([&] { return store().migrateDB(); },
                                [&](bool done) {
                                    // Both this flag and the captured store are touched from the
                                    // main loop, so the flag may only be read after the loop has
                                    // run.
                                    migrated = done;
                                    store().updateData();
                                });
    // First the worker has to finish, then the loop can deliver its completion. The completion
    // calls updateData, whose ready notification must come through the same run of the loop.
    foundation::waitForBackgroundIdle();
    runLoop();
    EXPECT_TRUE(migrated);
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1}));
}

// Ties the column lists above to the statements that build a database from nothing, without the
// template or the migration steps.
TEST_F(StoreTest, CurrentTablesMatchTheSchemaWhenMadeFromNothing) {
    DatabaseHandle db = Database::open(documents() / "made.sqlite", Database::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(db);
    std::string error;
    ASSERT_TRUE(Schema::createCurrentTables(*db, &error)) << error;
    for (const auto& [table, columns] : kCurrentColumns) EXPECT_EQ(columnsOf(*db, table), columns) << table;
    // A second call on the same database must fail rather than pass over tables that exist, and
    // the error has to name db_info, one of the tables already there.
    EXPECT_FALSE(Schema::createCurrentTables(*db, &error));
    EXPECT_NE(error.find("db_info"), std::string::npos);
}

// Each record class keeps its own static database handle. One left out when the store hands the
// database on would go on using an old or empty handle, so a new record class with such a handle
// belongs in this list.
TEST_F(StoreTest, RecordClassesAllHoldTheOpenedDatabase) {
    openStore();
    DatabaseHandle db = store().currentDB();
    ASSERT_TRUE(db);
    // The list holds addresses, so the handles are compared in place and not copied.
    for (const DatabaseHandle* held :
         {&Period::database(), &MNNote::database(), &MNNote2::database(), &Remark::database(), &Mood::database(),
          &Symptom::database(), &Weight::database(), &Temperature::database(), &MNPill::database(),
          &MNOvulation::database(), &DBInfo::database(), &MNNotification::database(), &MNExercise::fitbitDatabase()}) {
        EXPECT_EQ(*held, db);
    }
}

// Opening a store made before the weights were indexed indexes them; the version stays.
TEST_F(StoreTest, OpeningIndexesTheReadingsOfAnExistingStore) {
    // The first opening only serves to make a complete store, which is then set back to the state
    // without the weight index.
    openStore();
    {
        DatabaseHandle db = store().currentDB();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->executeUpdate("DROP INDEX IF EXISTS ptnotes2_weight"));
        // The 0.0 in the middle stands for a day without a weight. It must not become the minimum,
        // so the expected range further down is 149.0 to 150.5 and not 0 to 150.5.
        for (auto [day, weight] : {std::pair{20180401, 150.5}, {20180402, 0.0}, {20180403, 149.0}})
            ASSERT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, weight, temp) values (?, ?, 36.5)",
                                          {day, weight}));
    }
    // Drops the store's state so that the next opening goes through the existing file again like a
    // new launch.
    MNDataStore::resetForTesting();
    RegisterDefaultSettings();
    openStore();
    DatabaseHandle db = store().currentDB();
    ASSERT_TRUE(db);
    // Lists every partial index on the given column as index:column. Two such indexes would come
    // back joined by a comma, so the comparisons below also prove that there is exactly one for
    // each column.
    const std::string partialIndexesOf =
        "SELECT group_concat(i.name || ':' || c.name) FROM pragma_index_list('ptnotes2') i, "
        "pragma_index_info(i.name) c WHERE i.partial = 1 AND c.name = ?";
    EXPECT_EQ(scalar(*db, partialIndexesOf, {"weight"}), "ptnotes2_weight:weight");
    EXPECT_EQ(scalar(*db, partialIndexesOf, {"temp"}), "ptnotes2_temp:temp");
    // The index is added without raising the version, so an opening cannot tell from the version
    // row whether a file already has it.
    EXPECT_EQ(versionOf(*db), std::to_string(Schema::CurrentVersion));
    EXPECT_EQ(MNNote2::minMaxWeightValues(),
              (std::map<std::string, double>{{"minimumWeight", 149.0}, {"maximumWeight", 150.5}}));
}

// The companion file is chosen only when sync is on and the push-pull setting is not zero. The
// account number, 42 here, has no part in the name.
TEST_F(StoreTest, FileNameFollowsTheCompanionSettingsNotTheAccount) {
    struct Case {
        bool syncOn;
        // Held as JSON because the setting can be absent, a number or a boolean; true must count
        // like 1, and 7 like any other number that is not zero.
        nlohmann::json pushPull;
        const char* file;
    };
    const Case cases[] = {
        {false, nullptr, "menolia_0.sqlite"}, {true, 0, "menolia_0.sqlite"},
        {true, 1, "menolia_companion.sqlite"}, {true, 7, "menolia_companion.sqlite"},
        {true, true, "menolia_companion.sqlite"}, {false, 1, "menolia_0.sqlite"},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().setBool(SyncOptionKey, c.syncOn);
        UserDefaults::standard().setObject(CompanionPushPullKey, c.pushPull);
        ASSERT_TRUE(store().useAccount(42, false));
        EXPECT_EQ(fs::path(store().currentDBPath()).filename(), c.file) << c.syncOn << " " << c.pushPull;
    }
    EXPECT_FALSE(fs::exists(documents() / "menolia_42.sqlite"));
}

// With the overwrite flag, useAccount throws away the present file and its rows and starts again
// from the template.
TEST_F(StoreTest, OverwriteReplacesTheFileWithAFreshTemplateCopy) {
    openStore();
    EXPECT_TRUE(DBInfo::setDefaultCycleLength(30));
    // Makes sure the row is really there first; otherwise its absence after the overwrite would
    // prove nothing.
    ASSERT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM db_info WHERE key=?", {DefaultCycleKey}), "1");

    ASSERT_TRUE(store().useAccount(0, true));
    DatabaseHandle db = store().currentDB();
    // useAccount does not migrate, so the fresh copy is still at the template's version 1 and has
    // no ptnotes2 until migrateDB runs.
    EXPECT_EQ(versionOf(*db), "1");
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM db_info WHERE key=?", {DefaultCycleKey}), "0");
    EXPECT_FALSE(db->tableExists("ptnotes2"));
}

// A failed switch must be all or nothing: the store, its path and the record classes keep the
// earlier database, so no class writes to one file while the others use another.
TEST_F(StoreTest, GarbageFileIsRefusedAndEverythingStaysAsItWas) {
    openStore();
    // Keeping the handle lets the checks below demand the very same open database, not merely
    // another connection to the same file.
    DatabaseHandle before = store().currentDB();
    const std::string pathBefore = store().currentDBPath();

    // The companion file is garbage: switching to it must fail and keep the open database.
    {
        std::ofstream garbage(documents() / "menolia_companion.sqlite", std::ios::binary);
        // The inner scope closes the stream, so the full text is on disk before the store tries to
        // open it.
        garbage << "This is not a database, just some text that happens to be here.\n" << std::string(3000, 'z');
    }
    // These two settings together send the next useAccount to the companion file.
    UserDefaults::standard().setBool(SyncOptionKey, true);
    UserDefaults::standard().setInteger(CompanionPushPullKey, 1);
    EXPECT_FALSE(store().useAccount(0, false));

    auto error = store().setupDBError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, MNDataStore::ErrorDomain);
    EXPECT_EQ(error->code, MNDataStore::OpenFailed);
    EXPECT_FALSE(error->localizedDescription().empty());
    EXPECT_EQ(store().currentDB(), before);
    EXPECT_EQ(store().currentDBPath(), pathBefore);
    EXPECT_EQ(Period::database(), before);
    EXPECT_EQ(DBInfo::database(), before);
    EXPECT_EQ(MNExercise::fitbitDatabase(), before);
    runLoop();
    EXPECT_EQ(store().status(), 0u); // the opening was announced, and nothing made it ready again
}

// Here there is no earlier database to fall back on, so the store and the record classes must end
// up with empty handles.
TEST_F(StoreTest, GarbageMainFileOnFirstOpeningAnswersNo) {
    {
        std::ofstream garbage(mainFile(), std::ios::binary);
        garbage << std::string(8192, '\x7f');
    }
    std::vector<unsigned> seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        MNDataStoreStatusChangedNotification,
        [&](const foundation::Notification& n) { seen.push_back(n.userInfo["status"].get<unsigned>()); });
    EXPECT_FALSE(store().useAccount(0, false));
    ASSERT_TRUE(store().setupDBError());
    EXPECT_EQ(store().setupDBError()->code, MNDataStore::OpenFailed);
    EXPECT_FALSE(store().currentDB());
    EXPECT_FALSE(Symptom::database());
    // With no open database, migrateDB answers false. It must not replace the stored error, or the
    // reason the opening failed would be lost.
    EXPECT_FALSE(store().migrateDB());
    EXPECT_EQ(store().setupDBError()->code, MNDataStore::OpenFailed); // the first cause stays
    store().updateData();
    runLoop();
    // updateData on a store that never opened must not announce readiness, so the opening's 0 is
    // the only status seen.
    EXPECT_EQ(seen, (std::vector<unsigned>{0}));
}

// A store that a newer build wrote would be misread, and then written, by this one: the opening
// refuses it with its own error and leaves the file as it is, also one without the periods
// table that an empty file would be set aside for, and also on a second try.
TEST_F(StoreTest, AStoreOfANewerSchemaIsRefusedAndLeftAsItIs) {
    // Each case alters a complete store so that it looks newer than version 11. The second shows
    // that the version row is found whatever the case of its key, the third that the version is
    // judged before the missing periods table.
    struct Case {
        const char* what;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"newer version row", {"UPDATE db_info SET value = '12' WHERE key = 'version'"}},
        {"newer version row in other spelling", {"UPDATE db_info SET key = 'VERSION', value = '40' WHERE key = 'version'"}},
        {"newer and without the periods table",
         {"UPDATE db_info SET value = '12' WHERE key = 'version'", "DROP TABLE periods"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openStore();
        // Puts a user's row in the file before the case's statements run; the last case drops this
        // table, so the insert could not come later.
        ASSERT_TRUE(store().currentDB()->executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)"));
        for (const auto& statement : c.statements) ASSERT_TRUE(store().currentDB()->executeUpdate(statement)) << statement;
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
        // Taken after the reset and before the first refusal, so any difference found later comes
        // from the attempts themselves.
        const auto bytes = foundation::readFile(mainFile());
        ASSERT_TRUE(bytes);

        // The second attempt shows that the first one left nothing behind, in the file or in the
        // store, that would let the opening through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_FALSE(store().useAccount(0, false));
            ASSERT_TRUE(store().setupDBError());
            EXPECT_EQ(store().setupDBError()->code, MNDataStore::NewerVersion);
            EXPECT_FALSE(store().currentDB());
            EXPECT_FALSE(Period::database());
            EXPECT_FALSE(store().migrateDB());
            // A caller that goes on in spite of the refusal must still not get a ready store.
            store().updateData();
            runLoop();
            EXPECT_NE(store().status(), 1u);
        }
        EXPECT_TRUE(foundation::readFile(mainFile()) == bytes) << "the file changed";
        // The file must not have been moved or copied under the set-aside name either, which
        // comparing its bytes alone would not show.
        for (const auto& entry : fs::directory_iterator(documents())) {
            EXPECT_EQ(entry.path().string().find(MNDataStore::SetAsideSuffix), std::string::npos) << entry.path();
        }
        // The reset comes before the removal so that the store is done with the file, and the next
        // case then starts from a new template copy.
        MNDataStore::resetForTesting();
        fs::remove(mainFile());
    }
}

// An empty resources folder makes the copy fail. The documents folder must stay empty too, since a
// partial file left there would be taken for an existing store at the next launch.
TEST_F(StoreTest, MissingTemplateAnswersNoWithTheCopyError) {
    testsupport::TempFolder emptyResources;
    foundation::Folders::setResources(emptyResources.path());
    EXPECT_FALSE(store().useAccount(0, false));
    auto error = store().setupDBError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, MNDataStore::TemplateCopyFailed);
    EXPECT_FALSE(fs::exists(mainFile()));
    EXPECT_TRUE(fs::is_empty(documents()));
    runLoop();
    EXPECT_EQ(store().status(), 0u);
}

// The check asks for a table named periods in any case. It must cope with files that are not
// databases, and must not create a file just by looking for one.
TEST_F(StoreTest, VerifyRecognisesOnlyDatabasesWithAPeriodsTable) {
    // The handle ends with the lambda, before the path is given to the check, so the check opens
    // the file by itself.
    auto make = [&](const std::string& name, const std::string& statement) {
        DatabaseHandle db = Database::open(documents() / name, Database::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(db->executeUpdate(statement));
        return documents() / name;
    };
    EXPECT_TRUE(store().verifyDBAtPath(make("upper.sqlite", "CREATE TABLE PERIODS (pk INTEGER)")));
    EXPECT_FALSE(store().verifyDBAtPath(make("other.sqlite", "CREATE TABLE notes (pk INTEGER)")));
    {
        std::ofstream garbage(documents() / "text.sqlite");
        garbage << std::string(2048, 'a');
    }
    EXPECT_FALSE(store().verifyDBAtPath(documents() / "text.sqlite"));
    EXPECT_FALSE(store().verifyDBAtPath(documents() / "absent.sqlite"));
    // SQLite can create a file that is missing when it opens one, so a check that opened with that
    // mode would leave an empty database here.
    EXPECT_FALSE(fs::exists(documents() / "absent.sqlite"));
    EXPECT_FALSE(store().currentDB()); // the store's own handle is not touched
}

// The exercises file is copied from the resources only when documents has none. Afterwards the
// copy keeps the user's changes.
TEST_F(StoreTest, ExercisesDatabaseIsCopiedOnceAndHandedOn) {
    ASSERT_TRUE(store().setupExercisesDB());
    ASSERT_TRUE(store().exercisesDB());
    EXPECT_EQ(MNExercise::standardDatabase(), store().exercisesDB());
    EXPECT_TRUE(fs::exists(documents() / "standard_exercises.sqlite"));
    int rows = std::stoi(scalar(*store().exercisesDB(), "SELECT count(*) FROM exercises"));
    EXPECT_GT(rows, 10);
    // The copy in documents is the user's from now on.
    EXPECT_TRUE(store().exercisesDB()->executeUpdate("DELETE FROM exercises WHERE std_id=?", {1001}));
    // The deleted row must still be missing after a second setup: rows - 1 shows that the template
    // was not copied over it.
    ASSERT_TRUE(store().setupExercisesDB());
    EXPECT_EQ(std::stoi(scalar(*store().exercisesDB(), "SELECT count(*) FROM exercises")), rows - 1);

    MNDataStore::resetForTesting();
    // With the copy gone and the resources empty there is nothing to open, so the setup answers
    // false and the exercise class is left with no handle.
    fs::remove(documents() / "standard_exercises.sqlite");
    testsupport::TempFolder emptyResources;
    foundation::Folders::setResources(emptyResources.path());
    EXPECT_FALSE(store().setupExercisesDB());
    EXPECT_FALSE(MNExercise::standardDatabase());
}

// The database rows are the durable copy of the settings and win over the user defaults at each
// opening.
TEST_F(StoreTest, OpeningCopiesStoredSettingsOverUserDefaults) {
    openStore();
    EXPECT_TRUE(DBInfo::setDefaultCycleLength(33));
    // Another value in the working copy only; reopening brings back the durable one.
    UserDefaults::standard().setInteger(DefaultCycleKey, 20);
    ASSERT_TRUE(store().useAccount(0, false));
    // A cycle length is stored as one less than its days, so 33 is kept as 32 and read back as 33.
    // The 20 written in between is gone.
    EXPECT_EQ(UserDefaults::standard().integerForKey(DefaultCycleKey), 32);
    EXPECT_EQ(DBInfo::defaultCycleLength(), 33);
}

// ---- Change delegates -------------------------------------------------------------------------

class DelegateInstallTest : public StoreTest {
protected:
    // Receives one entry per delegate call in the form tag:event, in the order in which the calls
    // were made.
    std::vector<std::string> log;
    // Counts delegates made by all six factories together, so one full installation adds 6.
    int made = 0;

    void SetUp() override {
        // Builds a factory for one record class. Each call of that factory makes a new delegate,
        // which lets the tests tell a fresh installation from a reused one.
        auto factory = [this](const char* tag) {
            return [this, tag]() -> std::shared_ptr<MNModelChangeDelegate> {
                ++made;
                return std::make_shared<RecordingDelegate>(&log, tag);
            };
        };
        MNChangeDelegateFactories f;
        f.period = factory("period");
        f.note = factory("note");
        f.symptom = factory("symptom");
        f.mood = factory("mood");
        f.pill = factory("pill");
        f.dbInfo = factory("dbinfo");
        // The factories have to be in place before the store opens, because updateData calls them
        // at the end of the opening.
        MNDataStore::setChangeDelegateFactories(f);
    }
};

// Delegates are there for changes made by the user. The store's own writes while opening must not
// reach them, so they are absent during migrateDB and are installed only once updateData has done
// its writing.
TEST_F(DelegateInstallTest, OpeningWritesReachNoDelegateAndEachUpdateInstallsNewOnes) {
    UserDefaults::standard().setBool(TempUnitKey, true);
    UserDefaults::standard().setInteger(DefaultOvulationKey, 30);
    openStore();
    EXPECT_TRUE(log.empty()); // seeding, unit rows and the ovulation repair reach nobody
    EXPECT_EQ(made, 6);
    // Holding the pointer keeps the first delegate alive, so a new one cannot get the same address
    // and the later inequality is reliable.
    auto firstSymptomDelegate = Symptom::delegate();
    ASSERT_TRUE(firstSymptomDelegate);
    EXPECT_NE(Symptom::delegate(), Mood::delegate());

    EXPECT_TRUE(DBInfo::setStepsGoal(8000));
    EXPECT_EQ(log, (std::vector<std::string>{"dbinfo:willSave", "dbinfo:didSave"}));

    ASSERT_TRUE(store().migrateDB());
    // The six answers are worked out when the list is built, before the loop body runs, so they
    // show the state straight after migrateDB.
    for (bool removed : {!Period::delegate(), !MNNote2::delegate(), !DBInfo::delegate(), !Symptom::delegate(),
                         !Mood::delegate(), !MNPill::delegate()}) {
        EXPECT_TRUE(removed);
    }
    store().updateData();
    EXPECT_EQ(made, 12);
    EXPECT_TRUE(Symptom::delegate());
    EXPECT_NE(Symptom::delegate(), firstSymptomDelegate);
    // Still the two entries from the steps goal: neither the second migration nor the second
    // update wrote through a delegate.
    EXPECT_EQ(log.size(), 2u);
}

// A migration that stops halfway must keep its error, and updateData must then neither report
// readiness nor make delegates or fill the symptom cache.
TEST_F(DelegateInstallTest, FailedMigrationLeavesTheStoreUnreadyWithItsError) {
    DatabaseHandle db = versionOneFile();
    // Step 3 fails when it records its version.
    EXPECT_TRUE(db->executeUpdate(
                    "CREATE TRIGGER refuse_v4 BEFORE UPDATE ON db_info WHEN NEW.value='4' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    // Lets go of the prepared file before the store opens it.
    db.reset();

    ASSERT_TRUE(store().useAccount(0, false));
    EXPECT_FALSE(store().migrateDB());
    auto error = store().setupDBError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, MNDataStore::MigrationFailed);
    // The trigger's own text has to appear in the message, so that the cause given by SQLite is
    // not lost behind a general error.
    EXPECT_NE(error->localizedDescription().find("disk trouble"), std::string::npos);

    store().updateData();
    runLoop();
    EXPECT_EQ(store().status(), 0u);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(Symptom::hasCache());
}

} // namespace
} // namespace storetest
