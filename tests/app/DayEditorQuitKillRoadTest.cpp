// Ending the program while the day editor is open, and killed at each write of that ending: what
// a later start finds is what the person had when it ended, never a note she did not make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/Database.h"
#include "model/MNDataStore.h"
#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace dayeditorkill {
namespace {

namespace fs = std::filesystem;

class DayEditorQuitKillRoadTest : public testsupport::AppTest {
protected:
    DayEditorQuitKillRoadTest() { MNDataStore::resetForTesting(); }
    ~DayEditorQuitKillRoadTest() override { MNDataStore::resetForTesting(); }

    // The road on a copy of the prepared folder, the writes counted from the moment the marker
    // appears (the road draws it just before it ends), and the process killed before the write
    // numbered `stopAt` (0: never). The count of writes seen is left in `count`.
    roadtest::RoadRun killedAt(const fs::path& data, const std::string& script, long stopAt) {
        const fs::path marker = folder_.path() / "ending.png";
        const fs::path count = folder_.path() / "syncs";
        fs::remove(marker);
        fs::remove(count);
        std::string environment = std::string("LD_PRELOAD=") + MENOLIA_SYNC_STOP +
                                  " MENOLIA_SYNC_FROM=" + roadtest::quoted(marker.string()) +
                                  " MENOLIA_SYNC_COUNT=" + roadtest::quoted(count.string());
        if (stopAt > 0) environment += " MENOLIA_SYNC_STOP=" + std::to_string(stopAt);
        return roadtest::runCommand(environment + " TZ=America/New_York LANG=en_US.UTF-8 " +
                                    roadtest::runnerProgram().string() + " --headless --data " +
                                    roadtest::quoted(data.string()) + " --now 2024-02-06T09:00 -e " +
                                    roadtest::quoted(script + "snapshot " + roadtest::quoted(marker.string()) + "; " +
                                                     ending_));
    }

    long syncsCounted() const {
        const auto text = foundation::readFile(folder_.path() / "syncs");
        return text ? std::atol(text->c_str()) : 0;
    }

    // The notes' rows as "day|remark", as the next start reads them: opened to write, so that a
    // transaction the kill cut short is rolled back first.
    static std::vector<std::string> noteRows(const fs::path& data) {
        std::vector<std::string> rows;
        DatabaseHandle db = Database::open(data / "documents" / "menolia_0.sqlite", Database::OpenMode::ReadWrite);
        if (!db) return {"no store"};
        ResultSet rs = db->executeQuery("SELECT yyyymmdd, ifnull(remark, '') FROM ptnotes2 ORDER BY yyyymmdd");
        while (rs.next()) rows.push_back(rs.stringForColumnIndex(0) + "|" + rs.stringForColumnIndex(1));
        return rows;
    }

    std::string ending_;
};

TEST_F(DayEditorQuitKillRoadTest, AKillAtAnyWriteOfTheEndingLeavesOnlyWhatThePersonWrote) {
    // An installation past its first run, with no note.
    const fs::path prepared = folder_.path() / "prepared";
    fs::create_directories(prepared);
    auto run = roadtest::runRoad(prepared, "2024-02-06T09:00", "launch; " + roadtest::kPastFirstRun + "; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(noteRows(prepared).empty());

    const struct {
        const char* name;
        // Typed into today's editor before the ending.
        std::string edits;
        std::string ending;
        // Today's note once the ending went through; none when empty.
        std::string kept;
    } cases[] = {
        {"nothing typed, quit", "", "quit", ""},
        {"nothing typed, to the background and quit", "", "background; quit", ""},
        {"a remark typed, quit", "tap-row 0 0; type \"Cramps\"; ", "quit", "Cramps"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ending_ = c.ending;
        const std::string script = "launch; tap \"add note\"; wait 1; " + c.edits;
        const fs::path whole = folder_.path() / ("whole-" + std::to_string(index++));
        fs::copy(prepared, whole, fs::copy_options::recursive);
        run = killedAt(whole, script, 0);
        ASSERT_EQ(run.status, 0) << run.output;
        const long writes = syncsCounted();
        const std::vector<std::string> kept =
            c.kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{"20240206|" + c.kept};
        EXPECT_EQ(noteRows(whole), kept);
        ASSERT_GT(writes, 0) << "the ending writes";

        for (long stop = 1; stop <= writes; ++stop) {
            SCOPED_TRACE("killed at write " + std::to_string(stop) + " of " + std::to_string(writes));
            const fs::path data = folder_.path() / ("killed-" + std::to_string(index) + "-" + std::to_string(stop));
            fs::copy(prepared, data, fs::copy_options::recursive);
            run = killedAt(data, script, stop);
            ASSERT_NE(run.status, 0) << "killed before it ended: " << run.output;
            // The note as it was before the ending, or as the ending wrote it: nothing in between.
            const std::vector<std::string> rows = noteRows(data);
            EXPECT_TRUE(rows.empty() || rows == kept) << (rows.empty() ? "" : rows[0]);
        }
    }
}

} // namespace
} // namespace dayeditorkill
