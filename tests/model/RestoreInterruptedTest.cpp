// A replacement of the database file cut short (the process killed, the power gone) at each of
// its renames: the next opening finds the user's data, never an empty copy of the template.

#include <fstream>

#include "tests/model/BackupTestFixture.h"

namespace backuptest {
namespace {

class InterruptedRestoreTest : public BackupTest {
protected:
    void TearDown() override {
        MNDataRestore::cutShortForTesting(std::nullopt);
        BackupTest::TearDown();
    }

    // A relaunch: nothing of the process is left but the files.
    void relaunch() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
        openStore();
        runLoop();
    }

    fs::path beside(const char* suffix) const { return fs::path(mainFile().string() + suffix); }

    bool leftovers() const {
        return fs::exists(beside(".kept")) || fs::exists(beside(".restoring")) ||
               fs::exists(foundation::Folders::temporary() / MNDataCodec::RestoreFileName);
    }
};

TEST_F(InterruptedRestoreTest, TheNextOpeningPutsBackTheDataOrFinishesTheRestore) {
    using Cut = MNDataRestore::ReplaceCut;
    struct Case {
        Cut cut;
        bool restored; // whether the new file was already in place
    };
    const Case cases[] = {{Cut::AfterKeepingLiveFile, false},
                          {Cut::AfterKeepingSideFiles, false},
                          {Cut::AfterCopyingNewFile, false},
                          {Cut::AfterMovingIntoPlace, true}};

    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180105)");
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180106, 'in the backup')");
    const auto backedUp = snapshot();
    const std::string document = write();

    for (bool hardLinks : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "cut " << static_cast<int>(c.cut) << (hardLinks ? ", links" : ", no links"));
            // Data entered after the backup, and a side file that belongs to the live file.
            exec("INSERT INTO periods (type, yyyymmdd) values (1, 20180110)");
            exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180111, 'after the backup')");
            const auto entered = snapshot();
            std::ofstream(beside("-journal")).flush();

            MNDataRestore::cutShortForTesting(c.cut, !hardLinks);
            restore(document);
            MNDataRestore::cutShortForTesting(std::nullopt);

            MNDataStore::recoverInterruptedReplacement(mainFile());
            EXPECT_TRUE(fs::exists(mainFile()));
            EXPECT_FALSE(fs::exists(beside(".restoring")));
            if (!c.restored) {
                EXPECT_FALSE(fs::exists(beside(".kept")));
                // The side file is back beside the file it belongs to.
                EXPECT_TRUE(fs::exists(beside("-journal")));
                EXPECT_FALSE(fs::exists(beside(".kept-journal")));
            }
            relaunch();
            EXPECT_EQ(snapshot(), c.restored ? backedUp : entered);
            EXPECT_EQ(store().status(), DataStoreStatusReady);

            // Whatever was kept goes with the next restore, which goes through.
            ASSERT_EQ(restore(document), MNDataRestoreResultRestored);
            EXPECT_EQ(snapshot(), backedUp);
            EXPECT_FALSE(leftovers());
        }
    }
}

// A restore killed while it decodes leaves its incoming file and a hot journal beside it. The next
// replacement, an imported copy say, goes through unharmed and leaves neither behind.
TEST_F(InterruptedRestoreTest, TheNextReplacementClearsAJournalOfADecodingCutShort) {
    exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180106, 'in the backup')");
    const auto backedUp = snapshot();
    auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(saveDocument(write()), nullptr);
    ASSERT_TRUE(decoded);

    // The journal as it stands while a transaction rewrites every page of the incoming file.
    const fs::path incoming = beside(".restoring"), journal = beside(".restoring-journal");
    {
        DatabaseHandle db = Database::open(incoming, Database::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE filler (x)"));
        ASSERT_TRUE(db->executeUpdate("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                      "INSERT INTO filler SELECT randomblob(200) FROM n"));
        Database::Transaction unit(*db);
        ASSERT_TRUE(db->executeUpdate("UPDATE filler SET x = zeroblob(200)"));
        const std::string hot = fileBytes(journal);
        ASSERT_FALSE(hot.empty());
        unit.rollback();
        db.reset();
        std::ofstream(journal, std::ios::binary) << hot;
    }
    relaunch();

    EXPECT_EQ(MNDataRestore::replaceDBFromPath(*decoded), MNDataRestore::ReplaceResult::Replaced);
    EXPECT_EQ(snapshot(), backedUp);
    EXPECT_FALSE(fs::exists(journal));
}

// Either file name may have been the one replaced, whichever the settings choose at the next
// launch (an e-mail restore switches the companion settings off before it replaces the file).
TEST_F(InterruptedRestoreTest, TheOtherFileIsPutBackToo) {
    MNDataStore::resetForTesting();
    const fs::path companion = documents() / "menolia_companion.sqlite";
    fs::rename(mainFile(), fs::path(companion.string() + ".kept"));
    std::ofstream(fs::path(companion.string() + ".restoring")) << "half a copy";
    openStore();
    EXPECT_EQ(fs::path(store().currentDBPath()).filename(), "menolia_0.sqlite");
    EXPECT_TRUE(fs::exists(companion));
    EXPECT_FALSE(fs::exists(companion.string() + ".kept"));
    EXPECT_FALSE(fs::exists(companion.string() + ".restoring"));
    DatabaseHandle db = Database::open(companion, Database::OpenMode::ReadOnly);
    ASSERT_TRUE(db);
    EXPECT_EQ(versionOf(*db), "11");
}

} // namespace
} // namespace backuptest
