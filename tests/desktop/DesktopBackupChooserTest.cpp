// The window's file chooser lists the backups a person saved, whatever the encoding of their names.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/desktop/SessionBus.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace desktopbackupchooser {

using namespace desktoptest;
namespace fs = std::filesystem;

// A backup whose name is in Latin-1, as a mail program of another language saves it: the chooser
// shows it under its backups filter, chosen in the folder it is in, and it opens as any backup.
TEST(DesktopBackupChooserTest, ABackupWhoseNameIsNotUtf8IsListedAndOpens) {
    ScopedEnvironment environment({{"MENOLIA_DEMO", std::nullopt}, {"TZ", "UTC"}});
    testsupport::TempFolder folder;
    auto made = shell(program().string() + " --headless --data '" + (folder.path() / "first").string() + "' -e 'launch; quit'");
    ASSERT_EQ(made.status, 0) << made.text;
    const fs::path saved = folder.path() / "saved";
    fs::create_directories(saved);
    fs::copy_file(folder.path() / "first" / "documents" / "menolia_0.sqlite", saved / "menolia_caf\xE9.backup");

    VirtualDisplay display("1920x1080");
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    const std::string window = app.window();
    ASSERT_FALSE(window.empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("MNGetStartedViewController").empty()) << app.output() << app.errors();
    ASSERT_EQ(shell("xdotool windowfocus --sync " + window + " key ctrl+o").status, 0);
    Progress showing = app.progress();
    const std::string chooser = shownWindow("--name 'Open a Backup File'", showing);
    ASSERT_FALSE(chooser.empty()) << app.errors();
    ASSERT_EQ(shell("xdotool windowfocus --sync " + chooser).status, 0);
    ASSERT_FALSE(app.dumpShowing("Desktop window \"Open a Backup File\" active").empty()) << app.output() << app.errors();
    // The folder only: the chooser lists what its filter lets through and chooses the first.
    ASSERT_EQ(shell("xdotool type --delay 20 '" + saved.string() + "/' && xdotool key Return").status, 0);
    // Once the program is still, the folder is listed: Return opens what is chosen.
    Progress listing({app.pid()}, std::chrono::seconds(2));
    while (listing.going()) std::this_thread::sleep_for(Progress::kLook);
    ASSERT_TRUE(listing.rootLeft()) << app.errors();
    ASSERT_EQ(shell("xdotool key Return").status, 0);
    Progress opening({app.pid()}, std::chrono::seconds(2));
    while (opening.going()) std::this_thread::sleep_for(Progress::kLook);
    const std::string dump = app.dumpShowing("Screen");
    EXPECT_NE(dump.find("Alert \"Restore From Email\""), std::string::npos) << "the backup was not listed: " << dump;
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktopbackupchooser
