// What an earlier run cut short (a kill) left in the data folder: the next start clears the files
// the program names for work in progress, and nothing else; a start that finds the folder in use
// by another instance touches none of them.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct LeftFile {
    const char* what;
    const char* path;  // in the data folder; a folder where it ends in "/"
    bool cleared;
};

const LeftFile kLeftFiles[] = {
    {"an e-mail backup's copy of the store", "tmp/backup-4242-1.sqlite", true},
    {"its journal", "tmp/backup-4242-1.sqlite-journal", true},
    {"an online backup's copy of the store", "tmp/backup.sqlite", true},
    {"a restore's decoded document's journal", "tmp/restore.sqlite-journal", true},
    {"a cloud restore's downloaded document", "documents/restore.xml", true},
    {"one still being placed", "documents/restore.xml.partial-3", true},
    {"the journal of a restore's incoming store", "documents/menolia_0.sqlite.restoring-journal", true},
    {"the store's template being copied in", "documents/menolia_0.sqlite.partial", true},
    {"the partner's data being placed", "documents/.datashare.xml.part", true},
    {"the passcode record being replaced", "passcode.json.tmp-1234567890123", true},
    {"the settings being replaced", "defaults.json.tmp-42", true},
    {"a contacts file being replaced", "Contacts/authorization.tmp-9", true},
    {"a partner upload's folder", "tmp/datashare-4242-1-1/", true},
    {"a download", "tmp/download-AbC123", true},
    {"a TTC module update", "tmp/ttc_update-2.zip", true},
    {"a message being sent, written where files need names", "outbox/.message-AbC123", true},
    {"a draft being saved, the same", "drafts/.message-9zY8xW", true},
    {"a message sent", "outbox/20190303-093000.000Z-00000.eml", false},
    {"a draft saved", "drafts/20190303-093000.000Z-00001.eml", false},
    {"a name like a message's being written, too short", "outbox/.message-AbC12", false},
    {"a name like a message's being written, elsewhere", "documents/.message-AbC123", false},
    {"a picture of the person's own", "Pictures/holiday.jpg.tmp-12", false},
    {"a file the program does not name", "documents/notes.txt", false},
    {"a copy under another name", "tmp/backup-notes.sqlite", false},
    {"a kept restore document", "documents/restore.xml.bak", false},
    {"the picture cache", "tmp/image_caches/cached", false},
    {"a name like a write's but no number", "passcode.json.tmp-abc", false},
};

// A data folder past its first start, with every left file planted.
void plant(const fs::path& data) {
    auto first = roadtest::runRoad(data, "2018-04-02T09:00", "launch; " + roadtest::kPastFirstRun + "; quit");
    ASSERT_EQ(first.status, 0) << first.output;
    for (const LeftFile& left : kLeftFiles) {
        const std::string path = left.path;
        const fs::path at = data / path;
        if (path.back() == '/') {
            fs::create_directories(at);
            std::ofstream(at / "inside.sqlite") << "records";
        } else {
            fs::create_directories(at.parent_path());
            std::ofstream(at) << "records";
        }
    }
}

// A start that claims the folder clears what the program named, and only that.
TEST(InterruptedWorkRoadTest, TheNextStartClearsWhatInterruptedWorkLeftAndNothingElse) {
    testsupport::TempFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_NO_FATAL_FAILURE(plant(data));
    auto next = roadtest::runRoad(data, "2018-04-02T09:00", "launch; quit");
    ASSERT_EQ(next.status, 0) << next.output;
    for (const LeftFile& left : kLeftFiles)
        EXPECT_EQ(fs::exists(data / left.path), !left.cleared) << left.what << " (" << left.path << ")";
    EXPECT_TRUE(fs::exists(data / "documents" / "menolia_0.sqlite")) << "the store itself";
}

// The cleaner never follows a link: what a link named like a message being written points at, or a
// folder the outbox's name links to, is not the program's to remove.
TEST(InterruptedWorkRoadTest, LinksAreNeverFollowed) {
    testsupport::TempFolder folder;
    const fs::path data = folder.path() / "data", elsewhere = folder.path() / "elsewhere";
    auto first = roadtest::runRoad(data, "2018-04-02T09:00", "launch; " + roadtest::kPastFirstRun + "; quit");
    ASSERT_EQ(first.status, 0) << first.output;
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / ".message-AbC123") << "records";
    std::ofstream(elsewhere / "kept") << "records";
    fs::create_directory_symlink(elsewhere, data / "outbox");
    fs::create_directories(data / "drafts");
    fs::create_symlink(elsewhere / "kept", data / "drafts" / ".message-LnK123");
    auto next = roadtest::runRoad(data, "2018-04-02T09:00", "launch; quit");
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(fs::exists(elsewhere / ".message-AbC123"));
    EXPECT_TRUE(fs::exists(elsewhere / "kept"));
    EXPECT_TRUE(fs::is_symlink(data / "outbox"));
}

// Another instance holds the folder: its work in progress is its own.
TEST(InterruptedWorkRoadTest, AStartRefusedByAnotherInstanceTouchesNothing) {
    testsupport::TempFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_NO_FATAL_FAILURE(plant(data));
    const int lock = ::open((data / "menolia.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    auto refused = roadtest::runRoad(data, "2018-04-02T09:00", "launch; quit");
    ::close(lock);
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("is in use by another menolia"), std::string::npos) << refused.output;
    for (const LeftFile& left : kLeftFiles) EXPECT_TRUE(fs::exists(data / left.path)) << left.what << " (" << left.path << ")";
}

} // namespace
