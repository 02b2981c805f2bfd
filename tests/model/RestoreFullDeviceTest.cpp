// A restore that runs out of space says so: the document is sound, and a user told otherwise may
// delete a good backup.

#include "tests/model/BackupTestFixture.h"
#include "tests/support/FullDevice.h"

namespace backuptest {
namespace {

using testsupport::FullDevice;

class RestoreFullDeviceTest : public BackupTest {};

TEST_F(RestoreFullDeviceTest, ARestoreThatFindsTheDeviceFullIsNoRefusedDocument) {
    for (int i = 0; i < 40; ++i) {
        exec("INSERT INTO ptnotes2 (yyyymmdd, remark) values (?, ?)", {20180101 + i % 28 + (i / 28) * 100,
                                                                       "note " + std::to_string(i)});
    }
    exec("INSERT INTO periods (type, yyyymmdd) values (0, 20180301)");
    const std::string document = write();
    exec("DELETE FROM ptnotes2 WHERE remark = 'note 0'");
    const auto before = snapshot();
    const fs::path restoreFile = foundation::Folders::temporary() / MNDataCodec::RestoreFileName;

    // What the decoding writes.
    std::uint64_t decoding = 0;
    {
        FullDevice device;
        auto decoded = MNDataCodec::decodedDatabasePathFromXMLDataAtPath(saveDocument(document), nullptr);
        ASSERT_TRUE(decoded);
        decoding = device.written();
        fs::remove(*decoded);
    }
    ASSERT_GT(decoding, 8192u);

    const struct {
        const char* what;
        std::uint64_t free;
    } cases[] = {
        {"nothing free", 0},
        {"4 kB free", 4096},
        {"room for half the decoding", decoding / 2},
        {"room for all of the decoding but its last page", decoding - 4096},
    };
    for (const auto& c : cases) {
        {
            FullDevice device(c.free);
            EXPECT_EQ(restore(document), MNDataRestoreResultNoSpace) << c.what;
        }
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_FALSE(fs::exists(restoreFile)) << c.what;
        for (const char* name : {"menolia_0.sqlite.kept", "menolia_0.sqlite.restoring"}) {
            EXPECT_FALSE(fs::exists(documents() / name)) << c.what << ", " << name;
        }
    }

    // A document the reader refuses is still refused, full device or not.
    {
        FullDevice device(0);
        EXPECT_EQ(restore("<backup version=\"2\"/>"), MNDataRestoreResultRefused);
    }
    // With room for the decoding and no more the same document restores: the decoded file is
    // the one put in place, and opening the store on it writes nothing.
    {
        FullDevice device(decoding);
        EXPECT_EQ(restore(document), MNDataRestoreResultRestored);
    }
    EXPECT_EQ(count("ptnotes2"), 40);
    exec("DELETE FROM ptnotes2 WHERE remark = 'note 0'");
    // With room enough it restores again.
    EXPECT_EQ(restore(document), MNDataRestoreResultRestored);
    EXPECT_EQ(count("ptnotes2"), 40);
}

} // namespace
} // namespace backuptest
