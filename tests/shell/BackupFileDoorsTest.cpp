// A backup file reaches the application by several doors: given at the launch, opened while it
// runs (the window's Ctrl+O, its command line and a second start all hand the file over after a
// turn in the background), or through the hand-over. Whatever the door, the file is read before
// anyone is asked to overwrite the data with it, a store this build refused is never replaced,
// what is put in place runs in the store's own journal mode, and a failure says why.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "model/MNNote2.h"
#include "platform/foundation/Clock.h"
#include "platform/pasteboard/Pasteboard.h"
#include "online/EmailBackup.h"
#include "shell/HandOverImport.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FullDevice.h"
#include "tests/support/ReadMail.h"

namespace shelltest {
namespace {

using ui::Application;

constexpr const char* kNewerStoreText =
    "Your data was saved by a newer version of Menolia, which this version cannot read.\n\nPlease install the "
    "latest version of Menolia to see it. Your data has not been changed.";

class BackupFileDoorsTest : public ShellTest {
protected:
    // Where a door took the file: the question, then the answer "Restore" if it was asked.
    // Answers whether the question was asked.
    bool answerRestoreIfAsked() {
        driver.settle();
        if (alertTitle() != "Restore From Email") return false;
        EXPECT_TRUE(driver.pressAlertButton("Restore"));
        driver.settle();
        return true;
    }
    // As the window opens a file: to the background, then the file.
    bool openWhileRunning(const fs::path& file) {
        Application::shared().enterBackground();
        foundation::RunLoop::main().runUntilIdle();
        Application::shared().deliverURL(web::fileURLForPath(file));
        return answerRestoreIfAsked();
    }
    std::vector<long long> periodDays() {
        std::vector<long long> out;
        for (const auto& p : Period::allPeriodStartDates()) out.push_back(p.yyyymmdd());
        return out;
    }
    static fs::path scratch(const std::string& name) { return foundation::Folders::temporary() / name; }
    static std::string journalMode(const DatabaseHandle& db) {
        ResultSet rs = db->executeQuery("PRAGMA journal_mode");
        return rs.next() ? rs.stringForColumnIndex(0) : std::string();
    }
    static void switchToWriteAhead(const fs::path& file) {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        ASSERT_EQ(journalMode(db), "delete");
        ResultSet rs = db->executeQuery("PRAGMA journal_mode = WAL");
        ASSERT_TRUE(rs.next());
        ASSERT_EQ(rs.stringForColumnIndex(0), "wal");
    }
    // Bytes 18 and 19 of a database file are 2 in write-ahead mode, 1 with a rollback journal.
    static std::string headerModes(const std::string& bytes) {
        if (bytes.size() < 20) return "short";
        return std::to_string(int(bytes[18])) + "," + std::to_string(int(bytes[19]));
    }
    // What the documents folder holds beside the store's and the exercises' files.
    static std::vector<std::string> strays() {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(documents())) {
            const std::string name = entry.path().filename().string();
            if (name != "menolia_0.sqlite" && name != "standard_exercises.sqlite") out.push_back(name);
        }
        return out;
    }
};

// ---- A store this build refused ----------------------------------------------------------------

TEST_F(BackupFileDoorsTest, AStoreOfANewerVersionIsRefusedAtEveryDoor) {
    // The data of an earlier run, under a newer build's version, and a backup of other data.
    ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
    ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
    const fs::path backup = scratch("older.backup");
    fs::copy_file(liveFile(), backup, fs::copy_options::overwrite_existing);
    const auto bytes = leaveAStoreOfANewerVersion();
    ASSERT_TRUE(bytes);

    auto launchRefused = [&] {
        launch();
        ASSERT_EQ(startup().errorLabel()->text(), kNewerStoreText);
    };
    struct Door {
        const char* what;
        std::function<void()> open;
        const char* title; // the alert that answers; none where the launch stage says it
        const char* message;
    };
    const std::vector<Door> doors{
        {"given at the launch",
         [&] {
             launch({{ui::LaunchOptionsURLKey, web::fileURLForPath(backup)}});
             answerRestoreIfAsked();
             EXPECT_EQ(startup().errorLabel()->text(), kNewerStoreText);
         },
         nullptr, nullptr},
        {"opened while running, after a turn in the background (Ctrl+O, the command line, a second start)",
         [&] {
             launchRefused();
             openWhileRunning(backup);
         },
         "Restore Failed", kNewerStoreText},
        {"opened twice while running",
         [&] {
             launchRefused();
             openWhileRunning(backup);
             if (ui::AlertBox::current()) driver.pressAlertButton("OK");
             openWhileRunning(backup);
         },
         "Restore Failed", kNewerStoreText},
        {"opened while running in front",
         [&] {
             launchRefused();
             Application::shared().deliverURL(web::fileURLForPath(backup));
             answerRestoreIfAsked();
         },
         nullptr, nullptr},
        {"handed over by the free edition while running",
         [&] {
             launchRefused();
             pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)
                 ->setData(*foundation::readFile(backup), MNHandOverImport::PasteboardType);
             Application::shared().enterBackground();
             Application::shared().deliverURL("tovanimenolia://");
             driver.settle();
         },
         "Import Failed", kNewerStoreText},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.what);
        door.open();
        if (HasFatalFailure()) return;
        EXPECT_NE(alertTitle(), "Restore From Email");
        if (door.title) {
            EXPECT_EQ(alertTitle(), door.title);
            EXPECT_EQ(alertMessage(), door.message);
        }
        EXPECT_TRUE(foundation::readFile(liveFile()) == bytes) << "the store's file changed";
        EXPECT_EQ(version(liveFile()), "12");
        EXPECT_EQ(strays(), std::vector<std::string>{});
        EXPECT_NE(MNDataStore::defaultStore().status(), 1u);
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
        pasteboard::Pasteboard::remove(MNHandOverImport::PasteboardName);
    }
}

// ---- Reading the file before the question ------------------------------------------------------

TEST_F(BackupFileDoorsTest, AFileThatIsNoBackupIsRefusedBeforeAnyoneIsAskedToOverwrite) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2018, 2, 20), testsupport::LocalDate(2018, 3, 20)});
    const fs::path sound = scratch("sound.backup");
    fs::copy_file(liveFile(), sound, fs::copy_options::overwrite_existing);

    auto write = [](const std::string& bytes) {
        return [bytes](const fs::path& file) { ASSERT_TRUE(foundation::writeFileAtomically(file, bytes)); };
    };
    auto database = [](std::vector<std::string> statements, bool fromSound) {
        return [statements, fromSound](const fs::path& file) {
            if (fromSound) fs::copy_file(scratch("sound.backup"), file, fs::copy_options::overwrite_existing);
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWriteCreate);
            ASSERT_TRUE(db);
            for (const auto& statement : statements) ASSERT_TRUE(db->executeUpdate(statement)) << statement;
        };
    };
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool asked; // a file that passes the reading; the restore checks it whole
        bool saysSave = false; // a mail without a backup tells to save the attachment
    };
    const std::vector<Case> cases{
        {"a text file", write("127.0.0.1 localhost\n::1 localhost\n"), false},
        {"an empty file", write(""), false},
        {"bytes of no kind", write(binary), false},
        {"a database header and nothing after it", write(std::string("SQLite format 3\0", 16) + std::string(84, '\0')), false},
        {"another program's database", database({"CREATE TABLE hosts (name TEXT)"}, false), false},
        {"ours, of a newer version", database({"UPDATE db_info SET value = '12' WHERE key = 'version'"}, true), false},
        {"a mail message without a backup",
         write("From: a@example.org\r\nSubject: hosts\r\nContent-Type: text/plain\r\n\r\n127.0.0.1 localhost\r\n"), false,
         true},
        {"ours", database({}, true), true},
    };
    const auto before = *foundation::readFile(liveFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = scratch("hosts.backup");
        fs::remove(file);
        c.make(file);
        if (HasFatalFailure()) return;
        Application::shared().enterBackground();
        foundation::RunLoop::main().runUntilIdle();
        Application::shared().deliverURL(web::fileURLForPath(file));
        driver.settle();
        if (c.asked) {
            EXPECT_EQ(alertTitle(), "Restore From Email");
            ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        } else {
            EXPECT_EQ(alertTitle(), "Invalid Backup File");
            EXPECT_EQ(alertMessage().find("Save the backup attachment") != std::string::npos, c.saysSave) << alertMessage();
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        // Only a file that was asked about waits for an answer.
        EXPECT_EQ(app().restoreFromEmailURL().has_value(), c.asked);
        EXPECT_TRUE(*foundation::readFile(liveFile()) == before) << "the store's file changed";
        EXPECT_EQ(periodDays(), (std::vector<long long>{20180220, 20180320}));
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }

    // Given at the launch, the same: no question, and the main screens come.
    ui::Application::resetForTests();
    MNDataStore::resetForTesting();
    const fs::path text = scratch("hosts.backup");
    ASSERT_TRUE(foundation::writeFileAtomically(text, "127.0.0.1 localhost\n"));
    launch({{ui::LaunchOptionsURLKey, web::fileURLForPath(text)}});
    EXPECT_EQ(alertTitle(), "Invalid Backup File");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    driver.settle();
    EXPECT_NE(home(), nullptr);
    EXPECT_TRUE(*foundation::readFile(liveFile()) == before) << "the store's file changed";
}

// ---- The journal mode of what is restored, and the mailed copy ---------------------------------

TEST_F(BackupFileDoorsTest, AWriteAheadFileIsRestoredInTheStoresModeAndEveryBackupHoldsEveryEntry) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2018, 2, 20), testsupport::LocalDate(2018, 3, 20)});
    const fs::path offered = scratch("tool.backup");
    fs::copy_file(liveFile(), offered, fs::copy_options::overwrite_existing);
    switchToWriteAhead(offered);
    if (HasFatalFailure()) return;
    ASSERT_EQ(headerModes(*foundation::readFile(offered)), "2,2");
    ASSERT_TRUE(Period::removeAll());

    ASSERT_TRUE(openWhileRunning(offered));
    EXPECT_EQ(alertTitle(), "Restore Successful");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(periodDays(), (std::vector<long long>{20180220, 20180320}));
    EXPECT_EQ(journalMode(MNDataStore::defaultStore().currentDB()), "delete");
    EXPECT_EQ(headerModes(*foundation::readFile(liveFile())), "1,1");
    EXPECT_EQ(strays(), std::vector<std::string>{});

    // An entry made after the restore is in the next mailed backup, whose file is a rollback
    // file of its own; the backup leaves nothing in the documents.
    addPeriodStarts({testsupport::LocalDate(2018, 4, 17)});
    auto mailedBackup = [&]() -> std::string {
        for (const auto& m : mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder()))
            fs::remove(m);
        EXPECT_TRUE(app().backupDBFromViewController(home()));
        driver.settle();
        EXPECT_TRUE(driver.tap("Send"));
        driver.settle();
        if (ui::AlertBox::current()) {
            EXPECT_TRUE(driver.pressAlertButton("OK"));
        }
        auto sent = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
        if (sent.size() != 1u) return {};
        auto message = testsupport::readMail(sent[0]);
        if (!message || message->attachments.size() != 1u) return {};
        return message->attachments[0].data;
    };
    auto daysIn = [&](const std::string& bytes) {
        const fs::path file = scratch("mailed.sqlite");
        EXPECT_TRUE(foundation::writeFileAtomically(file, bytes));
        std::vector<long long> days;
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
        if (!db) return days;
        ResultSet rs = db->executeQuery("SELECT yyyymmdd FROM periods WHERE type = 0 ORDER BY yyyymmdd");
        while (rs.next()) days.push_back(rs.longForColumnIndex(0));
        return days;
    };
    std::string mailed = mailedBackup();
    EXPECT_EQ(headerModes(mailed), "1,1");
    EXPECT_EQ(daysIn(mailed), (std::vector<long long>{20180220, 20180320, 20180417}));
    EXPECT_EQ(strays(), std::vector<std::string>{});

    // A store an earlier version left in write-ahead mode: what is still only in its log is
    // mailed too.
    {
        ResultSet rs = MNDataStore::defaultStore().currentDB()->executeQuery("PRAGMA journal_mode = WAL");
        ASSERT_TRUE(rs.next());
        ASSERT_EQ(rs.stringForColumnIndex(0), "wal");
    }
    addPeriodStarts({testsupport::LocalDate(2018, 5, 15)});
    ASSERT_GT(fs::file_size(fs::path(liveFile().string() + "-wal")), 0u);
    mailed = mailedBackup();
    EXPECT_EQ(headerModes(mailed), "1,1");
    EXPECT_EQ(daysIn(mailed), (std::vector<long long>{20180220, 20180320, 20180417, 20180515}));
    for (const auto& name : strays()) {
        EXPECT_TRUE(name == "menolia_0.sqlite-wal" || name == "menolia_0.sqlite-shm") << name;
    }
}

// ---- Failures that say why, and the kept copy ----------------------------------------------------

TEST_F(BackupFileDoorsTest, ARestoreOnAFullDeviceSaysTheDeviceIsFull) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2018, 2, 20)});
    const fs::path backup = scratch("full.backup");
    fs::copy_file(liveFile(), backup, fs::copy_options::overwrite_existing);
    addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
    const auto before = *foundation::readFile(liveFile());
    for (std::uint64_t free : {std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{fs::file_size(backup) / 2}}) {
        SCOPED_TRACE(free);
        {
            testsupport::FullDevice device(free);
            ASSERT_TRUE(openWhileRunning(backup));
        }
        EXPECT_EQ(alertTitle(), "Device Full");
        EXPECT_EQ(alertMessage(), "There is not enough free space on this device to restore your data. Please free up "
                                  "some space and try again.");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_TRUE(*foundation::readFile(liveFile()) == before) << "the store's file changed";
        EXPECT_EQ(periodDays(), (std::vector<long long>{20180220, 20180320}));
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

TEST_F(BackupFileDoorsTest, TheKeptCopyOfTheOldStoreRestoresAndIsKeptUntilTheRestoreWentThrough) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2018, 2, 20)});
    // What a replacement cut short after the new file was in place leaves: the old file kept.
    const fs::path kept = fs::path(liveFile().string() + MNDataStore::KeptSuffix);
    fs::copy_file(liveFile(), kept, fs::copy_options::overwrite_existing);
    const auto keptBytes = *foundation::readFile(kept);
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});

    struct Case {
        const char* what;
        std::optional<MNDataRestore::ReplaceStep> failing;
        const char* title;
        // What failed, as the alert says it.
        const char* message;
    };
    const std::string unchanged = " Your data has not been changed.";
    const std::string notRestored = "The backup file could not be restored: Input/output error." + unchanged;
    const std::string inUse = "Menolia was still working with your data. Please try again in a moment." + unchanged;
    const std::string notOpened = "The restored data could not be opened." + unchanged;
    const std::vector<Case> cases{
        {"the copy fails", MNDataRestore::ReplaceStep::CopyRestoredFile, "Restore Failed", notRestored.c_str()},
        {"the store is still held", MNDataRestore::ReplaceStep::CloseLiveDB, "Restore Failed", inUse.c_str()},
        {"the move into place fails", MNDataRestore::ReplaceStep::MoveIntoPlace, "Restore Failed", notRestored.c_str()},
        {"the reopening fails", MNDataRestore::ReplaceStep::Reopen, "Restore Failed", notOpened.c_str()},
        {"nothing fails", std::nullopt, "Restore Successful", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MNDataRestore::failAtStepForTesting(c.failing);
        ASSERT_TRUE(openWhileRunning(kept));
        MNDataRestore::failAtStepForTesting(std::nullopt);
        EXPECT_EQ(alertTitle(), c.title);
        EXPECT_EQ(alertMessage(), c.message);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        if (c.failing) {
            EXPECT_EQ(periodDays(), (std::vector<long long>{20180330}));
            ASSERT_TRUE(fs::exists(kept));
            EXPECT_TRUE(*foundation::readFile(kept) == keptBytes) << "the kept copy changed";
        } else {
            EXPECT_EQ(periodDays(), (std::vector<long long>{20180220}));
        }
    }
    // The restore went through: no copy of anything is left.
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// ---- The type the desktop gives a file ---------------------------------------------------------

// The output and exit status of a command.
std::pair<std::string, int> runCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {out, -1};
    std::array<char, 512> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The installed type claims a file by what it holds, not by its name alone: a file manager opens
// a database saved under any ".backup" name with the program, and a text of that name with what
// opens texts, so that the program is never started to overwrite the data with a text.
TEST_F(BackupFileDoorsTest, TheDesktopTakesAFileForABackupByWhatItHolds) {
    const fs::path share = scratch("share");
    fs::create_directories(share / "mime" / "packages");
    fs::copy_file(MENOLIA_MIME_PACKAGE, share / "mime" / "packages" / "com.menolia.app.xml",
                  fs::copy_options::overwrite_existing);
    auto updated = runCommand("update-mime-database '" + (share / "mime").string() + "' 2>&1");
    ASSERT_EQ(updated.second, 0) << updated.first;
    launch();
    const std::string database = *foundation::readFile(liveFile());
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    const std::vector<Case> cases{
        {"menolia_04-02-2018.backup", database, "application/x-menolia-backup"},
        {"menolia_04-02-2018 (1).backup", database, "application/x-menolia-backup"},
        {"April.backup", database, "application/x-menolia-backup"},
        {"hosts.backup", "127.0.0.1 localhost\n::1 localhost\n", "text/plain"},
        {"menolia_notes.backup", "my notes\n", "text/plain"},
        {"disk.backup", binary, "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch(c.name);
        ASSERT_TRUE(foundation::writeFileAtomically(file, c.bytes));
        auto type = runCommand("env XDG_DATA_HOME='" + share.string() + "' XDG_DATA_DIRS='" + share.string() +
                               ":/usr/share' gio info -a standard::content-type '" + file.string() + "' 2>&1");
        EXPECT_NE(type.first.find(std::string("standard::content-type: ") + c.type + "\n"), std::string::npos)
            << type.first;
    }
}

} // namespace
} // namespace shelltest
