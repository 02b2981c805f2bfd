// Restoring the store from a backup document: round trips, what the decoder makes of each
// field, refused and hostile documents, and a replacement that fails part-way.

#include <memory>
#include <thread>

#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "model/TTCSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// A day note's other_data with every detail, in the form a restore rebuilds it.
nlohmann::json fullOtherData(int seed) {
    // The loop gives each key a value from 1 to 3, never 0, so a detail that a restore blanks to 0
    // can be told from one it kept. With seed 0 the first key gets 1 % 3 + 1 = 2 and the
    // thirteenth, intimate_position, 13 % 3 + 1 = 2. Another seed shifts the pattern, so the five
    // notes of fillStore differ in their details.
    nlohmann::json other = nlohmann::json::object();
    int n = seed;
    for (const char* key : {"ttc_opk", "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem",
                            "ttc_vitro", "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                            "intimate_orgasm", "intimate_position"}) {
        other[key] = ++n % 3 + 1;
    }
    // Overwrites the small number from the loop with a time in the hhmmss form that the key calls
    // for.
    other["temp_hhmmss"] = 71500;
    // The fractions here and in the lists below are halves and quarters, which binary floating
    // point holds exactly, so no rounding can disturb a comparison after the round trip.
    other["pregnancy_info"] = {{"baby_name", "Ada"}, {"baby_note", "born at home"}, {"delivery_status", 0},
                               {"baby_gender", 1},  {"baby_weight", 7.5},          {"baby_height", 20.25}};
    // One entry for each way of naming an exercise: std_id for type 0, hk_type for type 2 and the
    // two fb_ ids for type 3. The fb_act_id 90013 is the one fillStore puts into fitbit_exercises.
    other["exercise_infos"] = {
        {{"type", 0}, {"std_id", 1203}, {"compute_mode", 1}, {"minutes", 30.5}, {"calories", 210.25}},
        {{"type", 2}, {"hk_type", 37}, {"minutes", 12.0}, {"calories", 80.0}},
        {{"type", 3}, {"fb_log_id", "log-9"}, {"fb_act_id", "90013"}, {"minutes", 45.0}, {"calories", 300.5}}};
    other["nutrition_infos"] = {{{"calories", 1800.5}, {"type", 1}}, {{"calories", 250.0}, {"type", 3}}};
    // The first sleep runs past midnight, so its end has a later day but a smaller time than its
    // start. The second adds the fb_ fields that go with type 3.
    other["sleep_infos"] = {{{"start_yyyymmdd", 20180331}, {"start_hhmmss", 231500}, {"end_yyyymmdd", 20180401},
                             {"end_hhmmss", 64500}, {"type", 2}},
                            {{"start_yyyymmdd", 20180401}, {"start_hhmmss", 10000}, {"end_yyyymmdd", 20180401},
                             {"end_hhmmss", 20000}, {"type", 3}, {"fb_log_id", "sleep-1"}, {"fb_duration", 3600}}};
    other["step_infos"] = {{{"count", 8042}, {"distance", 3.5}, {"type", 2}}};
    other["water_infos"] = {{{"amount", 48}}};
    return other;
}

// Adds to the backup fixture a store with varied content and a check for files that a replacement
// may leave behind. Tests that call fillStore compare snapshots or file bytes taken before and
// after a restore.
class RestoreTest : public BackupTest {
protected:
    // A data set with something in every table and every field.
    void fillStore() {
        EXPECT_TRUE(DBInfo::setDefaultPeriodLength(5));
        EXPECT_TRUE(DBInfo::setDefaultCycleLength(30));
        EXPECT_TRUE(DBInfo::setDefaultOvulationDays(12));
        EXPECT_TRUE(DBInfo::setDefaultMinCycleLength(20));
        EXPECT_TRUE(DBInfo::setDefaultMaxCycleLength(45));
        EXPECT_TRUE(DBInfo::setBool(1, TempUnitKey));
        EXPECT_TRUE(DBInfo::setFloat(2150.5f, CalorieIntakeGoalKey));

        int type = 0;
        // Eight days share four types, so each of 0, 1, 4 and 3 is used twice: 20170105 gets 0 and
        // 20170301 gets 0 again. The 12345 in the date column does not come back from a restore,
        // which the cloud round trip checks.
        for (DayKey day : {20170105, 20170110, 20170119, 20170202, 20170301, 20180110, 20180201, 20180305}) {
            exec("INSERT INTO periods (type, yyyymmdd, date) values (?, ?, 12345)", {std::vector<int>{0, 1, 4, 3}[type++ % 4], day});
        }
        // Custom catalogue entries with ids far from where a restore numbers them.
        exec("INSERT INTO symptoms (pk, name, image_name, hidden, custom, value_map) values (900, 'Itchy eyes', 'eye', 1, 1, 'a,b,c')");
        exec("INSERT INTO moods (pk, name, image_name, hidden, custom) values (901, 'Wistful', '', 0, 1)");
        exec("INSERT INTO pills (pk, name, image_name, hidden) values (77, 'Iron', 'pill_red', 0)");
        exec("INSERT INTO pills (pk, name, image_name, hidden) values (78, 'Folic acid', 'pill_blue', 1)");
        exec("INSERT INTO fitbit_exercises (act_id, name) values ('90013', 'Walk')");
        // The ids of the standard entries are looked up instead of written down, since the notes
        // below need one custom and one standard entry each, and the seeding chooses the standard
        // numbers.
        const std::string symptomId = scalar(live(), "SELECT pk FROM symptoms WHERE custom = 0 ORDER BY pk LIMIT 1");
        const std::string moodId = scalar(live(), "SELECT pk FROM moods WHERE custom = 0 ORDER BY pk LIMIT 1");
        for (int i = 0; i < 5; ++i) {
            // Symptoms are stored as id:value pairs and moods and pills as plain ids, separated by
            // commas. These references are what a restore has to translate when it numbers the
            // catalogues again.
            exec("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, co_position, "
                 "co_texture, co_opening, pill, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {20180325 + i, i % 2, "Day " + std::to_string(i), static_cast<float>(150.2 + i),
                  static_cast<float>(36.55), "900:2," + symptomId + ":0", "901," + moodId, i % 6, 1, 2, 3, 1,
                  "77,78", fullOtherData(i).dump()});
        }
        // A note without other_data and with most columns unset, so that the missing case goes
        // through the writer and decoder too.
        exec("INSERT INTO ptnotes2 (yyyymmdd, weight, other_data) values (20180330, 120, NULL)");
        // Neither travels in a cloud backup.
        exec("INSERT INTO notifications (type, yyyymmdd, key, name) values (1, 20180401, 'k', 'Pill reminder')");
        exec("INSERT INTO ovulations (cycle, ov_master) values (20180305, 20180319)");
    }

    // True if a replacement left one of its working files: the .kept or .restoring file beside the
    // database, or the decoded database in the temporary folder. It holds after failures as well
    // as successes, so tests ask it in both cases.
    bool leftovers() {
        for (const char* name : {"menolia_0.sqlite.kept", "menolia_0.sqlite.restoring"}) {
            if (fs::exists(documents() / name)) return true;
        }
        return fs::exists(foundation::Folders::temporary() / MNDataCodec::RestoreFileName);
    }
};

TEST_F(RestoreTest, CloudRoundTripRestoresEveryRow) {
    fillStore();
    // Taken before the document is written and before the later edits, as it is what the restored
    // store must equal.
    const auto before = snapshot();
    const std::string document = write();

    // The lengths travel as days: stored 4 and 29, written 5 and 30.
    Parsed parsed = parse(document);
    std::map<std::string, std::string> written;
    // Collects the settings by key, so the checks do not depend on the order of the rows in the
    // document.
    for (Node row : parsed.entries("db_infos")) written[field(row, "key")] = field(row, "value");
    EXPECT_EQ(written["PeriodDaysKey"], "5");
    EXPECT_EQ(written["DefaultCycleKey"], "30");
    EXPECT_EQ(written["DefaultOvulationKey"], "12");

    // Changes after the backup are replaced by it.
    exec("DELETE FROM ptnotes2 WHERE yyyymmdd = 20180325");
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180401)");
    // 7 differs from the 5 in the document, so reading 5 after the restore shows that the value
    // came from there and not from the replaced store.
    EXPECT_TRUE(DBInfo::setDefaultPeriodLength(7));

    ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
    EXPECT_EQ(store().status(), DataStoreStatusReady);
    // Expected to hold although custom entries get new ids, such as another one for 900, so the
    // snapshot cannot depend on the raw catalogue numbers.
    EXPECT_EQ(snapshot(), before);
    // The store held one notification and one ovulation before. A restore replaces the whole
    // database instead of merging into it, so rows that the document does not carry are gone.
    EXPECT_EQ(count("notifications"), 0);
    EXPECT_EQ(count("ovulations"), 0);
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods WHERE date != 0"), "0");
    // The document says 5 days and the column holds one less, 4. DBInfo adds the day again when it
    // reads the value below.
    EXPECT_EQ(scalar(live(), "SELECT value FROM db_info WHERE key = 'PeriodDaysKey'"), "4");
    EXPECT_EQ(scalar(live(), "SELECT value FROM db_info WHERE key = 'version'"), "11");
    EXPECT_EQ(DBInfo::defaultPeriodLength(), 5); // the restored settings are the working ones
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 12);

    // Catalogue entries were numbered afresh, and the notes follow them by name.
    const std::string itchy = scalar(live(), "SELECT pk FROM symptoms WHERE name = 'Itchy eyes'");
    EXPECT_NE(itchy, "900");
    // Compares the id together with its colon, so that a longer id with the same first digits does
    // not pass: for id 13 the text must begin with 13:, which 130:2 does not.
    EXPECT_EQ(scalar(live(), "SELECT symptoms FROM ptnotes2 WHERE yyyymmdd = 20180326").substr(0, itchy.size() + 1),
              itchy + ":");
    // The note held 77,78, so Iron has to come first: the translation keeps the order of the list.
    EXPECT_EQ(scalar(live(), "SELECT pills FROM ptnotes2 WHERE yyyymmdd = 20180326"),
              scalar(live(), "SELECT pk FROM pills WHERE name = 'Iron'") + "," +
                  scalar(live(), "SELECT pk FROM pills WHERE name = 'Folic acid'"));

    EXPECT_FALSE(leftovers());
    EXPECT_FALSE(fs::exists(foundation::Folders::temporary() / "backup.xml"));

    // Written again, the restored data gives the same document.
    EXPECT_EQ(write(), document);
}

TEST_F(RestoreTest, PartnerRoundTripCarriesOvulationsAndTheTTCSettings) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180305)");
    exec("INSERT INTO ovulations (cycle, ov_master, ov_temp, ov_temp_type, ov_temp_coverline, ov_temp_manual_coverline) "
         "values (20180305, 20180319, 20180320, 2, 36.45, 36.6)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, intimate, other_data) values (20180320, 1, ?)",
         {fullOtherData(0).dump()});
    // The owner's two settings live in the user defaults and not in the store. The document
    // written next is what has to carry them to the partner.
    defaults().setBool(TTCModeKey, true);
    defaults().setBool(TTCPredictUsingLutealKey, true);
    const std::string document = write({{"companionDataOnly", true}});
    // In SQL a concatenation with a NULL is NULL, so the four columns must all be filled for this
    // text to mean anything. The coverline is left out and compared as a formatted number further
    // down.
    const std::string ovulationsBefore =
        scalar(live(), "SELECT cycle || ',' || ov_master || ',' || ov_temp || ',' || ov_temp_type FROM ovulations");

    // The partner's installation, in companion mode, with nothing of its own.
    defaults().setBool(TTCModeKey, false);
    defaults().setBool(TTCPredictUsingLutealKey, false);
    exec("DELETE FROM ovulations");
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);

    // A failed replacement applies none of the partner's settings...
    MNDataRestore::failAtStepForTesting(MNDataRestore::ReplaceStep::MoveIntoPlace);
    EXPECT_EQ(restore(document, {{"companionDataOnly", true}}), MNDataRestoreResultFailed);
    // Asks whether a value was written at all, not merely whether the flag reads as off.
    EXPECT_FALSE(defaults().hasStoredValue(CompanionTTCModeKey));
    EXPECT_FALSE(TTCSettings::predictPeriodsUsingLutealLengthSettingValue());
    EXPECT_EQ(count("ovulations"), 0);

    // ...a successful one applies them once the data is in place.
    MNDataRestore::failAtStepForTesting(std::nullopt);
    EXPECT_EQ(restore(document, {{"companionDataOnly", true}}), MNDataRestoreResultRestored);
    EXPECT_TRUE(defaults().boolForKey(CompanionTTCModeKey));
    // TTCModeKey itself was last set to false by this test, so the mode has to be on because of
    // what the restore applied.
    EXPECT_TRUE(TTCSettings::enabledTTCMode());
    EXPECT_TRUE(TTCSettings::predictPeriodsUsingLutealLengthSettingValue());
    EXPECT_EQ(scalar(live(), "SELECT cycle || ',' || ov_master || ',' || ov_temp || ',' || ov_temp_type FROM ovulations"),
              ovulationsBefore);
    // Goes through a number and real() because a column of floating point values may print with
    // more digits than were inserted.
    EXPECT_EQ(real(std::stod(scalar(live(), "SELECT ov_temp_coverline FROM ovulations"))), "36.45");
    // The companion settings are no rows of the restored data.
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM db_info WHERE key LIKE 'Companion%'"), "0");
    // The advanced intimacy details stay with their owner.
    nlohmann::json other = nlohmann::json::parse(scalar(live(), "SELECT other_data FROM ptnotes2"));
    // Was 2 in the owner's note, as fullOtherData(0) works out, and is 0 in the partner's. The
    // ttc_opk detail was also 2 and travels, so the blanking is limited to certain keys.
    EXPECT_EQ(other["intimate_position"], 0);
    EXPECT_NE(other["ttc_opk"], 0);
}

// Whatever the document, a refused one changes nothing: not a byte of the database file.
TEST_F(RestoreTest, RefusedDocumentsChangeNothing) {
    fillStore();
    const std::string valid = write();
    // Everything after the opening backup tag, so the first cases can put another header before
    // sound content and be refused for the header alone. It needs a db_infos list in the document:
    // without one, find gives npos and substr throws.
    const std::string body = valid.substr(valid.find("\n\t<db_infos>"));
    std::string deep = "<?xml version=\"1.0\"?>\n<backup version=\"1.0\"><notes>";
    // Forty nested elements inside notes and backup make 42 levels. Each one is closed again, so
    // the document is well formed and the depth is what sets it apart.
    for (int i = 0; i < 40; ++i) deep += "<n>";
    for (int i = 0; i < 40; ++i) deep += "</n>";
    deep += "</notes></backup>";
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE backup [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    // Entity a has 20 characters, and each of the ten entities from b to k repeats the one before
    // it ten times. Expanding k would give 20 times 10 to the tenth power, or 200 billion
    // characters, from a document of less than a kilobyte.
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<backup version=\"1.0\"><notes><note><remark>&k;</remark></note></notes></backup>";

    // Each case carries a name that is printed when one of its checks fails. Versions 2.0 and 0
    // are refused here, whereas DecoderReadsEachField has 1.5 accepted, even under another root
    // name.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"version 2.0", "<?xml version=\"1.0\"?>\n<backup version=\"2.0\">" + body},
        {"version 0", "<?xml version=\"1.0\"?>\n<backup version=\"0\">" + body},
        {"no attribute", "<?xml version=\"1.0\"?>\n<backup>" + body},
        {"empty file", ""},
        {"no element", "<?xml version=\"1.0\"?>\n"},
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"not UTF-8", "<?xml version=\"1.0\"?>\n<backup version=\"1.0\"><notes><note><remark>\xff\xfe</remark>"
                      "</note></notes></backup>"},
        {"too deep", deep},
        {"entity expansion", laughs},
    };
    // The raw bytes are compared besides the snapshot, because a write that leaves the rows as
    // they were would still change the file.
    const std::string fileBefore = fileBytes(mainFile());
    const auto before = snapshot();
    for (const Case& c : cases) {
        EXPECT_EQ(restore(c.text), MNDataRestoreResultRefused) << c.what;
        EXPECT_EQ(fileBytes(mainFile()), fileBefore) << c.what;
        EXPECT_FALSE(fs::exists(foundation::Folders::temporary() / "backup.xml")) << c.what;
        EXPECT_FALSE(leftovers()) << c.what;
    }
    EXPECT_EQ(snapshot(), before);
    // The store and DBInfo must still share one handle; otherwise settings would be read from a
    // database other than the current one.
    EXPECT_EQ(store().currentDB(), DBInfo::database()); // still open

    // A missing file and, below, a folder given as the path both count as no file, which is a
    // different answer from a document that was read and refused.
    EXPECT_EQ(MNDataRestore::restoreXMLDataAtPath(foundation::Folders::temporary() / "missing.xml", nullptr),
              MNDataRestoreResultNoFile);
    EXPECT_EQ(MNDataRestore::restoreXMLDataAtPath(foundation::Folders::temporary(), nullptr), MNDataRestoreResultNoFile);
    EXPECT_EQ(fileBytes(mainFile()), fileBefore);
}

TEST_F(RestoreTest, EntitiesNeverBringInOtherFiles) {
    const fs::path secret = foundation::Folders::temporary() / "secret.txt";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the first restore.
    std::ofstream(secret) << "TOP-SECRET-CONTENT";
    const std::string uri = "file://" + secret.string();
    // Closes the backup element but does not open it, as each document below adds its own head.
    // The reference stands in a remark and in a symptom name, two fields that end up in different
    // tables.
    const std::string notes =
        "<notes><note><yyyymmdd>20180401</yyyymmdd><remark>&xxe;</remark></note></notes>"
        "<symptoms><symptom><name>&xxe;</name></symptom></symptoms></backup>";
    // Three ways to point at the file: a general entity, a parameter entity used within the
    // document type, and an external document type. The last two never declare xxe themselves.
    for (const std::string& document : {
             "<?xml version=\"1.0\"?>\n<!DOCTYPE backup [<!ENTITY xxe SYSTEM \"" + uri + "\">]>\n"
             "<backup version=\"1.0\">" + notes,
             "<?xml version=\"1.0\"?>\n<!DOCTYPE backup [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]>\n"
             "<backup version=\"1.0\">" + notes,
             "<?xml version=\"1.0\"?>\n<!DOCTYPE backup SYSTEM \"" + uri + "\">\n<backup version=\"1.0\">" + notes,
         }) {
        unsigned result = restore(document);
        // Either answer is accepted, as the point is only that the file's text stays out. The
        // result for the first form is pinned down after the loop.
        EXPECT_TRUE(result == MNDataRestoreResultRestored || result == MNDataRestoreResultRefused);
        // Searches the whole database file, so the symptom name and any other place are covered as
        // well as the remark.
        EXPECT_EQ(fileBytes(mainFile()).find("TOP-SECRET"), std::string::npos) << document;
        EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE remark LIKE '%SECRET%'"), "0");
    }
    // The plain internal-entity form restores, with the reference left empty.
    ASSERT_EQ(restore("<?xml version=\"1.0\"?>\n<!DOCTYPE backup [<!ENTITY xxe SYSTEM \"" + uri + "\">]>\n"
                      "<backup version=\"1.0\">" + notes),
              MNDataRestoreResultRestored);
    EXPECT_EQ(scalar(live(), "SELECT remark FROM ptnotes2"), "");
}

// The replacement can fail at any step; the user then keeps the data they had, open and usable.
TEST_F(RestoreTest, AFailedReplacementKeepsTheOldDataOpen) {
    fillStore();
    const std::string document = write();
    // Makes the live data differ from the document. Without this, old and restored data would look
    // alike and the comparisons below would show nothing.
    exec("DELETE FROM ptnotes2 WHERE yyyymmdd < 20180328");
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180401)");
    const auto before = snapshot();
    using Step = MNDataRestore::ReplaceStep;
    // Each round starts from the store that the round before had to bring back, so damage from one
    // step would also show in the later ones.
    for (Step step : {Step::CloseLiveDB, Step::KeepLiveFile, Step::CopyRestoredFile, Step::MoveIntoPlace, Step::Reopen}) {
        MNDataRestore::failAtStepForTesting(step);
        // A document never decoded is refused; a sound one that could not go in place says so.
        EXPECT_EQ(restore(document),
                  step == Step::CopyRestoredFile ? MNDataRestoreResultRefused : MNDataRestoreResultFailed)
            << static_cast<int>(step);
        ASSERT_TRUE(store().currentDB()) << static_cast<int>(step);
        // DBInfo has to follow to the reopened handle; with the closed one its settings would be
        // out of reach.
        EXPECT_EQ(DBInfo::database(), store().currentDB());
        EXPECT_EQ(store().status(), DataStoreStatusReady);
        // The snapshot leaves notifications out, so the row added at the end of each round does
        // not upset the comparison in the next.
        EXPECT_EQ(snapshot(), before) << static_cast<int>(step);
        EXPECT_FALSE(leftovers()) << static_cast<int>(step);
        // The reopened store takes writes.
        exec("INSERT INTO notifications (type) values (9)");
    }
    MNDataRestore::failAtStepForTesting(std::nullopt);

    // A handle held elsewhere could still write to the old file after the swap.
    {
        // The block ends the life of this handle, so the restores further on are not stopped by
        // it.
        DatabaseHandle held = store().currentDB();
        EXPECT_EQ(restore(document), MNDataRestoreResultFailed);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(leftovers());
    }
    // A copy of the store a worker is making (an online backup's) is waited for, then the
    // restore goes on: the worker lets go once the program has let go of its own handles.
    {
        std::unique_ptr<Database::MemoryCopy> copy = store().currentDB()->beginCopyInMemory();
        ASSERT_TRUE(copy);
        // The worker waits until the store has no current handle, and only then copies. A restore
        // that waited for the copy before letting go of its own handle would therefore never
        // finish. The worker cannot miss the gap either, as the restore does not go on until the
        // copy is done.
        std::thread worker([&copy] {
            while (MNDataStore::defaultStore().currentDB()) std::this_thread::yield();
            // Copies in the smallest steps and stops on anything but Copying, success or failure
            // alike. Whether the copy is complete is checked after the join.
            while (copy->step(1) == Database::MemoryCopy::Progress::Copying) {
            }
        });
        EXPECT_EQ(restore(document), MNDataRestoreResultRestored);
        // The thread uses the copy by reference, so it must have ended before the copy is examined
        // here and destroyed at the end of the block.
        worker.join();
        EXPECT_TRUE(copy->copy()) << "the copy went to its end";
        EXPECT_TRUE(copy->sourceWrittenSinceDone()) << "the copy is of the data the restore replaced";
        EXPECT_NE(snapshot(), before);
        EXPECT_FALSE(leftovers());
        // Repeats the edits made after the document was written. The restore just above removed
        // them, and the last one needs a store that differs from the document again.
        exec("DELETE FROM ptnotes2 WHERE yyyymmdd < 20180328");
        exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180401)");
    }

    // The same document that failed with a handle held now goes in, so the earlier failures left
    // nothing that blocks a later restore.
    EXPECT_EQ(restore(document), MNDataRestoreResultRestored);
    EXPECT_NE(snapshot(), before);
    EXPECT_FALSE(leftovers());
}

// SQLite counts each write that a file commits in its header (bytes 24-27, most significant first).
std::uint32_t committedWrites(const fs::path& file) {
    // Zeroed first, so a file that is missing or shorter than 28 bytes reads as zeros where
    // nothing was loaded. The bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258. Each byte is widened before
    // its shift, since a byte of 128 or more moved up by 24 would not fit a signed int.
    unsigned char header[28] = {};
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    return std::uint32_t(header[24]) << 24 | std::uint32_t(header[25]) << 16 | std::uint32_t(header[26]) << 8 |
           std::uint32_t(header[27]);
}

// The decoded file goes in place ready for the store: every write after it is in place is one
// more synced commit and, for an index, one more pass over the notes while the user waits.
TEST_F(RestoreTest, TheStoreOpensARestoredFileWithoutWritingToIt) {
    fillStore();
    const std::string document = write();
    // Decodes without restoring, to learn the count the file has when it leaves the decoder. The
    // restore below decodes the same text again, so the two counts can be compared.
    auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(saveDocument(document, "decoded.xml"), nullptr);
    ASSERT_TRUE(decoded);
    const std::uint32_t decodedWrites = committedWrites(*decoded);
    // The restore makes its own decoded file, so this one is removed before it starts.
    fs::remove(*decoded);

    ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
    EXPECT_EQ(store().status(), DataStoreStatusReady);
    const std::uint32_t restoredWrites = committedWrites(mainFile());
    EXPECT_EQ(restoredWrites, decodedWrites) << "writes committed to the file after it was in place";
    // Running an index statement again must succeed and commit nothing if the index is there. A
    // higher count afterwards means that one had to be built.
    for (const char* statement : Schema::indexStatements()) {
        EXPECT_TRUE(live().executeUpdate(statement, {}));
    }
    EXPECT_EQ(committedWrites(mainFile()), restoredWrites) << "an index of the store was missing";
}

// Settings that the application cannot work with are replaced by their defaults.
TEST_F(RestoreTest, RestoredSettingsAreChecked) {
    // Restores a document that holds nothing but the given settings. Keys and values go into the
    // text as they are, so a caller has to escape markup itself, as a&lt;b does. Each call
    // replaces the whole store, so nothing is left from the call before.
    auto restoreSettings = [&](const std::vector<std::pair<std::string, std::string>>& rows) {
        std::string text = "<?xml version=\"1.0\"?>\n<backup version=\"1.0\">\n\t<db_infos>\n";
        for (const auto& [key, value] : rows) {
            text += "\t\t<db_info>\n\t\t\t<key>" + key + "</key>\n\t\t\t<value>" + value + "</value>\n\t\t</db_info>\n";
        }
        text += "\t</db_infos>\n</backup>";
        EXPECT_EQ(restore(text), MNDataRestoreResultRestored);
    };
    // Returns the values of all rows with the key, so comparing with a list of one also rules out
    // a second row, and an empty list means no row.
    auto stored = [&](const std::string& key) {
        return storetest::StoreTest::column(live(), "SELECT value FROM db_info WHERE key = ?", {key});
    };
    using V = std::vector<std::string>;

    restoreSettings({{"PeriodDaysKey", "0"}, {"DefaultCycleKey", "-3"}, {"DefaultMinCycleKey", "50"},
                     {"DefaultMaxCycleKey", "40"}, {"VERSION", "1"}, {"DefaultOvulationKey", "31"},
                     {"CompanionTTCModeKey", "1"}});
    EXPECT_EQ(stored("PeriodDaysKey"), V{"3"});
    // The default cycle is 28 days, stored as one less. The -3 from the document is gone, and
    // DBInfo reads 28 below.
    EXPECT_EQ(stored("DefaultCycleKey"), V{"27"});
    // The minimum of 50 lies above the maximum of 40, so both fall back, to 10 and 60. In the
    // second document a maximum of 35 is kept beside a minimum that falls back to 10.
    EXPECT_EQ(stored("DefaultMinCycleKey"), V{"10"});
    EXPECT_EQ(stored("DefaultMaxCycleKey"), V{"60"});
    EXPECT_EQ(stored("DefaultOvulationKey"), V{"1"});
    // The document's own version row, spelled in capitals, is not taken over: one row is left and
    // it holds the schema version of the decoded file.
    EXPECT_EQ(scalar(live(), "SELECT group_concat(value) FROM db_info WHERE lower(key) = 'version'"), "11");
    EXPECT_TRUE(stored("CompanionTTCModeKey").empty()); // a cloud backup neither stores nor applies it
    EXPECT_FALSE(defaults().hasStoredValue(CompanionTTCModeKey));
    EXPECT_EQ(DBInfo::defaultCycleLength(), 28);

    restoreSettings({{"periodDAYSkey", "4"}, {"DefaultOvulationKey", "13"}, {"DefaultMinCycleKey", "abc"},
                     {"DefaultMaxCycleKey", "35"}, {"Other", "a&lt;b"}});
    // The 4 became 3, so the key was recognised as a number of days despite its letter case, while
    // the row keeps the spelling of the document.
    EXPECT_EQ(stored("periodDAYSkey"), V{"3"});
    EXPECT_EQ(stored("DefaultOvulationKey"), V{"0"});
    EXPECT_EQ(stored("DefaultMinCycleKey"), V{"10"});
    EXPECT_EQ(stored("DefaultMaxCycleKey"), V{"35"});
    // A key the program does not know is kept as it is, with the escaped character resolved.
    EXPECT_EQ(stored("Other"), V{"a<b"});
}

// What the decoder makes of single fields and entries, checked on the decoded file itself.
TEST_F(RestoreTest, DecoderReadsEachField) {
    const std::string text = R"(<?xml version="1.0"?>
<anything version="1.5">
	<moods>
		<mood><name>Calm</name></mood>
		<mood><name>Calm</name><custom>yes</custom></mood>
	</moods>
	<notes>
		<note>
			<yyyymmdd>20180401</yyyymmdd>
			<intimate>7</intimate>
			<weight>150.200000</weight>
			<remark><![CDATA[a]]]]><![CDATA[>b]]>&amp;<![CDATA[ c]]></remark>
			<moods>
			<mood><![CDATA[Calm]]></mood>
			<mood>Nobody</mood>
</moods>
			<symptoms>
				<symptom><name><![CDATA[(null)]]></name><value>2</value></symptom>
</symptoms>
			<pregnancy_info>
				<delivery_status>1</delivery_status>
</pregnancy_info>
			<exercise_infos>
				<exercise_info><type>1</type><minutes>5</minutes></exercise_info>
				<exercise_info><type>3</type><minutes>5</minutes></exercise_info>
</exercise_infos>
			<nutrition_infos>
				<nutrition_info><type>7</type></nutrition_info>
</nutrition_infos>
			<sleep_infos>
				<sleep_info><type>1</type><start_yyyymmdd>20180331</start_yyyymmdd></sleep_info>
				<sleep_info><type>3</type></sleep_info>
				<sleep_info><type>2</type><start_yyyymmdd>20180331</start_yyyymmdd><end_yyyymmdd>20180401</end_yyyymmdd></sleep_info>
</sleep_infos>
		</note>
		<note><yyyymmdd>20180402</yyyymmdd></note>
	</notes>
</anything>)";
    // Only decodes, so the checks see the rows before the store has opened the file or worked on
    // it.
    auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(saveDocument(text), nullptr);
    ASSERT_TRUE(decoded);
    DatabaseHandle db = Database::open(*decoded, Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    // Entries are numbered from 1 in document order. A missing custom element gives 0, and the
    // text yes counts as true.
    EXPECT_EQ(scalar(*db, "SELECT group_concat(pk || ':' || custom) FROM moods"), "1:0,2:1");
    // The document has no settings, so the one row is the version that the decoder adds itself.
    EXPECT_EQ(scalar(*db, "SELECT group_concat(key || '=' || value) FROM db_info"), "version=11");
    ResultSet rs = db->executeQuery("SELECT * FROM ptnotes2 ORDER BY yyyymmdd");
    ASSERT_TRUE(rs.next());
    // The document says 7; the field is a flag, so it is stored as 1.
    EXPECT_EQ(rs.longForColumn("intimate"), 1);
    // The weight passes through single precision, and 150.2f widened to double is not equal to
    // 150.2. The expected value has to be widened the same way.
    EXPECT_EQ(rs.doubleForColumn("weight"), static_cast<double>(150.2f));
    // The character sequence that ends a CDATA section is split over two of them. The pieces a]],
    // >b, & and a blank with c are joined into one text.
    EXPECT_EQ(rs.stringForColumn("remark"), "a]]>b& c");
    EXPECT_EQ(rs.stringForColumn("moods"), "2,0"); // the later of two entries named alike wins
    // The name (null) belongs to no symptom, so the id is 0 like that of the unknown mood above,
    // but the value 2 is kept.
    EXPECT_EQ(rs.stringForColumn("symptoms"), "0:2");
    EXPECT_EQ(rs.stringForColumn("pills"), "");
    nlohmann::json other = nlohmann::json::parse(rs.stringForColumn("other_data"));
    // Only delivery_status was given. The comparison covers the whole object, so it also shows
    // that the missing fields are filled with empty text or zero.
    EXPECT_EQ(other["pregnancy_info"], (nlohmann::json{{"baby_name", ""}, {"baby_note", ""}, {"delivery_status", 1},
                                                       {"baby_gender", 0}, {"baby_weight", 0.0}, {"baby_height", 0.0}}));
    // Of the two exercises the one of type 1 is dropped. The other has an fb_act_id, empty because
    // the document gave none; a key that was absent would read as null and fail the check.
    ASSERT_EQ(other["exercise_infos"].size(), 1u);
    EXPECT_EQ(other["exercise_infos"][0]["fb_act_id"], "");
    // Its only item was dropped: a list without items is none, as the writer has it.
    EXPECT_FALSE(other.contains("nutrition_infos"));
    // Again the entry of type 1 goes and the other two keep their order. The one of type 3 stays
    // even without dates, its start day read as 0.
    ASSERT_EQ(other["sleep_infos"].size(), 2u);
    EXPECT_EQ(other["sleep_infos"][0]["type"], 3);
    EXPECT_EQ(other["sleep_infos"][0]["start_yyyymmdd"], 0);
    EXPECT_EQ(other["sleep_infos"][1]["end_yyyymmdd"], 20180401);
    EXPECT_FALSE(other.contains("step_infos"));

    ASSERT_TRUE(rs.next());
    nlohmann::json bare = nlohmann::json::parse(rs.stringForColumn("other_data"));
    // A note with nothing but its day still gets the 13 plain number details, as many as the loop
    // in fullOtherData sets, but no lists and no pregnancy_info.
    EXPECT_EQ(bare.size(), 13u);
    EXPECT_EQ(bare["intimate_position"], 0);
    EXPECT_EQ(rs.stringForColumn("remark"), "");
    // The text check alone may not tell an empty string from NULL; the column has to hold the
    // empty string.
    EXPECT_FALSE(rs.columnIsNull("remark"));
}

} // namespace
} // namespace backuptest

namespace backuptest {
namespace {

// A database file of a newer schema than this program knows opens and "migrates" without a
// step, but must not replace the user's data.
TEST_F(RestoreTest, AFileOfANewerSchemaIsPutBack) {
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    const auto before = snapshot();
    const fs::path newer = foundation::Folders::temporary() / "newer.sqlite";
    // Starting from a copy of the live file leaves the two updates below as the only differences:
    // the higher version and the missing period.
    fs::copy_file(documents() / "menolia_0.sqlite", newer);
    {
        // The inner block closes this handle before the file is offered as a replacement.
        DatabaseHandle db = Database::open(newer, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->executeUpdate("UPDATE db_info SET value='12' WHERE lower(key)='version'"));
        // Gives the newer file other content, so that an equal snapshot afterwards proves the old
        // data came back.
        ASSERT_TRUE(db->executeUpdate("DELETE FROM periods"));
    }
    // Calls the replacement directly, because a document cannot lead here: the decoder sets the
    // version to 11 whatever the document says.
    EXPECT_EQ(MNDataRestore::replaceDBFromPath(newer), MNDataRestore::ReplaceResult::Refused);
    ASSERT_TRUE(store().currentDB());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(leftovers());
}

} // namespace
} // namespace backuptest
