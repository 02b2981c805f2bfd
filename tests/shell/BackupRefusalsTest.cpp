// A backup file that is refused says why, whichever door it came by and whether it is refused
// before or after the question: a refusal without a reason leaves a person taking a sound backup
// for a broken one, or a broken one for nothing she can act on.

#include <fstream>
#include <functional>

#include "platform/foundation/DateFormatter.h"
#include "platform/mail/MessageWriter.h"
#include "online/EmailBackup.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FullDevice.h"

namespace shelltest {
namespace {

using ui::Application;

// Expected in each refusal of the first test except the mail that carries no backup.
constexpr const char* kUnchanged = "Your data has not been changed.";
// Compared whole with the alert's message, so a change of wording in the shell must be made here
// too.
constexpr const char* kDeviceFull =
    "There is not enough free space on this device to restore your data. Please free up some space and try again.";

// Every test begins with the application closed and a store file on disk, as if the program had
// run before. The helpers build the bytes of a file to offer, a door opens it, and the test then
// reads the alert and compares the store with what it was.
class BackupRefusalsTest : public ShellTest {
protected:
    // The store of an earlier run holds one period start; `sound_` is a backup of two.
    void SetUp() override {
        ShellTest::SetUp();
        launch();
        addPeriodStarts({testsupport::LocalDate(2018, 2, 20), testsupport::LocalDate(2018, 3, 20)});
        // Read while the store holds the two starts; if removeAll ran first, the backup would lack
        // the days that tell a restore from an untouched store. The backup holds 20 February and
        // 20 March, the live store only 30 March, so the two never share a day.
        sound_ = *foundation::readFile(liveFile());
        ASSERT_TRUE(Period::removeAll());
        addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
        // Taken after the last write to the store, since expectUnchanged compares the live file
        // with it byte for byte.
        before_ = *foundation::readFile(liveFile());
        closeApplication();
    }
    // Ends a run inside the test process. Alerts, application and store object are dropped while
    // the files stay, so the next launch opens the same store as a later start would.
    void closeApplication() {
        ui::AlertBox::closeAll();
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }

    static fs::path scratch(const std::string& name) { return foundation::Folders::temporary() / name; }

    // The sound backup changed by SQL.
    std::string soundWith(const std::vector<std::string>& statements) {
        const fs::path file = scratch("changed.sqlite");
        EXPECT_TRUE(foundation::writeFileAtomically(file, sound_));
        {
            // The handle lives only in this block, so the database is closed before the file is
            // read back below.
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite);
            EXPECT_TRUE(db);
            // The check of `db` turns a failed open into a failed expectation naming the
            // statement, instead of a call through a null handle.
            for (const auto& statement : statements) EXPECT_TRUE(db && db->executeUpdate(statement)) << statement;
        }
        return *foundation::readFile(file);
    }
    // The sound backup with the root page of a table overwritten, as a bad sector or a cut copy leaves it.
    std::string soundDamaged() {
        const fs::path file = scratch("damaged.sqlite");
        EXPECT_TRUE(foundation::writeFileAtomically(file, sound_));
        // Declared outside the block because they are needed once the database is closed and the
        // file is opened as plain bytes.
        long long page = 0, pageSize = 0;
        {
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
            ResultSet rs = db->executeQuery("SELECT rootpage FROM sqlite_master WHERE name = 'notifications'");
            EXPECT_TRUE(rs.next());
            page = rs.longForColumnIndex(0);
            ResultSet size = db->executeQuery("PRAGMA page_size");
            EXPECT_TRUE(size.next());
            pageSize = size.longForColumnIndex(0);
        }
        {
            // Opening with both in and out keeps the content; out alone would empty the file.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            // SQLite counts pages from 1, so with pages of 4096 bytes a root page 5 begins at (5 -
            // 1) * 4096 = 16384.
            f.seekp((page - 1) * pageSize);
            // The first byte of a table's page gives its type, and 0xFF is none that SQLite knows,
            // so reading this table fails. Page 1, with the file header and the root of the
            // schema, stays as it was.
            f.write("\xFF\xFF\xFF\xFF", 4);
        }
        return *foundation::readFile(file);
    }
    static std::string foreignDatabase() {
        const fs::path file = scratch("foreign.sqlite");
        // ReadWriteCreate opens a file that is already there, and CREATE TABLE would fail on one
        // left by an earlier call.
        fs::remove(file);
        {
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWriteCreate);
            EXPECT_TRUE(db && db->executeUpdate("CREATE TABLE hosts (name TEXT)"));
            EXPECT_TRUE(db && db->executeUpdate("INSERT INTO hosts VALUES ('localhost')"));
        }
        return *foundation::readFile(file);
    }
    // A backup mail as the program writes it, sent at `date`.
    static std::string backupMessage(const std::string& database, foundation::Date date) {
        mail::Message m;
        m.subject = MNEmailBackup::subject(date);
        m.body = MNEmailBackup::body();
        // One date goes into the subject, the attachment's name and the mail itself, so the date a
        // refusal must show is the same wherever it is read from.
        m.attachments = {{database, MNEmailBackup::AttachmentMIMEType, MNEmailBackup::attachmentFileName(date)}};
        return mail::renderMessage(m, date);
    }
    static std::string mailbox(const std::vector<std::string>& messages) {
        std::string out;
        // The separator line has the same date before every message, so a Monday backup differs
        // from a Friday one only by what the message itself holds.
        for (const auto& m : messages) out += "From - Fri Mar 08 10:30:00 2019\r\n" + m + "\r\n";
        return out;
    }
    // Formatted when the test runs rather than spelled out, so the expected text follows the
    // formatter's settings.
    static std::string shown(foundation::Date date) {
        return foundation::DateFormatter(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short)
            .stringFromDate(date);
    }

    // Where a door took the file: the question, then the answer "Restore" if it was asked.
    bool answerRestoreIfAsked() {
        // The alert is looked for only after pending work has run. Any other alert is left open
        // for the test to examine, so a refusal before the question and one after it end in the
        // same state: the refusal showing.
        driver.settle();
        if (alertTitle() != "Restore From Email") return false;
        EXPECT_TRUE(driver.pressAlertButton("Restore"));
        driver.settle();
        return true;
    }
    // `what` names the door in the trace of a failure; `open` starts the application itself and
    // returns with the outcome on screen.
    struct Door {
        const char* what;
        std::function<void(const fs::path&)> open;
    };
    // The functions hold `this`, so they may be used only while the test object lives. Each
    // expects a closed application, which is why the loops below end every pass with
    // closeApplication.
    std::vector<Door> doors() {
        return {
            {"given at the launch",
             [this](const fs::path& file) {
                 launch({{ui::LaunchOptionsURLKey, web::fileURLForPath(file)}});
                 answerRestoreIfAsked();
             }},
            {"opened while running (Ctrl+O, the command line, a second start)",
             [this](const fs::path& file) {
                 launch();
                 // The file must reach an application that is already running, so it goes to the
                 // background and its pending work is finished before the URL is delivered.
                 Application::shared().enterBackground();
                 foundation::RunLoop::main().runUntilIdle();
                 Application::shared().deliverURL(web::fileURLForPath(file));
                 answerRestoreIfAsked();
             }},
        };
    }
    // Keeps the order in which the store returns the starts, so the expected lists must be in that
    // order too.
    std::vector<long long> periodDays() {
        std::vector<long long> out;
        for (const auto& p : Period::allPeriodStartDates()) out.push_back(p.yyyymmdd());
        return out;
    }
    // Checks the file and the days read through the open store, so it needs a launched
    // application. The file comparison sits inside EXPECT_TRUE so that a failure prints the short
    // note and not the bytes of a database.
    void expectUnchanged() {
        EXPECT_TRUE(*foundation::readFile(liveFile()) == before_) << "the store's file changed";
        EXPECT_EQ(periodDays(), (std::vector<long long>{20180330}));
    }

    // Whole database files as bytes: the backup of two starts, and the live store as it was before
    // any door opened.
    std::string sound_, before_;
};

// ---- Refused, with the reason ------------------------------------------------------------------

TEST_F(BackupRefusalsTest, EveryRefusalOfABackupFileSaysWhyAtEveryDoor) {
    // As Unix times these are Monday 4 March 2019, 09:30 UTC, and Friday 8 March 2019, 15:30 UTC.
    const foundation::Date monday(1551691800), friday(1552059000);
    const std::string foreign = foreignDatabase(), damaged = soundDamaged();
    const std::string newer = soundWith({"UPDATE db_info SET value = '12' WHERE key = 'version'"});
    // The tables are the program's own, but this trigger would empty the notes at the first
    // insert. Such a file is expected to be refused in the same words as another program's
    // database.
    const std::string trigger = soundWith({"CREATE TRIGGER wipe AFTER INSERT ON ptnotes2 BEGIN DELETE FROM ptnotes2; END"});
    if (HasFatalFailure()) return;
    const std::string notOurs = "This is not a Menolia backup: it is a database holding data Menolia does not make.";
    const std::string newerText = "This backup was made by a newer version of Menolia";
    const std::string damagedText = "This backup is damaged: part of its data cannot be read.";
    // A file with a single backup speaks of "the backup", one with several of "the newest backup";
    // both give the date of the mail.
    const std::string inMail = "The backup in this file, made on " + shown(friday) + ", cannot be restored.";
    const std::string newestInMail = "The newest backup in this file, made on " + shown(friday) + ", cannot be restored.";
    struct Case {
        const char* what;
        std::string bytes;
        const char* title;
        std::vector<std::string> says; // parts of the message, each of which it holds
    };
    // The bare header is built with an explicit length because the text ends in a zero byte, which
    // a plain conversion would drop. Its 16 bytes and the 84 zeros make 100, the size of a SQLite
    // file header. In the mailbox of two damaged backups the message must name Friday's date, the
    // later one.
    const std::vector<Case> cases{
        {"a text file", "127.0.0.1 localhost\n::1 localhost\n", "Invalid Backup File",
         {"This file is not a Menolia backup.", kUnchanged}},
        {"a database header and nothing after it", std::string("SQLite format 3\0", 16) + std::string(84, '\0'),
         "Invalid Backup File", {"This file is not a Menolia backup.", kUnchanged}},
        {"another program's database", foreign, "Invalid Backup File", {notOurs, kUnchanged}},
        {"ours, holding a trigger", trigger, "Invalid Backup File", {notOurs, kUnchanged}},
        {"ours, of a newer version", newer, "Invalid Backup File", {newerText, kUnchanged}},
        {"ours, damaged", damaged, "Invalid Backup File", {damagedText, kUnchanged}},
        {"a mail carrying another program's database", backupMessage(foreign, friday), "Invalid Backup File",
         {inMail, notOurs, kUnchanged}},
        {"a mail carrying ours, of a newer version", backupMessage(newer, friday), "Invalid Backup File",
         {inMail, newerText, kUnchanged}},
        {"a mail carrying ours, damaged", backupMessage(damaged, friday), "Invalid Backup File",
         {inMail, damagedText, kUnchanged}},
        {"a mailbox whose every backup is damaged", mailbox({backupMessage(damaged, monday), backupMessage(damaged, friday)}),
         "Invalid Backup File",
         {newestInMail, damagedText, "None of the other backups in this file can be restored either.", kUnchanged}},
        {"a mail carrying no backup", mailbox({"From: a@example.org\r\nSubject: hosts\r\n\r\nhello\r\n"}),
         "Invalid Backup File", {"This message carries no Menolia backup."}},
    };
    // Two doors and eleven cases give 22 runs, each with its own launch.
    for (const Door& door : doors()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(door.what) + ": " + c.what);
            const fs::path file = scratch("offered.backup");
            ASSERT_TRUE(foundation::writeFileAtomically(file, c.bytes));
            door.open(file);
            EXPECT_EQ(alertTitle(), c.title);
            const std::string message = alertMessage();
            EXPECT_FALSE(message.empty());
            // Each part is looked for on its own, so neither their order nor the words between
            // them are fixed.
            for (const auto& part : c.says) EXPECT_NE(message.find(part), std::string::npos) << message;
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            driver.settle();
            // One OK must be enough: no second alert follows, and the home screen is there as
            // after any other start.
            EXPECT_EQ(ui::AlertBox::current(), nullptr);
            EXPECT_NE(home(), nullptr);
            expectUnchanged();
            closeApplication();
        }
    }
}

// A mail file opened on a nearly full device cannot be unpacked to be read: that is said as the
// same attachment saved alone says it, never as an invalid backup.
TEST_F(BackupRefusalsTest, AMailOpenedOnAFullDeviceSaysTheDeviceIsFull) {
    const foundation::Date monday(1551691800), friday(1552059000);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // All three files are sound, so the lack of space is the only reason left to refuse them.
    const std::vector<Case> cases{
        {"a saved backup mail", backupMessage(sound_, friday)},
        {"a mailbox of two backups", mailbox({backupMessage(sound_, monday), backupMessage(sound_, friday)})},
        {"the backup file itself", sound_},
    };
    for (const Door& door : doors()) {
        for (const Case& c : cases) {
            // The last amount is half of the backup, so a copy could be begun but not finished.
            for (std::uint64_t free : {std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{sound_.size() / 2}}) {
                SCOPED_TRACE(std::string(door.what) + ": " + c.what + ", free " + std::to_string(free));
                const fs::path file = scratch("offered.backup");
                ASSERT_TRUE(foundation::writeFileAtomically(file, c.bytes));
                {
                    // The offered file is written before the device counts as full, and the block
                    // ends that state before the alert is checked and the store read.
                    testsupport::FullDevice device(free);
                    door.open(file);
                }
                EXPECT_EQ(alertTitle(), "Device Full");
                EXPECT_EQ(alertMessage(), kDeviceFull);
                ASSERT_TRUE(driver.pressAlertButton("OK"));
                driver.settle();
                expectUnchanged();
                closeApplication();
            }
        }
    }
}

// ---- An intact older backup in the same file ---------------------------------------------------

// A mailbox whose newest backup is refused says why, and offers the newest intact one it also
// holds; taking the offer restores that one, declining it changes nothing.
TEST_F(BackupRefusalsTest, AMailboxWhoseNewestBackupIsDamagedOffersItsIntactOlderOne) {
    const foundation::Date monday(1551691800), wednesday(1551875400), friday(1552059000);
    const std::string damaged = soundDamaged();
    const std::string foreign = foreignDatabase();
    if (HasFatalFailure()) return;
    // `refused` is the date the message must give for the newest backup, `offered` the date of the
    // one it proposes instead.
    struct Case {
        const char* what;
        std::string bytes;
        foundation::Date refused, offered;
    };
    // The first two cases hold the same mails in opposite order, so the dates and not the position
    // must decide. In the third, Friday's is damaged and Wednesday's is foreign, so the offer
    // falls to Monday's, while the reason given is still that of Friday's.
    const std::vector<Case> cases{
        {"the damaged one last", mailbox({backupMessage(sound_, monday), backupMessage(damaged, friday)}), friday, monday},
        {"the damaged one first", mailbox({backupMessage(damaged, friday), backupMessage(sound_, monday)}), friday, monday},
        {"two refused before the intact one",
         mailbox({backupMessage(sound_, monday), backupMessage(foreign, wednesday), backupMessage(damaged, friday)}), friday,
         monday},
    };
    for (const Door& door : doors()) {
        for (const Case& c : cases) {
            // Both answers are tried from the same starting store, which is put back at the end of
            // each pass.
            for (const char* answer : {"Cancel", "Restore"}) {
                SCOPED_TRACE(std::string(door.what) + ": " + c.what + ", " + answer);
                const fs::path file = scratch("Backups.mbox");
                ASSERT_TRUE(foundation::writeFileAtomically(file, c.bytes));
                door.open(file);
                EXPECT_EQ(alertTitle(), "Invalid Backup File");
                const std::string message = alertMessage();
                EXPECT_NE(message.find("The newest backup in this file, made on " + shown(c.refused) + ", cannot be restored."),
                          std::string::npos)
                    << message;
                EXPECT_NE(message.find("This backup is damaged"), std::string::npos) << message;
                EXPECT_NE(message.find("an intact backup made on " + shown(c.offered)), std::string::npos) << message;
                // Unlike the refusals above, which close with OK, this alert itself carries the
                // choice between the two answers.
                ASSERT_TRUE(driver.pressAlertButton(answer));
                driver.settle();
                if (std::string(answer) == "Cancel") {
                    EXPECT_EQ(ui::AlertBox::current(), nullptr);
                    expectUnchanged();
                } else {
                    EXPECT_EQ(alertTitle(), "Restore Successful");
                    ASSERT_TRUE(driver.pressAlertButton("OK"));
                    // These are the days of `sound_`; 30 March is gone, so the restore replaces
                    // the store and does not add to it.
                    EXPECT_EQ(periodDays(), (std::vector<long long>{20180220, 20180320}));
                    EXPECT_TRUE(*foundation::readFile(liveFile()) != before_);
                    // What comes back is written over by the store of the earlier run for the next case.
                }
                EXPECT_NE(home(), nullptr);
                closeApplication();
                // Written only after closeApplication, so that no open store is using the file
                // while it is replaced.
                ASSERT_TRUE(foundation::writeFileAtomically(liveFile(), before_));
            }
        }
    }
}

} // namespace
} // namespace shelltest
