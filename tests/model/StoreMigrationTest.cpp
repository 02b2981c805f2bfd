/*
 * Runs the schema ladder over files of several shapes and checks what it leaves behind: the stored
 * version, the day keys, and the notes copied from ptnotes and its item tables into ptnotes2. A
 * test usually fills a copy of the template, lets go of that handle, opens the account through the
 * store and then migrates. The same old rows and one list of expected results serve the plain run,
 * repeated runs, runs beside a reading thread and runs resumed after a failure, so a note lost or
 * copied twice shows up in each of them.
 */
#include <atomic>
#include <thread>

#include "model/DBInfo.h"
#include "model/MNNote.h"
#include "model/Schema.h"
#include "platform/foundation/RunLoop.h"
#include "tests/model/StoreFixture.h"

namespace storetest {
namespace {

using testsupport::LocalDate;

// A version-1 database with old notes and their item rows, as the oldest installations left it.
class MigrationTest : public StoreTest {
protected:
    void fillOldNotes(Database& db) {
        // ASSERT_TRUE returns from this lambda only, so a refused statement marks the test as
        // failed while the remaining ones still run.
        auto run = [&](const std::string& sql, const SqlArgs& args = {}) { ASSERT_TRUE(db.executeUpdate(sql, args)) << sql; };
        run("INSERT INTO symptoms (pk, name, image_name, hidden, value_map) values (1, 'Cramps', 'cramps', 0, 'a,b,c')");
        run("INSERT INTO symptoms (pk, name, image_name, hidden, value_map) values (3, 'Headache', 'headache', 1, '')");
        run("INSERT INTO moods (pk, name, hidden) values (2, 'Happy', 0)");
        run("INSERT INTO moods (pk, name, hidden) values (5, 'Sad', 0)");

        // Half an hour before midnight, local time. A day taken in UTC would be 2 March in New
        // York, for example, while the key must be 20120301.
        const double march1Late = LocalDate(2012, 3, 1, 23, 30).timeIntervalSince1970();
        // 10: a full note late on 1 March 2012.
        run("INSERT INTO ptnotes (pk, date, intimate) values (10, ?, 1)", {march1Late});
        run("INSERT INTO remarks (pk, date, description) values (100, ?, 'first remark')", {march1Late});
        // A current note has room for one remark, and the expected row holds "first remark", so
        // this second one tests which of the two is taken.
        run("INSERT INTO remarks (pk, date, description) values (101, ?, 'second remark')", {march1Late});
        run("INSERT INTO remark_items (ptnote_id, remark_id) values (10, 100), (10, 101)");
        run("INSERT INTO mood_items (ptnote_id, mood_id) values (10, 2), (10, 5)");
        run("INSERT INTO symptom_items (ptnote_id, symptom_id, value) values (10, 1, 2), (10, 3, 0)");
        run("INSERT INTO temperatures (pk, date, unit_type, value) values (200, ?, 1, 36.6)", {march1Late});
        run("INSERT INTO temperature_items (ptnote_id, temperature_id) values (10, 200)");
        run("INSERT INTO weights (pk, date, unit_type, value) values (300, ?, 0, 130.5)", {march1Late});
        run("INSERT INTO weight_items (ptnote_id, weight_id) values (10, 300)");
        // 11: no date; its items point at rows that are gone or have no text.
        run("INSERT INTO ptnotes (pk, date, intimate) values (11, 0, 0)");
        run("INSERT INTO remarks (pk, date, description) values (102, 0, NULL)");
        run("INSERT INTO remark_items (ptnote_id, remark_id) values (11, 102)");
        run("INSERT INTO symptom_items (ptnote_id, symptom_id, value) values (11, 99, 1), (11, 1, 0)");
        run("INSERT INTO mood_items (ptnote_id, mood_id) values (11, 77)");
        // 12 and 13: two notes of one day (5 June 2013), morning and evening.
        run("INSERT INTO ptnotes (pk, date, intimate) values (12, ?, 1)",
            {LocalDate(2013, 6, 5, 8, 0).timeIntervalSince1970()});
        run("INSERT INTO ptnotes (pk, date, intimate) values (13, ?, 0)",
            {LocalDate(2013, 6, 5, 20, 0).timeIntervalSince1970()});
        run("INSERT INTO mood_items (ptnote_id, mood_id) values (13, 5)");
        // Periods of the oldest form.
        run("INSERT INTO periods (pk, type, date) values (1, 0, ?)", {LocalDate(2012, 2, 20).timeIntervalSince1970()});
        run("INSERT INTO periods (pk, type, date) values (2, 1, ?)", {LocalDate(2012, 2, 24, 12).timeIntervalSince1970()});
        // A period without a date; its day key must stay 0 instead of becoming the day of the
        // epoch.
        run("INSERT INTO periods (pk, type, date) values (3, 0, 0)");
    }

    // All columns are held as text, so a comparison also covers how numbers are stored: an unset
    // weight has to read "0.0", not "0".
    struct NoteRow {
        std::string yyyymmdd, intimate, remark, weight, temp, symptoms, moods;
        bool operator==(const NoteRow&) const = default;
    };
    // Sorting by day puts the undated note first; the key then settles the order of the two notes
    // that share 5 June 2013.
    static std::vector<NoteRow> ptnotes2(Database& db) {
        std::vector<NoteRow> rows;
        ResultSet rs = db.executeQuery(
            "SELECT yyyymmdd, intimate, remark, weight, temp, symptoms, moods FROM ptnotes2 ORDER BY yyyymmdd, pk");
        while (rs.next()) {
            rows.push_back({rs.stringForColumn("yyyymmdd"), rs.stringForColumn("intimate"), rs.stringForColumn("remark"),
                            rs.stringForColumn("weight"), rs.stringForColumn("temp"), rs.stringForColumn("symptoms"),
                            rs.stringForColumn("moods")});
        }
        return rows;
    }
    // Note 11 comes first with day 0 and keeps only "1:0", because symptom 99 and mood 77 have no
    // catalogue row. Note 10 becomes "1:2,3:0" and "2,5", each symptom with its value and the
    // moods by key alone. Notes 12 and 13 stay two rows although they fall on one day.
    std::vector<NoteRow> expectedNotes() const {
        return {
            {"0", "0", "", "0.0", "0.0", "1:0", ""},
            {"20120301", "1", "first remark", "130.5", "36.6", "1:2,3:0", "2,5"},
            {"20130605", "1", "", "0.0", "0.0", "", ""},
            {"20130605", "0", "", "0.0", "0.0", "", "5"},
        };
    }
};

TEST_F(MigrationTest, VersionOneNotesBecomeCurrentNotesOnce) {
    DatabaseHandle db = versionOneFile();
    fillOldNotes(*db);
    db.reset();

    openStore();
    DatabaseHandle current = store().currentDB();
    EXPECT_EQ(versionOf(*current), "11");
    EXPECT_EQ(ptnotes2(*current), expectedNotes());
    // In key order these are notes 10 to 13, so the 0 belongs to note 11, which has no date.
    EXPECT_EQ(column(*current, "SELECT yyyymmdd FROM ptnotes ORDER BY pk"),
              (std::vector<std::string>{"20120301", "0", "20130605", "20130605"}));
    EXPECT_EQ(column(*current, "SELECT yyyymmdd FROM periods ORDER BY pk"),
              (std::vector<std::string>{"20120220", "20120224", "0"}));
    // Old catalogue entries count as standard ones, keep their keys and get the new columns.
    EXPECT_EQ(scalar(*current, "SELECT custom FROM symptoms WHERE pk=3"), "0");
    EXPECT_EQ(scalar(*current, "SELECT name FROM moods WHERE pk=2"), "Happy");

    // An unreadable version row runs the ladder again: nothing is copied twice.
    EXPECT_TRUE(current->executeUpdate("UPDATE db_info SET value=? WHERE lower(key)='version'", {"not a number"}));
    ASSERT_TRUE(store().migrateDB());
    EXPECT_EQ(versionOf(*current), "11");
    EXPECT_EQ(ptnotes2(*current), expectedNotes());
    // The unreadable row must be overwritten; a second version row beside it would leave two
    // answers to the question of where to start.
    EXPECT_EQ(scalar(*current, "SELECT count(*) FROM db_info WHERE lower(key)='version'"), "1");
}

// The launch migrates on a worker while the screens may already read through the same handle;
// their failing reads (the old file has no day keys yet) are theirs and fail no step.
TEST_F(MigrationTest, ReadsFailingOnAnotherThreadDoNotFailTheLadder) {
    DatabaseHandle db = versionOneFile();
    fillOldNotes(*db);
    db.reset();
    ASSERT_TRUE(store().useAccount(0, false));
    DatabaseHandle current = store().currentDB();
    std::atomic<bool> migrating{true};
    std::atomic<int> failedReads{0};
    std::thread reader([&] {
        // Reads without a pause from a table that does not exist, so each pass gives a failure on
        // the handle the ladder is using.
        while (migrating) {
            ResultSet rs = current->executeQuery("SELECT * FROM periods_of_a_later_version");
            failedReads += rs.failed() ? 1 : 0;
        }
    });
    // Several times, so the reads fall inside the steps.
    for (int round = 0; round < 20; ++round) {
        // Puts the version back to 1, so each round goes through all the steps again and not just
        // the first one.
        EXPECT_TRUE(current->executeUpdate("UPDATE db_info SET value=? WHERE lower(key)='version'", {"1"}));
        EXPECT_TRUE(store().migrateDB()) << store().setupDBError()->localizedDescription();
    }
    // Has to come before the join, as the reader loops until it sees this flag cleared.
    migrating = false;
    reader.join();
    // Without at least one failed read the rounds above would have proved nothing.
    EXPECT_GT(failedReads.load(), 0);
    EXPECT_EQ(versionOf(*current), "11");
    EXPECT_EQ(ptnotes2(*current), expectedNotes());
    EXPECT_EQ(current->failureCount(), 0u) << "the reader's failures are counted on its own thread";
}

TEST_F(MigrationTest, DayKeyIsTheLocalDayWhateverTheOffset) {
    // Late evening and midnight are the two ends of the local day, and the zones lie on both sides
    // of UTC. 23:30 in New York is already 2 March in UTC, and 0:00 in Tokyo is still 29 February,
    // yet both must give 20120301.
    for (const char* zone : {"America/New_York", "Asia/Tokyo", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        testsupport::ScopedTimeZone tz(zone);
        // The store of the previous zone is dropped first, because the next line copies the
        // template over the file it had open.
        MNDataStore::resetForTesting();
        DatabaseHandle db = versionOneFile();
        EXPECT_TRUE(db->executeUpdate("INSERT INTO ptnotes (pk, date, intimate) values (1, ?, 1)",
                                      {LocalDate(2012, 3, 1, 23, 30).timeIntervalSince1970()}));
        EXPECT_TRUE(db->executeUpdate("INSERT INTO periods (pk, type, date) values (1, 0, ?)",
                                      {LocalDate(2012, 3, 1, 0, 0).timeIntervalSince1970()}));
        db.reset();
        ASSERT_TRUE(store().useAccount(0, false));
        ASSERT_TRUE(store().migrateDB());
        EXPECT_EQ(scalar(*store().currentDB(), "SELECT yyyymmdd FROM ptnotes2"), "20120301") << zone;
        EXPECT_EQ(scalar(*store().currentDB(), "SELECT yyyymmdd FROM periods"), "20120301") << zone;
    }
}

TEST_F(MigrationTest, RerunKeepsDayKeysRecordedInAnotherZone) {
    DatabaseHandle db = versionOneFile();
    fillOldNotes(*db);
    db.reset();
    ASSERT_TRUE(store().useAccount(0, false));
    ASSERT_TRUE(store().migrateDB());
    DatabaseHandle current = store().currentDB();
    // Version 0 makes the ladder start from its first step, over rows that already have their day
    // keys.
    EXPECT_TRUE(current->executeUpdate("UPDATE db_info SET value='0' WHERE lower(key)='version'"));
    // The zone changes only after the first run. Keys worked out again from the stored moments
    // could now move to a neighbouring day, so existing ones have to be kept.
    testsupport::ScopedTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(store().migrateDB());
    EXPECT_EQ(column(*current, "SELECT yyyymmdd FROM periods ORDER BY pk"),
              (std::vector<std::string>{"20120220", "20120224", "0"}));
}

TEST_F(MigrationTest, StartsAtTheStoredVersionWhateverItsLetterCase) {
    DatabaseHandle db = versionOneFile();
    // The shape of version 4: steps 1 to 3 have run.
    EXPECT_TRUE(db->executeUpdate("ALTER TABLE ptnotes ADD 'yyyymmdd' INTEGER DEFAULT 0"));
    EXPECT_TRUE(db->executeUpdate("ALTER TABLE periods ADD 'yyyymmdd' INTEGER DEFAULT 0"));
    EXPECT_TRUE(db->executeUpdate(
                    "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
                    "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
                    "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0)"));
    // The upper-case key must be found as the version, and the check below expects it to end as
    // the single row "version=11", in lower case.
    EXPECT_TRUE(db->executeUpdate("UPDATE db_info SET key='VERSION', value='4'"));
    // Rows that steps 1 to 3 would change if they ran again.
    EXPECT_TRUE(db->executeUpdate("INSERT INTO ptnotes (pk, date, intimate, yyyymmdd) values (1, ?, 1, 0)",
                                  {LocalDate(2014, 1, 1, 12).timeIntervalSince1970()}));
    db.reset();

    ASSERT_TRUE(store().useAccount(0, false));
    ASSERT_TRUE(store().migrateDB());
    DatabaseHandle current = store().currentDB();
    EXPECT_EQ(column(*current, "SELECT key || '=' || value FROM db_info"), (std::vector<std::string>{"version=11"}));
    // The row has a real date but a day key of 0. Step 1 would have turned that into 20140101, and
    // the copy would have put a row into ptnotes2.
    EXPECT_EQ(scalar(*current, "SELECT yyyymmdd FROM ptnotes"), "0");
    EXPECT_EQ(scalar(*current, "SELECT count(*) FROM ptnotes2"), "0");
    // These columns and the table are missing from the prepared shape, so they show that the steps
    // from 4 on did run.
    EXPECT_TRUE(current->columnExists("symptoms", "custom"));
    EXPECT_TRUE(current->columnExists("moods", "image_name"));
    EXPECT_TRUE(current->columnExists("ptnotes2", "other_data"));
    EXPECT_TRUE(current->tableExists("fitbit_exercises"));
}

TEST_F(MigrationTest, NewerVersionIsLeftAlone) {
    DatabaseHandle db = versionOneFile();
    EXPECT_TRUE(db->executeUpdate("UPDATE db_info SET value='12'"));
    db.reset();
    // Refused at the opening: nothing of this program's ladder runs over it.
    EXPECT_FALSE(store().useAccount(0, false));
    EXPECT_FALSE(store().migrateDB());
    // The store has refused the file, so the test opens it directly, and only for reading, to see
    // that nothing in it changed.
    DatabaseHandle current = Database::open(mainFile(), Database::OpenMode::ReadOnly);
    ASSERT_TRUE(current);
    EXPECT_EQ(versionOf(*current), "12");
    EXPECT_FALSE(current->tableExists("ptnotes2"));
    EXPECT_FALSE(current->columnExists("ptnotes", "yyyymmdd"));
}

// Each of these files has to be treated like version 1: no settings table, a table without a
// version row, and a version of 0 all end with exactly one version row of 11.
TEST_F(MigrationTest, MissingOrVersionlessSettingsTableStartsFromTheBeginning) {
    struct Case {
        const char* name;
        std::vector<std::string> prepare;
    };
    const Case cases[] = {
        {"no db_info", {"DROP TABLE db_info"}},
        {"settings but no version", {"DELETE FROM db_info", "INSERT INTO db_info (key, value) values ('StepsGoalKey', '9000')"}},
        {"version zero", {"UPDATE db_info SET value='0'"}},
    };
    for (const Case& c : cases) {
        MNDataStore::resetForTesting();
        DatabaseHandle db = versionOneFile();
        for (const auto& sql : c.prepare) ASSERT_TRUE(db->executeUpdate(sql)) << sql;
        db.reset();
        ASSERT_TRUE(store().useAccount(0, false));
        ASSERT_TRUE(store().migrateDB()) << c.name;
        DatabaseHandle current = store().currentDB();
        EXPECT_EQ(column(*current, "SELECT value FROM db_info WHERE lower(key)='version'"),
                  (std::vector<std::string>{"11"}))
            << c.name;
        EXPECT_TRUE(current->tableExists("fitbit_exercises")) << c.name;
    }
    // Looks only at the file of the last case, where the version is the only setting; the second
    // case would have two rows because of its StepsGoalKey.
    EXPECT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM db_info"), "1");
}

// A step and the version it writes form one transaction, and step 3 takes version 3 to 4. If that
// last write is refused, the file must still say 3, without the table the step created but with
// the work of steps 1 and 2.
TEST_F(MigrationTest, FailureInsideAStepRollsBackThatStepOnly) {
    struct Case {
        const char* name;
        const char* trigger;
        int failedStep;
        std::string versionAfter;
    };
    const Case cases[] = {
        {"date migration of step 1",
         "CREATE TRIGGER fail BEFORE UPDATE ON ptnotes BEGIN SELECT RAISE(ABORT, 'injected'); END", 1, "1"},
        {"version write of step 3",
         "CREATE TRIGGER fail BEFORE UPDATE ON db_info WHEN NEW.value='4' BEGIN SELECT RAISE(ABORT, 'injected'); END",
         3, "3"},
        {"whole transaction dropped in step 3",
         "CREATE TRIGGER fail BEFORE UPDATE ON db_info WHEN NEW.value='4' BEGIN SELECT RAISE(ROLLBACK, 'injected'); END",
         3, "3"},
    };
    for (const Case& c : cases) {
        MNDataStore::resetForTesting();
        DatabaseHandle db = versionOneFile();
        // The first trigger fires once for each updated row, so without notes step 1 would update
        // nothing and could not fail.
        fillOldNotes(*db);
        ASSERT_TRUE(db->executeUpdate(c.trigger));
        db.reset();
        ASSERT_TRUE(store().useAccount(0, false));
        DatabaseHandle current = store().currentDB();
        // Called directly instead of through migrateDB, which answers only with success or
        // failure; the test needs the number of the failed step and the error text. ABORT leaves
        // the transaction open for the ladder to roll back, while ROLLBACK has already ended it
        // inside SQLite, and both must be reported alike.
        Schema::LadderResult result = Schema::migrate(current);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.failedStep, c.failedStep) << c.name;
        EXPECT_NE(result.error.find("injected"), std::string::npos) << c.name << ": " << result.error;
        EXPECT_EQ(versionOf(*current), c.versionAfter) << c.name;
        if (c.failedStep == 1) {
            // SQLite undoes schema changes with the transaction, so the column that step 1 had
            // added before its failed update is gone again.
            EXPECT_FALSE(current->columnExists("ptnotes", "yyyymmdd")) << c.name;
        } else {
            EXPECT_FALSE(current->tableExists("ptnotes2")) << c.name;
            // The periods got their day keys before step 3, in a step already committed, so its
            // rollback must not take them away.
            EXPECT_EQ(column(*current, "SELECT yyyymmdd FROM periods ORDER BY pk"),
                      (std::vector<std::string>{"20120220", "20120224", "0"}))
                << c.name;
        }
        // Once the cause is gone the ladder resumes where it stopped and copies the notes once.
        EXPECT_TRUE(current->executeUpdate("DROP TRIGGER fail"));
        ASSERT_TRUE(store().migrateDB()) << c.name;
        EXPECT_EQ(versionOf(*current), "11") << c.name;
        EXPECT_EQ(ptnotes2(*current), expectedNotes()) << c.name;
    }
}

// With the old note tables gone there is nothing to copy: the steps must pass over them, still
// create ptnotes2, left empty, and go on to the last version.
TEST_F(MigrationTest, TemplateWithoutOldNoteTablesStillReachesEleven) {
    DatabaseHandle db = versionOneFile();
    for (const char* table : {"ptnotes", "remark_items", "mood_items", "symptom_items"}) {
        ASSERT_TRUE(db->executeUpdate(std::string("DROP TABLE ") + table));
    }
    db.reset();
    ASSERT_TRUE(store().useAccount(0, false));
    ASSERT_TRUE(store().migrateDB());
    EXPECT_EQ(versionOf(*store().currentDB()), "11");
    EXPECT_EQ(scalar(*store().currentDB(), "SELECT count(*) FROM ptnotes2"), "0");
}

TEST_F(MigrationTest, OldNoteQueriesLoadEveryRowWithItsOwnItems) {
    DatabaseHandle db = versionOneFile();
    fillOldNotes(*db);
    // The ladder is not run here, so the column is added by hand and the next call to MNNote fills
    // in only the day keys.
    EXPECT_TRUE(db->executeUpdate("ALTER TABLE ptnotes ADD 'yyyymmdd' INTEGER DEFAULT 0"));
    db.reset();
    ASSERT_TRUE(store().useAccount(0, false));
    ASSERT_TRUE(MNNote::migrateDatesToMMDDYYYY());

    auto all = MNNote::allNotes();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    // The notes come in the order of their days: the undated note 11 is at 0, note 10 at 1, then
    // 12 and 13. That is why the moods are checked at 2, which has none, and at 3, which has one.
    const MNNote& full = (*all)[1];
    EXPECT_EQ(full.yyyymmdd(), 20120301);
    // The old form keeps both remarks; only the copy into ptnotes2 narrows them to the first.
    EXPECT_EQ(full.remarks().size(), 2u);
    ASSERT_EQ(full.symptoms().size(), 2u);
    EXPECT_EQ(full.symptoms()[1].objectKey.value_map(), "light,medium,heavy"); // empty map reads as the default
    // The date is the start of the day given by the key, not the stored moment of 23:30.
    EXPECT_EQ(full.date(), LocalDate(2012, 3, 1));
    EXPECT_EQ((*all)[2].moods().size(), 0u);
    EXPECT_EQ((*all)[3].moods().size(), 1u);

    auto weights = MNNote::allWeightNotes();
    ASSERT_TRUE(weights);
    ASSERT_EQ(weights->size(), 1u);
    EXPECT_TRUE((*weights)[0].symptoms().empty()); // only the weights are loaded
    // With three numbers the lookup is for one day, given as month, day, year; with two it is for
    // a whole month and gives a list.
    EXPECT_FALSE(MNNote::noteOnMonth(3, 2, 2012));
    ASSERT_TRUE(MNNote::noteOnMonth(3, 2012));
    EXPECT_EQ(MNNote::noteOnMonth(3, 2012)->size(), 1u);
    // A month without notes gives no list at all rather than an empty one, so callers have to test
    // the result before using it.
    EXPECT_FALSE(MNNote::noteOnMonth(4, 2012));
    // Ten in the morning finds the note written at 23:30, since the lookup goes by day and not by
    // moment.
    auto byDate = MNNote::noteOnDate(LocalDate(2012, 3, 1, 10));
    ASSERT_TRUE(byDate);
    EXPECT_EQ(byDate->primaryKey(), 10);
}

} // namespace
} // namespace storetest
