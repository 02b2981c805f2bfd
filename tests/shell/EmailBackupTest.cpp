/*
 * Drives a launched application through the life of a backup: composing the mail, sending or
 * keeping it, restoring from a file, a saved message or a mailbox, and importing a database left
 * on a pasteboard. The tests judge the outcome from outside, by the alert on show, the stored
 * defaults, the message files on disk and the period rows of the live database. Restore tests
 * first take a copy of the live file and then change the live rows, so that old and new data can
 * be told apart. Files reach the application as a URL delivered after it went to the background,
 * and a database handle is closed before its file is offered. Where a test loops over cases, it
 * dismisses the last alert and sets data, folders or defaults back, since the cases share one
 * running application.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "platform/encoding/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/mail/MessageWriter.h"
#include "platform/pasteboard/Pasteboard.h"
#include "online/EmailBackup.h"
#include "shell/HandOverImport.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/FullDevice.h"
#include "tests/support/MailEncodings.h"
#include "tests/support/ReadMail.h"
#include "tests/support/RecordingMailClient.h"

namespace shelltest {
namespace {

using ui::Application;

// Gathers what the command writes to standard output, reading until fread returns 0. The exit
// status is dropped and standard error is not collected, so a command that fails or cannot be
// started shows up as an empty or short string, which the callers catch by comparing the whole
// text with its closing newline.
std::string shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// The helpers give the restore tests two sets of rows that cannot be mistaken for each other: 20
// February and 20 March 2018 in the backup, 30 March alone in the live store. Which set
// periodDays() returns afterwards tells whether a restore took place.
class EmailBackupTest : public ShellTest {
protected:
    // A running application with two period starts.
    void launchWithData() {
        // The rows are added after the launch, to the store the running application uses, and the
        // interface is left to settle, so that a test begins with nothing still in motion.
        launch();
        addPeriodStarts({testsupport::LocalDate(2018, 2, 20), testsupport::LocalDate(2018, 3, 20)});
        driver.settle();
    }
    // A copy of the live database as a backup file, then the live data changed.
    fs::path makeBackupThenChangeData() {
        // The copy must come before removeAll, or the backup would hold the changed rows. The
        // returned file has the two starts of launchWithData, the live store just 30 March. An
        // existing file of the same name is overwritten.
        const fs::path file = foundation::Folders::temporary() / "from-mail.backup";
        fs::copy_file(liveFile(), file, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(Period::removeAll());
        addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
        return file;
    }
    // Only a file that reads as a backup is asked about; any other is refused before the question.
    void openFromMail(const fs::path& file) {
        // The file arrives as it would from another program: this one is in the background when
        // the URL is delivered. On a refusal the helper returns with the alert still up, for the
        // caller to read. An ASSERT that fails here leaves this helper but not the test that
        // called it, so callers check the final alert themselves.
        Application::shared().enterBackground();
        Application::shared().deliverURL(web::fileURLForPath(file));
        if (alertTitle() == "Invalid Backup File") return;
        ASSERT_EQ(alertTitle(), "Restore From Email");
        ASSERT_TRUE(driver.pressAlertButton("Restore"));
    }
    // Turns the starts into yyyymmdd texts, in the order the store lists them, so a test can
    // compare the whole list at once: 20 February 2018 becomes "20180220".
    std::vector<std::string> periodDays() {
        std::vector<std::string> out;
        for (const auto& p : Period::allPeriodStartDates()) out.push_back(std::to_string(p.yyyymmdd()));
        return out;
    }
    // Answers "ok" for a database SQLite finds in order, since that is the one row integrity_check
    // gives then. A file that does not open and a query without a row have texts of their own, so
    // a failed comparison shows which of these happened. Opening read-only keeps the check from
    // changing the file.
    static std::string integrity(const fs::path& file) {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
        if (!db) return "no database";
        ResultSet rs = db->executeQuery("PRAGMA integrity_check");
        return rs.next() ? rs.stringForColumnIndex(0) : "no answer";
    }
    // The way back from the other application: this one is in the background and is then opened
    // through the hand-over scheme. The pasteboard has to be filled before this call, as the
    // import is tried on the return.
    void returnThroughHandOver() {
        Application::shared().enterBackground();
        Application::shared().deliverURL("tovanimenolia://");
    }
    // Looks the pasteboard up without making one, so the result is null once it has been removed.
    // Tests that fill it pass true instead, which makes it where there is none.
    static std::shared_ptr<pasteboard::Pasteboard> board() {
        return pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, false);
    }
};

// ---- E-mail backup -----------------------------------------------------------------------------

TEST_F(EmailBackupTest, ABackupMailCarriesTheDatabaseFileAndIsRecordedWhenSent) {
    // The clock is set before the launch because the date ends up in the subject and in the
    // attachment's file name, both compared to the letter below as 03-03-2019.
    foundation::Clock::useVirtual(testsupport::LocalDate(2019, 3, 3, 10, 30));
    defaults().setString(backupEmailKey, "me@example.org");
    launchWithData();
    // Changed after the launch, so the "5" read from the database further down can only have been
    // put there by the backup itself. It has to be written before the file is copied, or the
    // attachment would carry the old value.
    defaults().setInteger(PeriodDaysKey, 5);
    app().backupDBFromViewController(home());
    driver.settle();
    // The settings travel in the file.
    EXPECT_EQ(DBInfo::infoForKey(PeriodDaysKey)->value(), "5");
    // The picker is the composer's navigation controller and is held by the application as long as
    // the composer is up. The next check finds the same object through the visible screen, and
    // after Send it is null again.
    ASSERT_TRUE(app().backupPicker());
    EXPECT_EQ(driver.visibleViewController()->navigationController(), app().backupPicker());
    EXPECT_EQ(Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(app().backupPicker()->title(), "Menolia Backup");

    // This test installs no mail client, so writing the message into the outbox counts as sending
    // it: the title is "Backup Successful" and the date is recorded at once. With a client
    // installed the outcome depends on its answer, as the desktop test below shows.
    ASSERT_TRUE(driver.tap("Send"));
    EXPECT_EQ(app().backupPicker(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_EQ(alertTitle(), "Backup Successful");
    EXPECT_EQ(alertMessage(), "Please keep that email. You may need it later to restore your data.");
    ASSERT_TRUE(defaults().dateForKey(lastBackupDateKey));
    EXPECT_NEAR(defaults().dateForKey(lastBackupDateKey)->timeIntervalSince1970(),
                foundation::Clock::now().timeIntervalSince1970(), 2);

    // The message is read back from the file in the outbox and not from the composer, so the
    // checks cover what was really written, encoding included.
    auto sent = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    ASSERT_EQ(sent.size(), 1u);
    auto message = testsupport::readMail(sent[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->subject, "Menolia Backup (03-03-2019)");
    EXPECT_EQ(message->to, (std::vector<std::string>{"me@example.org"}));
    EXPECT_EQ(message->body, MNEmailBackup::body());
    // A plain text body is expected. The two searches after this pin its opening, by asking rfind
    // for a match at position 0, and the way from one set of restore steps to the other.
    EXPECT_FALSE(message->bodyIsHTML);
    EXPECT_EQ(message->body.rfind("Attached is your Menolia backup file. It is only readable within the Menolia app.\n\nIf", 0),
              0u);
    EXPECT_NE(message->body.find("\nor\n1. download this file to your desktop\n2. go to Menolia/"), std::string::npos);
    ASSERT_EQ(message->attachments.size(), 1u);
    const auto& attachment = message->attachments[0];
    EXPECT_EQ(attachment.fileName, "menolia_03-03-2019.backup");
    // The backup type the program installs, which the desktop opens with it.
    EXPECT_EQ(attachment.mimeType, "application/x-menolia-backup");
    // The store's database as SQLite copies it: the file's pages, only the header's counters
    // (the change counter, the schema cookie, the version they are valid for) written anew.
    auto withoutCounters = [](std::string bytes) {
        // Blanks four bytes at each offset of the SQLite header. The size test matters because
        // std::string::replace throws when the position lies beyond the end, which an empty or cut
        // attachment would cause. The bytes are taken by value, so the caller's data stays as it
        // was.
        for (std::size_t at : {24u, 40u, 92u})
            if (bytes.size() >= at + 4) bytes.replace(at, 4, 4, '\0');
        return bytes;
    };
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure does not print two
    // whole databases.
    EXPECT_TRUE(withoutCounters(attachment.data) == withoutCounters(*foundation::readFile(liveFile())));

    // The attachment is saved as a file so that the sqlite3 command can open it. That makes the
    // count independent of the program's own database code.
    const fs::path saved = foundation::Folders::temporary() / attachment.fileName;
    ASSERT_TRUE(foundation::writeFileAtomically(saved, attachment.data));
    for (const char* table : {"periods", "ptnotes2", "symptoms", "moods", "db_info"}) {
        // The path stands in single quotes so the shell takes it as one word. The command ends its
        // answer with a newline, which is why one is added to the expected number.
        std::string counted = shell("sqlite3 '" + saved.string() + "' 'SELECT count(*) FROM " + table + "'");
        EXPECT_EQ(counted, std::to_string(count(liveFile(), table)) + "\n") << table;
    }
    // The loop only proves that both files agree, which two empty tables would do as well. This
    // pins the number itself: the two starts of launchWithData.
    EXPECT_EQ(shell("sqlite3 '" + saved.string() + "' 'SELECT count(*) FROM periods'"), "2\n");
}

// Follows the ways out of the composer that do not send, then a Send that cannot be written. A
// step starting with "!" names a button of an alert; any other names a button of the composer.
// With no mail client installed a saved draft counts as a backup and is recorded, while a deleted
// one is not.
TEST_F(EmailBackupTest, BackupResultsAndTheirAlerts) {
    launchWithData();
    struct Case {
        const char* name;
        std::vector<std::string> steps; // buttons and alert buttons, in order
        const char* title;
        bool recorded;
    };
    const std::vector<Case> cases{
        {"deleted", {"Cancel", "!Delete Draft"}, "Backup Cancelled", false},
        {"draft", {"Cancel", "!Save Draft"}, "Backup Successful", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the date recorded by one case would still be there in the next, and a case
        // that records nothing could not be told from one that does.
        defaults().removeObjectForKey(lastBackupDateKey);
        app().backupDBFromViewController(home());
        driver.settle();
        for (const auto& step : c.steps) {
            if (step[0] == '!') ASSERT_TRUE(driver.pressAlertButton(step.substr(1)));
            else ASSERT_TRUE(driver.tap(step));
        }
        EXPECT_EQ(alertTitle(), c.title);
        EXPECT_EQ(defaults().dateForKey(lastBackupDateKey).has_value(), c.recorded);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
    // Two cases ran but one message is expected: "deleted" leaves no file and "draft" leaves one.
    EXPECT_EQ(mail::ComposeViewController::messagesIn(mail::ComposeViewController::draftsFolder()).size(), 1u);

    // A mail that cannot be written fails with the reason and records nothing.
    defaults().removeObjectForKey(lastBackupDateKey);
    // An ordinary file now stands where the outbox folder belongs, so no message can be written
    // into it. This works because nothing has been sent in this test so far: had the folder
    // existed, the stream could not have opened its path and the next Send would have succeeded.
    std::ofstream(mail::ComposeViewController::outboxFolder()) << "not a folder";
    app().backupDBFromViewController(home());
    driver.settle();
    ASSERT_TRUE(driver.tap("Send"));
    EXPECT_EQ(alertTitle(), "Backup Problem");
    EXPECT_NE(alertMessage().find("could not be saved"), std::string::npos) << alertMessage();
    EXPECT_FALSE(defaults().hasStoredValue(lastBackupDateKey));
}

// The settings go into the database before the ability to send mail is looked at, so they are
// stored even though no composer appears. The user is shown nothing in this case: no picker, no
// alert, the main screen still in front.
TEST_F(EmailBackupTest, WithoutAMailAccountOnlyTheSettingsAreWritten) {
    launchWithData();
    mail::ComposeViewController::setCanSendMail(false);
    defaults().setInteger(PeriodDaysKey, 6);
    app().backupDBFromViewController(home());
    driver.settle();
    EXPECT_EQ(DBInfo::infoForKey(PeriodDaysKey)->value(), "6");
    EXPECT_EQ(app().backupPicker(), nullptr);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
}

// The delegate has to tell its own backup composer from any other. These composers are made by the
// test, so the titles begin with "Email" and not "Backup", and the backup date stays unset even
// for a mail that was sent.
TEST_F(EmailBackupTest, OtherMailsGetTheirOwnAlertsAndLeaveTheBackupDateAlone) {
    launchWithData();
    struct Case {
        mail::ComposeResult result;
        const char* title;
        const char* message;
    };
    const std::vector<Case> cases{
        {mail::ComposeResult::Sent, "Email Successful", ""},
        {mail::ComposeResult::Saved, "Email Successful", ""},
        {mail::ComposeResult::Cancelled, "Email Cancelled", ""},
        {mail::ComposeResult::Failed, "Email Failed", "no network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto composer = std::make_shared<mail::ComposeViewController>();
        composer->setMailComposeDelegate(&app());
        home()->presentViewController(composer, false);
        std::optional<foundation::Error> error;
        // The error goes with the failed result alone. Its description becomes the alert's
        // message, whereas the other three results come without an error and show an empty one.
        if (c.result == mail::ComposeResult::Failed)
            error = foundation::Error::withDescription(mail::MailComposeErrorDomain, 1, "no network");
        // The delegate is called directly, so each result can be tried without making the composer
        // produce it. The delegate also takes the composer down, which the check of
        // presentedViewController below relies on.
        app().mailComposeControllerDidFinish(*composer, c.result, error);
        driver.settle();
        EXPECT_EQ(alertTitle(), c.title);
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_FALSE(defaults().hasStoredValue(lastBackupDateKey));
        EXPECT_EQ(home()->presentedViewController(), nullptr);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

// ---- On the desktop: the mail program sends --------------------------------------------------

TEST_F(EmailBackupTest, OnTheDesktopAMailIsSentOnlyWhenTheMailProgramTakesIt) {
    // With a mail client installed, writing the message and having it taken are two separate
    // things. The date is recorded for a backup the client took, and not for one it refused, for a
    // draft, or for another mail. What was not taken is spoken of as a saved file, with its path.
    launchWithData();
    testsupport::RecordingMailClient::Installed client;
    struct Case {
        const char* name;
        bool backup;
        std::vector<std::string> steps; // buttons and alert buttons of the composer
        bool takes;
        const char* title;
        bool handed;
        const char* folder; // where the message was written
        bool stamped;       // "Last Backup" counts from now: a mail program has the backup
    };
    // In "backup draft" the client would take a message but is never given one, so handed is false
    // and the draft follows the same path as a refusal: the alert names the file and offers its
    // folder. The same answer from the client in "backup taken" leads to a recorded backup.
    const std::vector<Case> cases{
        {"backup taken", true, {"Send"}, true, "Backup Ready to Send", true, "outbox", true},
        {"backup refused", true, {"Send"}, false, "Backup Saved", true, "outbox", false},
        {"backup draft", true, {"Cancel", "!Save Draft"}, true, "Backup Saved", false, "drafts", false},
        {"other mail taken", false, {"Send"}, true, "Email Ready to Send", true, "outbox", false},
        {"other mail refused", false, {"Send"}, false, "Email Saved", true, "outbox", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->takes = c.takes;
        // The recording client lives through the whole loop, so its lists are emptied for each
        // case. Otherwise handed[0] would still be the message of the first case.
        client->handed.clear();
        client->shown.clear();
        defaults().removeObjectForKey(lastBackupDateKey);
        if (c.backup) {
            ASSERT_TRUE(app().backupDBFromViewController(home()));
        } else {
            // A composer with no attachment, presented without going through the backup. The
            // subject gives the comparison with the file on disk something to find.
            auto composer = std::make_shared<mail::ComposeViewController>();
            composer->setMailComposeDelegate(&app());
            composer->setSubject("Menolia Notes");
            home()->presentViewController(composer, false);
        }
        driver.settle();
        for (const auto& step : c.steps) {
            if (step[0] == '!') ASSERT_TRUE(driver.pressAlertButton(step.substr(1)));
            else ASSERT_TRUE(driver.tap(step));
        }
        driver.settle();
        EXPECT_EQ(alertTitle(), c.title);
        // Never "sent" nor "please keep that email" for a message that is only a file.
        EXPECT_EQ(alertMessage().find("sent."), std::string::npos) << alertMessage();
        EXPECT_EQ(defaults().hasStoredValue(lastBackupDateKey), c.stamped);
        const fs::path folder = foundation::Folders::data() / c.folder;
        // The outbox is not emptied between the cases, so it grows: after "backup refused" it
        // holds two messages. The last one in the list is taken for the one just written, which
        // depends on the names sorting in the order of writing.
        const auto written = mail::ComposeViewController::messagesIn(folder);
        ASSERT_FALSE(written.empty());
        // An ASSERT and not an EXPECT, because the next block reads handed[0] and would go past
        // the end of an empty list.
        ASSERT_EQ(client->handed.size(), c.handed ? 1u : 0u);
        if (c.handed) {
            const auto& [message, file] = client->handed[0];
            EXPECT_EQ(message.subject, testsupport::readMail(written.back())->subject);
            EXPECT_EQ(message.attachments.size(), c.backup ? 1u : 0u);
            // The mail program gets the message file, attachments inside.
            EXPECT_EQ(file, written.back());
        }
        // A message that was taken is done with after OK. A refused one and a draft go on to the
        // checks of the file's path and of the folder button.
        if (c.takes && c.handed) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            continue;
        }
        // What was not taken is a file: the alert names it and shows its folder on request.
        EXPECT_NE(alertMessage().find(written.back().string()), std::string::npos) << alertMessage();
        EXPECT_NE(alertMessage().find("not sent"), std::string::npos) << alertMessage();
        ASSERT_TRUE(driver.pressAlertButton("Open Folder"));
        // Shows that the folder is opened through the mail client, once, and that it is the folder
        // this case wrote to: drafts for the draft, outbox for the refusals.
        EXPECT_EQ(client->shown, std::vector<fs::path>{folder});
    }
}

// A backup on a full device says so, as the restore does, whichever write found it full: never that
// the records could not be read, nor a saving error without its cause. Nothing is recorded as
// backed up and no message is left half written.
TEST_F(EmailBackupTest, ABackupOnAFullDeviceSaysTheDeviceIsFull) {
    // Measures first how much a backup writes before its message, then repeats it with less room.
    // The sizes are not fixed numbers, so the test keeps aiming at the same two moments when the
    // database grows.
    launchWithData();
    // What the backup writes before the message: the settings into the records, then the copy of
    // the records it attaches.
    std::uint64_t beforeMessage = 0;
    {
        // Made without a limit, this one just counts the bytes written. The count is read once the
        // composer is up and before anything is sent, and the draft is then deleted so that the
        // measuring leaves no message behind.
        testsupport::FullDevice measured;
        ASSERT_TRUE(app().backupDBFromViewController(home()));
        driver.settle();
        beforeMessage = measured.written();
        ASSERT_TRUE(driver.tap("Cancel"));
        ASSERT_TRUE(driver.pressAlertButton("Delete Draft"));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
    const std::uint64_t records = fs::file_size(liveFile());
    // The count must exceed the size of the records, since the settings were written as well as
    // the copy. It also keeps the unsigned subtraction below from wrapping around.
    ASSERT_GT(beforeMessage, records);
    struct Case {
        const char* what;
        std::uint64_t freeBytes;
        bool composerShown; // the copy was made: the message is what found the device full
    };
    // With records of 100,000 bytes and 108,000 written before the message, the first case leaves
    // 58,000 free: the settings fit and the copy stops about half way. The second leaves 109,024:
    // the copy fits, and 1,024 bytes remain for a message that has to hold the whole database in
    // base64.
    const Case cases[] = {
        {"full while the records are copied", beforeMessage - records / 2, false},
        {"full while the message is written", beforeMessage + 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().removeObjectForKey(lastBackupDateKey);
        {
            testsupport::FullDevice device(c.freeBytes);
            // The return value tells whether a composer came up. A copy that did not fit ends the
            // backup here, with the alert already shown, while in the other case the failure comes
            // with Send.
            EXPECT_EQ(app().backupDBFromViewController(home()), c.composerShown);
            driver.settle();
            if (c.composerShown) {
                ASSERT_TRUE(driver.tap("Send"));
            }
        }
        EXPECT_EQ(alertTitle(), "Device Full");
        EXPECT_NE(alertMessage().find("not enough free space"), std::string::npos) << alertMessage();
        EXPECT_NE(alertMessage().find("backup"), std::string::npos) << alertMessage();
        EXPECT_FALSE(defaults().hasStoredValue(lastBackupDateKey));
        EXPECT_EQ(app().backupPicker(), nullptr);
        std::error_code ec;
        // The form taking an error code is used because the outbox need not exist when the copy
        // already failed. The iterator then equals the end and the loop does not run, where the
        // other form would throw. A file that is found is named in the failure.
        for (fs::directory_iterator it(mail::ComposeViewController::outboxFolder(), ec), end; !ec && it != end; it.increment(ec))
            ADD_FAILURE() << "left in the outbox: " << it->path();
        // Opening this folder clears an error left by the loop above. The temporary folder may
        // hold other files, so just the names that begin with "backup-" count: rfind with position
        // 0 gives 0 for those alone.
        for (fs::directory_iterator it(foundation::Folders::temporary(), ec), end; !ec && it != end; it.increment(ec))
            EXPECT_NE(it->path().filename().string().rfind("backup-", 0), 0u) << "left: " << it->path();
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }

    // Another cause is named beside the failure.
    fs::remove_all(mail::ComposeViewController::outboxFolder());
    // The path had to be cleared first, because a stream cannot open a folder for writing and the
    // outbox would have stayed usable.
    std::ofstream(mail::ComposeViewController::outboxFolder()) << "not a folder";
    ASSERT_TRUE(app().backupDBFromViewController(home()));
    driver.settle();
    ASSERT_TRUE(driver.tap("Send"));
    EXPECT_EQ(alertTitle(), "Backup Problem");
    // The whole text is pinned: the folder's name, then the system's own words for using a file as
    // a folder. With room on the device, the failure must not be put down to a full one.
    EXPECT_EQ(alertMessage(), "The message could not be saved in outbox: Not a directory.");
}

// What the e-mail backup writes, the restore reads: a database whose message would pass the one
// limit is refused before anything is written, with a word of why; any message written is read
// back whole.
TEST_F(EmailBackupTest, EveryBackupMessageWrittenIsReadBackAndALargerOneIsRefusedFirst) {
    // Looks for the exact limit at which a backup is still accepted. The size is judged from the
    // database before a message exists, so the test also checks that the estimate is high enough
    // for the message really written.
    launchWithData();
    const std::string database = *foundation::readFile(liveFile());
    ASSERT_TRUE(app().backupDBFromViewController(home()));
    driver.settle();
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    const auto first = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    ASSERT_EQ(first.size(), 1u);
    const std::uintmax_t size = testsupport::readMail(first[0])->attachments.at(0).data.size();
    // The limit that just lets this backup through: the attachment at its base64 size plus 65,536
    // bytes for what surrounds it. One byte less is refused, so the cases stand on both sides of
    // the edge.
    const std::uintmax_t fits = 64 * 1024 + mail::base64Size(size);
    struct Case {
        const char* what;
        std::uintmax_t limit;
        bool written;
    };
    const Case cases[] = {
        {"well within", fits * 2, true},
        {"just within", fits, true},
        {"a byte too large", fits - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that one message after a Send, or none after a refusal,
        // belongs to this case.
        fs::remove_all(mail::ComposeViewController::outboxFolder());
        MNEmailBackup::setLargestSavedMessageForTesting(c.limit);
        defaults().removeObjectForKey(lastBackupDateKey);
        // False means the backup was turned down before a composer was shown. The checks below
        // confirm that nothing was put into the outbox and no date recorded.
        EXPECT_EQ(app().backupDBFromViewController(home()), c.written);
        driver.settle();
        if (!c.written) {
            EXPECT_EQ(alertTitle(), "Backup Too Large");
            EXPECT_NE(alertMessage().find("too large"), std::string::npos) << alertMessage();
            EXPECT_EQ(app().backupPicker(), nullptr);
            EXPECT_FALSE(defaults().hasStoredValue(lastBackupDateKey));
            EXPECT_TRUE(mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder()).empty());
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            continue;
        }
        ASSERT_TRUE(driver.tap("Send"));
        EXPECT_EQ(alertTitle(), "Backup Successful");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        const auto sent = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
        ASSERT_EQ(sent.size(), 1u);
        // Holds the estimate to account: in the "just within" case the file may be as large as the
        // estimate but no larger, or a message that was accepted for writing could be refused when
        // read.
        EXPECT_LE(fs::file_size(sent[0]), c.limit);
        const fs::path out = foundation::Folders::temporary() / "read-back.sqlite";
        // The database is written to a descriptor the caller opens, so the test also closes it,
        // before the file is read again. O_TRUNC matters in the second pass, when the file of the
        // first is still there.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(MNEmailBackup::databaseInSavedMessage(sent[0], fd));
        ::close(fd);
        EXPECT_EQ(foundation::readFile(out)->size(), size);
    }
    // The limit was set through a static call and outlasts the loop, so the last case's value is
    // replaced before the test ends.
    MNEmailBackup::setLargestSavedMessageForTesting(0);
}

// The mail program gets the message Send has just written, never another one the outbox holds,
// whatever the zone and the clock said when each was written; names sort as the messages were
// written in real time.
TEST_F(EmailBackupTest, TheHandOverNamesTheMessageJustWritten) {
    // Sends two backups under different zones and clocks and follows them by their addresses. A
    // name built from local time would sort 18:00 in Tokyo after 09:05 in London although it was
    // written first, and choosing the last name would then hand over the wrong message.
    launchWithData();
    testsupport::RecordingMailClient::Installed client;
    // timegm reads the fields as UTC whatever zone is in force, so the moments stay the same while
    // the test switches zones. Years count from 1900 and months from 0: utc(3, 3, 9, 0) sets 119
    // and 2, and means 18:00 in Tokyo.
    const auto utc = [](int month, int day, int hour, int minute) {
        std::tm tm{};
        tm.tm_year = 2019 - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        return foundation::Date(static_cast<double>(timegm(&tm)));
    };
    struct Case {
        const char* what;
        const char* firstZone;
        foundation::Date first;
        const char* secondZone;
        foundation::Date second;
        bool takes;
        bool laterInRealTime;
    };
    const Case cases[] = {
        // 18:00 in Tokyo, then 09:05 in London.
        {"Tokyo, then London five minutes later", "Asia/Tokyo", utc(3, 3, 9, 0), "Europe/London", utc(3, 3, 9, 5), true,
         true},
        {"the same, kept as a file", "Asia/Tokyo", utc(3, 3, 9, 0), "Europe/London", utc(3, 3, 9, 5), false, true},
        // 01:10 summer time, then 01:05 winter time of the hour the autumn change repeats.
        {"the repeated hour", "Europe/London", utc(10, 27, 0, 10), "Europe/London", utc(10, 27, 1, 5), true, true},
        {"the clock set back an hour", "UTC", utc(3, 3, 10, 0), "UTC", utc(3, 3, 9, 0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mail::ComposeViewController::outboxFolder());
        client->handed.clear();
        client->takes = c.takes;
        // The zone holds just until the lambda returns, so writing and handing over both happen in
        // it. The address marks the message, as the two could otherwise look alike. An ASSERT
        // failing in here ends the lambda alone; the count of handed messages after the calls
        // catches that.
        const auto sendBackup = [&](const char* zone, foundation::Date when, const std::string& to) {
            testsupport::ScopedTimeZone inZone(zone);
            foundation::Clock::useVirtual(when);
            defaults().setString(backupEmailKey, to);
            ASSERT_TRUE(app().backupDBFromViewController(home()));
            driver.settle();
            ASSERT_TRUE(driver.tap("Send"));
            driver.settle();
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        };
        sendBackup(c.firstZone, c.first, "first@example.org");
        sendBackup(c.secondZone, c.second, "second@example.org");
        ASSERT_EQ(client->handed.size(), 2u);
        const auto written = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
        ASSERT_EQ(written.size(), 2u);
        // Each handed file is opened and its recipient read, which ties the path given to the mail
        // program to the backup sent at that moment and not to the other one in the outbox.
        for (const auto& [to, handed] : {std::pair{"first@example.org", client->handed[0]},
                                          std::pair{"second@example.org", client->handed[1]}}) {
            const auto message = testsupport::readMail(handed.second);
            ASSERT_TRUE(message);
            EXPECT_EQ(message->to, std::vector<std::string>{to}) << handed.second;
        }
        const std::vector<fs::path> inWritingOrder{client->handed[0].second, client->handed[1].second};
        // With the clock set back an hour, the second message carries the earlier time and its
        // place in the list is left open. That case still had to pass the check of the addresses
        // above.
        if (c.laterInRealTime) {
            EXPECT_EQ(written, inWritingOrder);
        }
    }
}

// ---- Restore from an opened backup file ---------------------------------------------------------

TEST_F(EmailBackupTest, ANonDatabaseIsRefusedAndNothingChanges) {
    // A file that is no database must leave no trace: the live file is compared byte for byte, and
    // the flags a completed restore changes are looked at as well.
    launchWithData();
    const fs::path junk = foundation::Folders::temporary() / "junk.backup";
    ASSERT_TRUE(foundation::writeFileAtomically(junk, std::string(4096, 'x')));
    const auto before = *foundation::readFile(liveFile());
    // A successful restore switches this off and stores migratedToDBKey1, as later tests show.
    // Setting it beforehand makes it visible if a refused file got as far as those steps.
    defaults().setBool(SyncOptionKey, true);
    openFromMail(junk);
    EXPECT_EQ(alertTitle(), "Invalid Backup File");
    EXPECT_EQ(alertMessage(), "This file is not a Menolia backup. A backup is the file menolia_<date>.backup attached "
                              "to a Menolia backup email, or that email saved whole. Your data has not been changed.");
    EXPECT_EQ(*foundation::readFile(liveFile()), before);
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    EXPECT_FALSE(defaults().hasStoredValue(migratedToDBKey1));
    EXPECT_FALSE(app().restoreFromEmailURL());
}

// A backup file is put in place only when it is a sound database holding nothing but what this
// program makes: anything else is refused at the door the user opened it by, and the store is
// left exactly as it was and still takes saves (a trigger would otherwise delete them).
TEST_F(EmailBackupTest, OnlyASoundDatabaseOfOurOwnMakingIsRestored) {
    // Offers damaged or altered copies of a good backup, one at a time, and checks after each that
    // the store is the same to the byte and still saves. The good copy is taken before the live
    // rows are changed, so a wrongly accepted file would show as the two older starts.
    launchWithData();
    const fs::path sound = foundation::Folders::temporary() / "sound.backup";
    fs::copy_file(liveFile(), sound);
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    // Builds a step that alters a file. The inner lambda keeps its own copy of the statements,
    // because it runs long after the outer call has returned. Its database handle closes when it
    // ends, before the file is offered to the application.
    auto sql = [](std::vector<std::string> statements) {
        return [statements](const fs::path& file) {
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadWrite);
            ASSERT_TRUE(db);
            for (const auto& statement : statements) ASSERT_TRUE(db->executeUpdate(statement)) << statement;
        };
    };
    // The first byte of a table's root page says what kind of page it is.
    auto damagePageOf = [](const char* table) {
        // Finds where a table starts and overwrites its first bytes. SQLite numbers pages from 1,
        // so page 5 at 4,096 bytes a page starts at 16,384. The database is closed by the inner
        // scope before the file is changed behind its back.
        return [table](const fs::path& file) {
            long long page = 0, pageSize = 0;
            {
                DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
                ASSERT_TRUE(db);
                ResultSet rs = db->executeQuery("SELECT rootpage FROM sqlite_master WHERE name = ?", {table});
                ASSERT_TRUE(rs.next());
                page = rs.longForColumnIndex(0);
                ResultSet size = db->executeQuery("PRAGMA page_size");
                ASSERT_TRUE(size.next());
                pageSize = size.longForColumnIndex(0);
            }
            // Opened for reading as well as writing, because writing alone would empty the file.
            // The four FF bytes put a value in the page's type byte that is no SQLite page type.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp((page - 1) * pageSize);
            f.write("\xFF\xFF\xFF\xFF", 4);
        };
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool handOver = false;
    };
    // The rows that change just the schema or the version leave files SQLite itself has no quarrel
    // with, so they have to be caught by comparing with what the program makes. The damaged page,
    // the text of x's and the halved file fail as databases.
    const std::vector<Case> cases{
        {"a trigger that empties the notes",
         sql({"CREATE TRIGGER wipe AFTER INSERT ON ptnotes2 BEGIN DELETE FROM ptnotes2; END"})},
        {"the same, handed over", sql({"CREATE TRIGGER wipe AFTER INSERT ON ptnotes2 BEGIN DELETE FROM ptnotes2; END"}),
         true},
        {"a view", sql({"CREATE VIEW recent AS SELECT * FROM periods"})},
        {"an extra table", sql({"CREATE TABLE extra (x)"})},
        {"a virtual table", sql({"CREATE VIRTUAL TABLE found USING fts5(x)"})},
        {"an index we never make", sql({"CREATE UNIQUE INDEX one_note_a_day ON ptnotes2 (yyyymmdd)"})},
        {"the table of asked cycles in another shape", sql({"CREATE TABLE ovulations_asked (cycle INTEGER PRIMARY KEY, note)"})},
        {"one of our tables in another shape",
         sql({"DROP TABLE moods", "CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT UNIQUE ON CONFLICT REPLACE, "
                                  "'image_name' TEXT, 'hidden' INTEGER, 'custom' INTEGER)"})},
        {"damaged pages", damagePageOf("notifications")},
        {"a newer version", sql({"UPDATE db_info SET value = '12' WHERE key = 'version'"})},
        {"not a database", [](const fs::path& file) { ASSERT_TRUE(foundation::writeFileAtomically(file, std::string(8192, 'x'))); }},
        {"truncated", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = foundation::Folders::temporary() / "offered.backup";
        // Starts again from the good copy, so the changes of one case do not add up with those of
        // the next.
        fs::copy_file(sound, file, fs::copy_options::overwrite_existing);
        c.make(file);
        // An ASSERT inside the maker ends the maker and not the test. Without this check an
        // unaltered, sound file would be offered and accepted, and the failure would point at the
        // wrong place.
        if (HasFatalFailure()) return;
        const auto before = *foundation::readFile(liveFile());
        defaults().setBool(SyncOptionKey, true);
        if (c.handOver) {
            // The same altered database can come in by the pasteboard, which has its own alert.
            // The file checks that follow are shared, so both ways in are held to the same rule.
            pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)
                ->setData(*foundation::readFile(file), MNHandOverImport::PasteboardType);
            returnThroughHandOver();
            EXPECT_EQ(alertTitle(), "Import Failed");
        } else {
            openFromMail(file);
            EXPECT_EQ(alertTitle(), "Invalid Backup File");
        }
        EXPECT_TRUE(*foundation::readFile(liveFile()) == before) << "the store's file changed";
        EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
        EXPECT_EQ(integrity(liveFile()), "ok");
        EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
        EXPECT_FALSE(defaults().hasStoredValue(migratedToDBKey1));
        // These names are the live file's path with an ending added, the working files of a
        // replacement. None may stay beside the store after a refusal.
        for (const char* left : {".restoring", ".kept", ".handover"})
            EXPECT_FALSE(fs::exists(fs::path(liveFile().string() + left))) << left;
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        // The store takes a note, and keeps it.
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(testsupport::LocalDate(2018, 4, 2));
        // If the trigger had come in with the file, it would empty the table right after this
        // insert and the count would be 0, not 1, even though the save itself reports success.
        note.setRemark(c.what);
        ASSERT_TRUE(note.save());
        EXPECT_EQ(count(liveFile(), "ptnotes2"), 1);
        // Takes the note away again so the next case also counts from none.
        ASSERT_TRUE(MNNote2::removeAll());
        // A failed import leaves its data on the pasteboard, so it is removed here to keep it from
        // the cases that follow.
        pasteboard::Pasteboard::remove(MNHandOverImport::PasteboardName);
    }

    // The sound file itself restores.
    openFromMail(sound);
    // The counter-check: the file the cases were made from is accepted unaltered, so they were
    // refused for what was changed in them.
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
}

// The table of TTC cycles asked for and not yet answered, which a store in TTC mode gets at its
// first save, is the program's own: a backup holding it, written by this version or by the one
// before in the same form, restores with its asks.
TEST_F(EmailBackupTest, ABackupHoldingTheAskedCyclesRestores) {
    // The extra table is allowed in exactly one form. The test above offers the same name with an
    // added column and is refused, while the form written here is accepted and its row comes
    // through the restore.
    launchWithData();
    const fs::path backup = foundation::Folders::temporary() / "asked.backup";
    fs::copy_file(liveFile(), backup);
    {
        DatabaseHandle db = Database::open(backup, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        // As the version before wrote it.
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE IF NOT EXISTS ovulations_asked (cycle INTEGER PRIMARY KEY)"));
        // The cycle is keyed by the day it starts, as yyyymmdd: 20180220 is the first start of
        // launchWithData. The live store has no such row, so finding it after the restore proves
        // that it came from the file.
        ASSERT_TRUE(db->executeUpdate("INSERT OR IGNORE INTO ovulations_asked (cycle) VALUES (?)", {20180220}));
    }
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    openFromMail(backup);
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    EXPECT_EQ(MNOvulation::askedCycles(), std::set<std::int64_t>{20180220});
}

// The message a backup stays in when no mail program takes it is what the user is told to keep:
// opened as a backup file is, it restores. Messages that are not such a backup are refused.
TEST_F(EmailBackupTest, ASavedBackupMessageRestoresAndNoOtherMessageDoes) {
    // A refused backup leaves a message in the outbox, and that file is opened later as a backup.
    // In between, messages of the same subject and body are tried, so that the attachment alone
    // decides whether they are accepted.
    launchWithData();
    testsupport::RecordingMailClient::Installed client;
    client->takes = false;
    ASSERT_TRUE(app().backupDBFromViewController(home()));
    driver.settle();
    ASSERT_TRUE(driver.tap("Send"));
    driver.settle();
    ASSERT_EQ(alertTitle(), "Backup Saved");
    const auto written = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    ASSERT_EQ(written.size(), 1u);
    const fs::path saved = written.back();
    EXPECT_NE(alertMessage().find(saved.string()), std::string::npos) << alertMessage();
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Read before the live rows are changed, so these bytes hold the two starts. The messages
    // built below carry this same database, altered just where the case says so.
    const std::string database = *foundation::readFile(liveFile());
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});

    // Messages of the same shape that carry no backup of ours.
    const fs::path withTrigger = foundation::Folders::temporary() / "trigger.sqlite";
    ASSERT_TRUE(foundation::writeFileAtomically(withTrigger, database));
    {
        DatabaseHandle db = Database::open(withTrigger, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(db->executeUpdate("CREATE TRIGGER wipe AFTER INSERT ON ptnotes2 BEGIN DELETE FROM ptnotes2; END"));
    }
    // Goes through the program's own writer, so the crafted messages have the same headers and
    // encoding as a real backup. The attachments are the one thing a case chooses.
    auto message = [&](std::vector<mail::Attachment> attachments) {
        mail::Message m;
        m.subject = "Menolia Backup (03-03-2019)";
        m.body = MNEmailBackup::body();
        m.attachments = std::move(attachments);
        return mail::renderMessage(m, foundation::Clock::now());
    };
    const mail::Attachment ours{database, MNEmailBackup::AttachmentMIMEType, "menolia_03-03-2019.backup"};
    std::string badBase64 = message({ours});
    // The text searched for is 37 characters long, so adding 39 puts the insertion two characters
    // into the encoded data. Neither "*" nor "!" belongs to the base64 alphabet, so the attachment
    // cannot be decoded while the message around it stays well formed.
    badBase64.insert(badBase64.find("Content-Transfer-Encoding: base64\r\n\r\n") + 39, "*!*");
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases{
        {"an attachment that is no base64", badBase64},
        {"no attachment", message({})},
        {"two attachments", message({ours, ours})},
        {"an attachment of another name", message({{database, MNEmailBackup::AttachmentMIMEType, "notes.txt"}})},
        {"an attachment of another type", message({{database, "text/plain", "menolia_03-03-2019.backup"}})},
        {"an attachment that is no database",
         message({{std::string(8192, 'x'), MNEmailBackup::AttachmentMIMEType, "menolia_03-03-2019.backup"}})},
        {"a database with a trigger",
         message({{*foundation::readFile(withTrigger), MNEmailBackup::AttachmentMIMEType, "menolia_03-03-2019.backup"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path crafted = foundation::Folders::temporary() / "crafted.eml";
        ASSERT_TRUE(foundation::writeFileAtomically(crafted, c.text));
        const auto before = *foundation::readFile(liveFile());
        openFromMail(crafted);
        EXPECT_EQ(alertTitle(), "Invalid Backup File");
        EXPECT_TRUE(*foundation::readFile(liveFile()) == before);
        EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
        // Whatever is unpacked from a message while it is judged must not stay beside the store:
        // the documents folder may hold nothing but .sqlite files.
        for (const auto& entry : fs::directory_iterator(documents()))
            EXPECT_EQ(entry.path().extension(), ".sqlite") << entry.path();
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }

    // One that an earlier version saved, its backup attached as plain bytes.
    const fs::path earlier = foundation::Folders::temporary() / "earlier.eml";
    // The general type is accepted along with the backup's file name. Compare the cases above,
    // where the right name with text/plain and the right type with another name are both refused.
    ASSERT_TRUE(foundation::writeFileAtomically(
        earlier, message({{database, "application/octet-stream", "menolia_03-03-2019.backup"}})));
    openFromMail(earlier);
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Puts 30 March back, since the store now holds the very rows the next restore brings and a
    // restore that did nothing would go unnoticed.
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});

    // The saved message, through the door the user opens files by.
    openFromMail(saved);
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    // The message is the copy the user was told to keep, so restoring reads it and leaves it where
    // it was.
    EXPECT_TRUE(fs::exists(saved));
    for (const auto& entry : fs::directory_iterator(documents()))
        EXPECT_EQ(entry.path().extension(), ".sqlite") << entry.path();
}

// A whole mail saved from a mail program, opened as a backup: one that carries the backup among
// its text, HTML and pictures restores it; one without a backup says so and tells what to save.
TEST_F(EmailBackupTest, ASavedMailRestoresItsBackupOrSaysToSaveTheAttachment) {
    launchWithData();
    const std::string database = *foundation::readFile(liveFile());
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    // The text and its HTML form sit in a multipart of their own inside the outer one, each with
    // its own boundary. A reader has to go down into the inner part, leave it at its closing line
    // and carry on with the outer parts to reach the backup.
    const std::string head = "From: me@example.org\r\nSubject: Fwd: Menolia Backup\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
                             "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                             "--alt\r\nContent-Type: text/plain\r\n\r\nHere it is.\r\n"
                             "--alt\r\nContent-Type: text/html\r\n\r\n<p>Here it is.</p>\r\n--alt--\r\n";
    // A second attachment in base64, placed before the backup. It shows that the backup is not
    // simply taken to be the first encoded part.
    const std::string picture = "--outer\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                "iVBORw0KGgo=\r\n";
    // The file name is given in the Content-Type line and there is no Content-Disposition, so the
    // name has to be found there. The data is broken into lines of 76 characters.
    const std::string backup = "--outer\r\nContent-Type: application/octet-stream; name=\"menolia_03-03-2019.backup\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" +
                               encoding::base64Encode(database, 76) + "\r\n";
    struct Case {
        const char* what;
        std::string text;
        const char* title;
        bool saysSave;
    };
    const Case cases[] = {
        {"text and HTML, a picture, no backup", head + picture + "--outer--\r\n", "Invalid Backup File", true},
        {"text and HTML, a picture, then the backup", head + picture + backup + "--outer--\r\n", "Restore Successful", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path mailFile = foundation::Folders::temporary() / "saved-mail.eml";
        ASSERT_TRUE(foundation::writeFileAtomically(mailFile, c.text));
        openFromMail(mailFile);
        EXPECT_EQ(alertTitle(), c.title);
        // Compares two truths: whether the hint to save the attachment is in the message, and
        // whether this case expects it. So the hint must be missing from the successful restore
        // too.
        EXPECT_EQ(alertMessage().find("Save the backup attachment") != std::string::npos, c.saysSave) << alertMessage();
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
    // Checked once, after the loop, which works because the mail with the backup is the last case
    // and leaves its rows in the store.
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
}

// A mailbox file a mail program saved holds backup messages of several days: the question before
// the restore says how many and which one comes back, the newest by its date, and that is the one
// restored, wherever it sits in the file.
TEST_F(EmailBackupTest, AMailboxOfBackupsRestoresTheNewestAndSaysSoFirst) {
    // Three states are told apart by their rows: the older backup has two starts, the newer one
    // adds 17 April, and the live store has 30 March alone. Both orders in the file are tried, so
    // that neither the first nor the last place can pass for the newest.
    launchWithData();
    const std::string older = *foundation::readFile(liveFile());
    addPeriodStarts({testsupport::LocalDate(2018, 4, 17)});
    const std::string newer = *foundation::readFile(liveFile());
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    // Seconds since 1970: 4 March 2019 at 09:30 and 8 March at 15:30, both UTC.
    const foundation::Date monday(1551691800), friday(1552059000);
    // The same date goes into the subject, the attachment's name and the message header, so they
    // agree within a message and differ between the two.
    const auto backupMessage = [](const std::string& database, foundation::Date date) {
        mail::Message m;
        m.subject = MNEmailBackup::subject(date);
        m.body = MNEmailBackup::body();
        m.attachments = {{database, MNEmailBackup::AttachmentMIMEType, MNEmailBackup::attachmentFileName(date)}};
        return mail::renderMessage(m, date);
    };
    // Joins messages in mailbox form, each behind a "From " line. That line carries the same date
    // for both, so the newest has to be found from the messages themselves and not from the
    // separators.
    const auto mailbox = [](const std::vector<std::string>& messages) {
        std::string out;
        for (const auto& m : messages) out += "From - Fri Mar 08 10:30:00 2019\r\n" + m + "\r\n";
        return out;
    };
    const foundation::DateFormatter shown(foundation::DateFormatter::Style::Medium, foundation::DateFormatter::Style::Short);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"the older first", mailbox({backupMessage(older, monday), backupMessage(newer, friday)})},
        {"the newer first", mailbox({backupMessage(newer, friday), backupMessage(older, monday)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = foundation::Folders::temporary() / "Backups.mbox";
        ASSERT_TRUE(foundation::writeFileAtomically(file, c.text));
        // Done step by step instead of through openFromMail, because that helper presses Restore
        // at once and the wording of the question has to be read before.
        Application::shared().enterBackground();
        Application::shared().deliverURL(web::fileURLForPath(file));
        ASSERT_EQ(alertTitle(), "Restore From Email");
        EXPECT_NE(alertMessage().find("This will overwrite any data you have entered into this app."), std::string::npos);
        EXPECT_NE(alertMessage().find("2 backups"), std::string::npos) << alertMessage();
        // The date is looked for in the style the alert uses, medium date and short time. The
        // following check makes sure that the older date is not named, so the user is told of one
        // backup alone.
        EXPECT_NE(alertMessage().find(shown.stringFromDate(friday)), std::string::npos) << alertMessage();
        EXPECT_EQ(alertMessage().find(shown.stringFromDate(monday)), std::string::npos) << alertMessage();
        ASSERT_TRUE(driver.pressAlertButton("Restore"));
        EXPECT_EQ(alertTitle(), "Restore Successful");
        EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320", "20180417"}));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        // The restore brought the same three rows the next case expects, so the live data is
        // changed back before it runs.
        ASSERT_TRUE(Period::removeAll());
        addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    }
}

// A saved mail whose backup attachment a mail program typed, named or encoded in a way of its own
// restores; one whose backup cannot be read is refused with the reason, never with a false one.
TEST_F(EmailBackupTest, ARelabelledBackupRestoresAndAnUnreadableOneSaysWhy) {
    // Varies the type, the name and the encoding of one and the same database. A refused mail must
    // give the reason that applies to it: damaged, more than one backup, or none.
    launchWithData();
    const std::string database = *foundation::readFile(liveFile());
    ASSERT_TRUE(Period::removeAll());
    addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    // Puts the given parts behind a short text part. An empty list would give a mail of text
    // alone, and passing a part twice gives the mail with two backups.
    const auto mailWith = [](const std::vector<std::string>& parts) {
        std::string out = "From: me@example.org\r\nSubject: Menolia Backup (03-03-2019)\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                          "Here it is.\r\n";
        for (const auto& part : parts) out += "--b\r\n" + part + "\r\n";
        return out + "--b--\r\n";
    };
    const std::string base64 = encoding::base64Encode(database, 76);
    const std::string qp = testsupport::quotedPrintableOf(database);
    const std::string asDesktopTypes = "Content-Type: application/vnd.sqlite3; name=\"menolia_03-03-2019.backup\"\r\n"
                                       "Content-Transfer-Encoding: base64\r\n\r\n" + base64;
    struct Case {
        const char* what;
        std::string text;
        const char* title;
        const char* says; // a part of the alert's message; "" for none
    };
    // The damaged case inserts "=ZZ" after 500 characters of the quoted-printable text. An escape
    // there is "=" with two hexadecimal digits, which Z is not, so the file is reported as damaged
    // and not restored with a few odd bytes in it.
    const Case cases[] = {
        {"typed as this desktop types the file", mailWith({asDesktopTypes}), "Restore Successful", ""},
        {"typed as SQLite's older type, named by RFC 2231",
         mailWith({"Content-Type: application/x-sqlite3\r\nContent-Disposition: attachment; "
                   "filename*=UTF-8''menolia_03-03-2019.backup\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64}),
         "Restore Successful", ""},
        {"in quoted-printable",
         mailWith({"Content-Type: application/octet-stream; name=\"menolia_03-03-2019.backup\"\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp}),
         "Restore Successful", ""},
        {"in quoted-printable with an escape that is none",
         mailWith({"Content-Type: application/octet-stream; name=\"menolia_03-03-2019.backup\"\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp.substr(0, 500) + "=ZZ" + qp.substr(500)}),
         "Invalid Backup File", "damaged or incomplete"},
        {"two backups in one message", mailWith({asDesktopTypes, asDesktopTypes}), "Invalid Backup File", "more than one"},
        {"no backup", mailWith({"Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo="}),
         "Invalid Backup File", "carries no Menolia backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = foundation::Folders::temporary() / "saved-mail.eml";
        ASSERT_TRUE(foundation::writeFileAtomically(file, c.text));
        openFromMail(file);
        EXPECT_EQ(alertTitle(), c.title);
        // An empty text stands for a mail that restores. The field therefore also decides which
        // rows are expected: the two of the backup, or 30 March untouched.
        if (*c.says) {
            EXPECT_NE(alertMessage().find(c.says), std::string::npos) << alertMessage();
            EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
        } else {
            EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
        }
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        ASSERT_TRUE(Period::removeAll());
        addPeriodStarts({testsupport::LocalDate(2018, 3, 30)});
    }
}

TEST_F(EmailBackupTest, ADatabaseOfANewerVersionIsRefused) {
    launchWithData();
    const fs::path newer = makeBackupThenChangeData();
    {
        // The version 12 is one above the 11 that a store of this program has, as the next test
        // reads it. The inner scope closes the database before the file is opened from mail.
        DatabaseHandle db = Database::open(newer, Database::OpenMode::ReadWrite);
        ASSERT_TRUE(db->executeUpdate("UPDATE db_info SET value=? WHERE key=?", {"12", "version"}));
    }
    openFromMail(newer);
    EXPECT_EQ(alertTitle(), "Invalid Backup File");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
}

// Follows a good restore through to its effects: the rows, the label on the main screen, the
// notification, the stored flags and the file left in place.
TEST_F(EmailBackupTest, AValidBackupReplacesTheDataAndTheScreenShowsIt) {
    launchWithData();
    const fs::path backup = makeBackupThenChangeData();
    driver.settle();
    // The rows were changed behind the main screen, so the application is sent away and brought
    // back to have it show them. The label checked next is the state the restore has to change.
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    // The start of 30 March runs on its fourth day.
    EXPECT_EQ(home()->dayLeftLabel()->text(), "Period Day 4");
    // Counts the notifications, so the later check for 1 catches a restore that announces itself
    // twice as well as one that stays silent.
    int done = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        RestoreDoneNotification, [&](const foundation::Notification&) { ++done; });
    openFromMail(backup);
    EXPECT_EQ(alertTitle(), "Restore Successful");
    EXPECT_EQ(done, 1);
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    // The fourth day from 30 March is 2 April. The restored starts lie 28 days apart, so the next
    // is due 28 days after 20 March, on 17 April, which is 15 days away.
    EXPECT_EQ(home()->dayLeftLabel()->text(), "15 Days Left");
    EXPECT_EQ(version(liveFile()), "11");
    EXPECT_TRUE(defaults().boolForKey(migratedToDBKey1));
    EXPECT_FALSE(fs::exists(fs::path(liveFile().string() + ".kept")));
    runLoop();
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
}

TEST_F(EmailBackupTest, AFailureAtTheFinalRenameKeepsTheOldRows) {
    launchWithData();
    const fs::path backup = makeBackupThenChangeData();
    defaults().setBool(SyncOptionKey, true);
    // Makes the last step fail, when the backup has already passed its checks. Hence the title
    // "Restore Failed" and not "Invalid Backup File", with the system's reason in the message and
    // the old rows still in place.
    MNDataRestore::failAtStepForTesting(MNDataRestore::ReplaceStep::MoveIntoPlace);
    openFromMail(backup);
    EXPECT_EQ(alertTitle(), "Restore Failed");
    EXPECT_EQ(alertMessage(), "The backup file could not be restored: Input/output error. Your data has not been changed.");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
    EXPECT_EQ(count(liveFile(), "periods"), 1);
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    EXPECT_FALSE(defaults().hasStoredValue(migratedToDBKey1));
    runLoop();
    EXPECT_EQ(MNDataStore::defaultStore().status(), 1u);
    // Still writable.
    addPeriodStarts({testsupport::LocalDate(2018, 1, 20)});
    // One row was kept and one is added, so 2 in the file itself shows that the store was opened
    // again for writing after the failure.
    EXPECT_EQ(count(liveFile(), "periods"), 2);
}

// While a partner's data is on show, the open file is not the main one. A restore still has to
// replace the main file, and what is on show afterwards depends on its outcome: the companion file
// after a failure, the main file after a success.
TEST_F(EmailBackupTest, InCompanionModeTheFileThatIsReopenedIsTheOneReplaced) {
    launchWithData();
    const fs::path backup = makeBackupThenChangeData(); // the main file now holds another start
    // The older contacts sync pulling a partner's data: the store shows the companion file.
    defaults().setBool(SyncOptionKey, true);
    defaults().setInteger(CompanionPushPullKey, 1);
    auto& store = MNDataStore::defaultStore();
    // Both calls have to succeed before the store can show the companion file. The path is
    // compared right after, because the rest of the test means nothing if the main file is still
    // open.
    ASSERT_TRUE(store.useAccount(0, false) && store.migrateDB());
    store.updateData();
    const fs::path companion = documents() / "menolia_companion.sqlite";
    ASSERT_EQ(store.currentDBPath(), companion.string());

    // A failed restore leaves the companion data on show.
    MNDataRestore::failAtStepForTesting(MNDataRestore::ReplaceStep::MoveIntoPlace);
    openFromMail(backup);
    EXPECT_EQ(alertTitle(), "Restore Failed");
    EXPECT_EQ(store.currentDBPath(), companion.string());
    EXPECT_TRUE(defaults().boolForKey(SyncOptionKey));
    // The companion file has no period starts, while the main file has one. An empty list
    // therefore shows that the companion data is what the store reads.
    EXPECT_TRUE(Period::allPeriodStartDates().empty());
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // The forced failure stays in force until it is taken back, and the second restore would meet
    // it too.
    MNDataRestore::failAtStepForTesting(std::nullopt);
    const auto companionBytes = *foundation::readFile(companion);
    openFromMail(backup);
    EXPECT_EQ(alertTitle(), "Restore Successful");
    // Success brings the store back to the main file and switches off both flags that led it to
    // the companion file. If they stayed on, the restored data would not be what the store is set
    // to show.
    EXPECT_EQ(store.currentDBPath(), liveFile().string());
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_FALSE(defaults().boolForKey(CompanionPushPullKey));
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    EXPECT_TRUE(*foundation::readFile(companion) == companionBytes); // the partner's file is not the one replaced
}

// ---- Hand-over import ---------------------------------------------------------------------------

TEST_F(EmailBackupTest, AHandOverImportTakesAVerifiedDatabaseAndClearsThePasteboard) {
    // The hand-over replaces the data as a restore does, with its own alert. The pasteboard is
    // removed once the database is in, which is what keeps the second activation at the end from
    // importing it again.
    launchWithData();
    const fs::path lite = makeBackupThenChangeData();
    pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)
        ->setData(*foundation::readFile(lite), MNHandOverImport::PasteboardType);
    defaults().setBool(SyncOptionKey, true);
    returnThroughHandOver();
    EXPECT_EQ(alertTitle(), "Import Successful");
    EXPECT_EQ(alertMessage(), "Your data from Menolia Lite has been successfully copied into this Menolia full version app.");
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
    EXPECT_EQ(home()->dayLeftLabel()->text(), "15 Days Left");
    EXPECT_FALSE(board());
    EXPECT_TRUE(defaults().boolForKey(migratedToDBKey1));
    EXPECT_FALSE(defaults().boolForKey(SyncOptionKey));
    EXPECT_FALSE(fs::exists(fs::path(liveFile().string() + ".handover")));
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // A second activation finds nothing to import.
    Application::shared().resignActive();
    Application::shared().enterForeground();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

// Whatever is wrong with the data, the user sees the same message and the store keeps its rows.
// The pasteboard stays, but the attempt is over: the importing flag is off, so coming to the front
// does not start another.
TEST_F(EmailBackupTest, GarbageOnThePasteboardIsNotImported) {
    launchWithData();
    struct Case {
        const char* name;
        std::vector<pasteboard::Item> items;
    };
    // The first two hold data of the same type, one unreadable and one empty. The third has a
    // pasteboard with nothing of that type on it. All three count as a failed import, unlike a
    // pasteboard that is missing altogether, which the next test covers.
    const std::vector<Case> cases{
        {"garbage", {{{"DBUTI", std::string(2048, '\x7f')}}}},
        {"empty data", {{{"DBUTI", ""}}}},
        {"another type", {{{"public.text", "hello"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)->setItems(c.items);
        returnThroughHandOver();
        EXPECT_EQ(alertTitle(), "Import Failed");
        EXPECT_EQ(alertMessage(), "Your record from Menolia Lite app was not imported successfully.");
        EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180220", "20180320"}));
        EXPECT_TRUE(board()); // kept for another try
        EXPECT_FALSE(defaults().boolForKey(IsImportingFromLiteKey));
        EXPECT_FALSE(defaults().hasStoredValue(migratedToDBKey1));
        ASSERT_TRUE(driver.pressAlertButton("OK"));

        // Said once: coming back to the front without a new return tries nothing again.
        for (int i = 0; i < 2; ++i) {
            // Leaves the front and comes back without a URL, which is not a return from the other
            // application. It is done twice, so an attempt put off to a later activation would
            // show as well.
            Application::shared().resignActive();
            Application::shared().enterForeground();
            driver.settle();
            EXPECT_EQ(ui::AlertBox::current(), nullptr);
        }
    }
}

// Good data waits on the pasteboard, so nothing but the way of returning holds the import back. An
// ordinary return and another scheme both leave the data and the pasteboard as they were.
TEST_F(EmailBackupTest, AReturnWithoutTheHandOverSchemeImportsNothing) {
    launchWithData();
    const fs::path lite = makeBackupThenChangeData();
    pasteboard::Pasteboard::withName(MNHandOverImport::PasteboardName, true)
        ->setData(*foundation::readFile(lite), MNHandOverImport::PasteboardType);
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    Application::shared().enterBackground();
    // This scheme begins with the same letters as the hand-over's, so comparing just the beginning
    // of the URL would take it for one.
    Application::shared().deliverURL("tovanimenoliasocial://x");
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(periodDays(), (std::vector<std::string>{"20180330"}));
    EXPECT_TRUE(board());
    // A return with an empty pasteboard says nothing.
    pasteboard::Pasteboard::remove(MNHandOverImport::PasteboardName);
    // Now the scheme is right and the pasteboard is gone. That is no failed import, so no alert
    // appears.
    returnThroughHandOver();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

} // namespace
} // namespace shelltest
