// A store that a newer build wrote is refused at launch, whichever road the launch takes: the
// user is told why, and the file is never written, migrated or replaced.

#include "platform/pasteboard/Pasteboard.h"
#include "online/EmailBackup.h"
#include "shell/HandOverImport.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

class NewerStoreLaunchTest : public ShellTest {};

TEST_F(NewerStoreLaunchTest, AStoreOfANewerVersionIsRefusedWithAMessageAndLeftAsItIs) {
    // The data of an earlier run, under a newer build's version.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    const auto bytes = leaveAStoreOfANewerVersion();
    ASSERT_TRUE(bytes);
    const fs::path backup = foundation::Folders::temporary() / "other.backup";
    fs::copy_file(liveFile(), backup);

    struct Case {
        const char* what;
        nlohmann::json options;
    };
    const std::vector<Case> cases{
        {"a plain launch", nlohmann::json::object()},
        {"a launch by a backup file", {{ui::LaunchOptionsURLKey, web::fileURLForPath(backup)}}},
        {"a launch by the hand-over", {{ui::LaunchOptionsURLKey, "tovanimenolia://"}}},
    };
    pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)->setData(*bytes, MNHandOverImport::PasteboardType);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch(c.options);
        const std::string text = startup().errorLabel()->text();
        EXPECT_EQ(text, "Your data was saved by a newer version of Menolia, which this version cannot read.\n\nPlease "
                        "install the latest version of Menolia to see it. Your data has not been changed.");
        EXPECT_NE(driver.dump().find("saved by a newer version of Menolia"), std::string::npos) << driver.dump();
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        EXPECT_EQ(app().mainNavController(), nullptr);
        EXPECT_NE(MNDataStore::defaultStore().status(), 1u);
        // Going to the background and quitting write nothing either.
        ui::Application::shared().enterBackground();
        ui::Application::shared().terminate();
        driver.settle();
        EXPECT_TRUE(foundation::readFile(liveFile()) == bytes) << "the store's file changed";
        EXPECT_FALSE(fs::exists(fs::path(liveFile().string() + "-journal")));
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

} // namespace
} // namespace shelltest
