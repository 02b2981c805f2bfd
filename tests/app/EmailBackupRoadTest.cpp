/*
 * Runs two scripted roads through the e-mail backup screens and checks what they leave behind. The
 * first prepares a data folder in the test process, lets the runner send a backup, then opens the
 * message left in the outbox. The second starts without prepared data and judges only the printed
 * output and the exit status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/MNDataStore.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"
#include "tests/app/RoadRun.h"
#include "tests/support/ReadMail.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

// A data folder with two periods, then the e-mail backup from the settings.
class EmailBackupRoadTest : public testsupport::AppTest {
protected:
    // The shared store is reset on both sides of each test, so that no state from one data folder
    // carries into the next.
    EmailBackupRoadTest() { MNDataStore::resetForTesting(); }
    ~EmailBackupRoadTest() override { MNDataStore::resetForTesting(); }
};

TEST_F(EmailBackupRoadTest, BackupNowAsksForTheAddressThenMailsTheDatabase) {
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto png = (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / "emailbackup.png";
    // The fixture's data lets this road go straight to the settings, without the first-run steps
    // the other test has to take.
    auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                 "launch; wait 1; tap \"settings\"; tap \"General\"; tap \"Backup/Restore Via Email\"; "
                                 "snapshot " + png.string() +
                                     "; tap \"Backup Now\"; type \"me@example.com\"; alert \"Backup Now\"; dump; tap \"Send\"; "
                                     "alert \"OK\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(png));
    const auto outbox = foundation::Folders::data() / "outbox";
    const auto sent = mail::ComposeViewController::messagesIn(outbox);
    ASSERT_EQ(sent.size(), 1u) << run.output;
    auto message = testsupport::readMail(sent[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->to, (std::vector<std::string>{"me@example.com"}));
    ASSERT_EQ(message->attachments.size(), 1u);
    // The name takes its date from the clock given to the runner: 2024-02-06 becomes 02-06-2024.
    EXPECT_EQ(message->attachments[0].fileName, "menolia_02-06-2024.backup");
    EXPECT_EQ(message->attachments[0].mimeType, "application/x-menolia-backup");
    // Back on the screen, the line shows the mail just sent.
    EXPECT_NE(run.output.find("Label \"Last Backup: Feb 6, 2024, 9:00"), std::string::npos) << run.output;
}

// The restore instructions page by the runner's swipe.
TEST_F(EmailBackupRoadTest, SwipesPageTheRestoreInstructions) {
    auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"settings\"; tap \"General\"; tap \"Backup/Restore Via Email\"; "
                                 "tap \"Restore From a Backup\"; swipe left; swipe left; swipe right; swipe left; "
                                 "swipe left; dump; swipe up");
    // From page 1 the swipes lead to 2, 3, back to 2, then 3 and 4. The closing swipe up is
    // refused, hence the exit status 1; the dump stands before it so that the page is already
    // printed.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("PageControl page 4 of 5"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Press Restore when Menolia app launches."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("swipe takes left or right"), std::string::npos) << run.output;
}

} // namespace
