#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "model/DateFunctions.h"
#include "model/SettingKeys.h"
#include "online/BackupEmailViewController.h"
#include "online/BackupScheduleViewController.h"
#include "online/EmailBackupViewController.h"
#include "online/EmailRestoreViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/mail/MailClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "online/EmailBackup.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ReadMail.h"
#include "tests/support/RecordingMailClient.h"

namespace shelltest {
namespace {

// The e-mail backup settings shown in a navigation controller of their own over a launched
// application (whose delegate composes the mail).
class EmailBackupScreensTest : public ShellTest {
protected:
    EmailBackupScreensTest() { foundation::Clock::useVirtual(testsupport::LocalDate(2019, 3, 3, 9, 0)); }

    EmailBackupViewController& open() {
        screen_ = std::make_shared<EmailBackupViewController>(ui::TableViewStyle::Grouped);
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        // As the skin makes the application's bars.
        nav_->navigationBar().setTranslucent(false);
        window_ = show(nav_);
        driver.settle();
        return *screen_;
    }
    std::string detail(int row) {
        return screen_->cellForRow(*screen_->tableView(), {0, row})->detailTextLabel()->text();
    }
    static std::vector<fs::path> outbox() {
        return mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    }

    std::shared_ptr<EmailBackupViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(EmailBackupScreensTest, NothingStoredReadsNeverWithAnEmptyAddress) {
    launch();
    auto& screen = open();
    EXPECT_EQ(screen.title(), "Email Backup");
    EXPECT_EQ(detail(0), "");
    EXPECT_EQ(detail(1), "Never");
    EXPECT_EQ(screen.lastBackupLabel()->text(), "Last Backup: Never");
    // Near the bottom of the table, in sight.
    EXPECT_EQ(screen.lastBackupLabel()->frame().y, screen.tableView()->frame().height - 80);
    EXPECT_TRUE(driver.shows("Last Backup: Never"));
}

TEST_F(EmailBackupScreensTest, RowsFollowTheStoredValuesOnReturn) {
    launch();
    auto& screen = open();
    defaults().setString(backupEmailKey, "me@example.com");
    defaults().setDate(lastBackupDateKey, testsupport::LocalDate(2019, 2, 14, 18, 5));
    const std::pair<long, std::string> schedules[] = {{0, "Weekly"}, {1, "Monthly"}, {2, "Never"}};
    for (const auto& [value, shown] : schedules) {
        SCOPED_TRACE(value);
        defaults().setInteger(backupScheduleKey, value);
        // Back from a pushed screen: did-appear refreshes the rows and the line.
        ASSERT_TRUE(driver.tap("Backup Schedule"));
        defaults().setInteger(backupScheduleKey, value);
        ASSERT_TRUE(driver.back());
        const std::string shownRows = driver.dump();
        EXPECT_NE(shownRows.find("Cell [0,1] \"Backup Schedule\" detail=\"" + shown + "\""), std::string::npos) << shownRows;
        EXPECT_NE(shownRows.find("Cell [0,0] \"Email\" detail=\"me@example.com\""), std::string::npos) << shownRows;
    }
    EXPECT_EQ(screen.lastBackupLabel()->text(), "Last Backup: Feb 14, 2019, 6:05 PM");
}

TEST_F(EmailBackupScreensTest, ScheduleSetsTheNextReminderFromTheStartOfToday) {
    for (auto [hour, minute] : {std::pair{9, 0}, {23, 30}}) {
        SCOPED_TRACE(hour);
        const auto now = testsupport::LocalDate(2019, 3, 3, hour, minute);
        foundation::Clock::useVirtual(now);
        defaults().removeObjectForKey(nextBackupDateKey);
        auto screen = std::make_shared<BackupScheduleViewController>(ui::TableViewStyle::Grouped);
        auto window = show(std::make_shared<ui::NavigationController>(screen));
        driver.settle();
        const double start = DateStartOfDay(now).timeIntervalSince1970();

        ASSERT_TRUE(driver.tap("Monthly"));
        EXPECT_EQ(defaults().integerForKey(backupScheduleKey), 1);
        ASSERT_TRUE(defaults().dateForKey(nextBackupDateKey));
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey)->timeIntervalSince1970(), start + 2592000);
        EXPECT_NE(driver.dump().find("Cell [0,1] \"Monthly\" checkmark"), std::string::npos) << driver.dump();
        EXPECT_EQ(driver.dump().find("\"Never\" checkmark"), std::string::npos);

        ASSERT_TRUE(driver.tap("Never"));
        EXPECT_EQ(defaults().integerForKey(backupScheduleKey), 2);
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey)->timeIntervalSince1970(), start + 2592000);

        ASSERT_TRUE(driver.tap("Weekly"));
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey)->timeIntervalSince1970(), start + 604800);
    }
}

TEST_F(EmailBackupScreensTest, NoPeriodsAndNoNotesComposeNothing) {
    launch();
    defaults().setString(backupEmailKey, "me@example.com");
    open();
    ASSERT_TRUE(driver.tap("Backup Now"));
    EXPECT_EQ(alertTitle(), " ");
    EXPECT_EQ(alertMessage(), "You have no data to backup.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(app().backupPicker(), nullptr);
    EXPECT_EQ(driver.visibleViewController(), screen_.get());
}

TEST_F(EmailBackupScreensTest, AClearedAddressIsAskedForBeforeTheMailIsSent) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2019, 2, 20)});
    defaults().setString(backupEmailKey, "old@example.com");
    open();

    // The address screen shows the stored address, typing at once; leaving keeps what it holds.
    ASSERT_TRUE(driver.tap("Email"));
    auto* address = dynamic_cast<BackupEmailViewController*>(driver.visibleViewController());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->emailTextField()->text(), "old@example.com");
    EXPECT_TRUE(address->emailTextField()->isFirstResponder());
    ASSERT_TRUE(driver.type(std::string(15, '\b')));
    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(defaults().objectForKey(backupEmailKey).is_string());
    EXPECT_EQ(defaults().stringForKey(backupEmailKey), "");

    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Backup Now"));
    advance(0.19);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    advance(0.01);
    EXPECT_EQ(alertTitle(), "Enter Backup Email");
    driver.setSettles(true);

    // An empty entry asks again; Cancel does nothing.
    ASSERT_TRUE(driver.pressAlertButton("Backup Now"));
    EXPECT_EQ(alertTitle(), "Enter Backup Email");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(app().backupPicker(), nullptr);

    ASSERT_TRUE(driver.tap("Backup Now"));
    driver.wait(0.2);
    ASSERT_TRUE(driver.type("me@example.com"));
    ASSERT_TRUE(driver.pressAlertButton("Backup Now"));
    EXPECT_EQ(defaults().stringForKey(backupEmailKey), "me@example.com");
    ASSERT_TRUE(app().backupPicker());
    ASSERT_TRUE(driver.tap("Send"));
    const auto sent = outbox();
    ASSERT_EQ(sent.size(), 1u);
    auto message = testsupport::readMail(sent[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->to, (std::vector<std::string>{"me@example.com"}));
    ASSERT_EQ(message->attachments.size(), 1u);
    EXPECT_EQ(message->attachments[0].fileName, "menolia_03-03-2019.backup");
    EXPECT_EQ(message->attachments[0].mimeType, "application/x-menolia-backup");
    // The store as SQLite copies it: only the header's counters are written anew.
    auto withoutCounters = [](std::string bytes) {
        for (std::size_t at : {24u, 40u, 92u})
            if (bytes.size() >= at + 4) bytes.replace(at, 4, 4, '\0');
        return bytes;
    };
    EXPECT_TRUE(withoutCounters(message->attachments[0].data) == withoutCounters(*foundation::readFile(liveFile())));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Back on the screen, the line shows the mail just sent.
    EXPECT_EQ(screen_->lastBackupLabel()->text(), "Last Backup: Mar 3, 2019, 9:00 AM");
}

// The questions of a backup answered from the keys, as a person answers a desktop dialog: the
// address asked for, typed at a person's pace, is sent by Return (the window's key, the keyboard's
// return key, a tap on the drawn one) and kept from going by Escape; the composer's question that
// throws the draft away keeps Return on its safe button.
TEST_F(EmailBackupScreensTest, TheKeysAnswerEachQuestionAsItsButtonsAreDrawn) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2019, 2, 20)});
    struct Road {
        const char* name;
        std::function<void()> answer;
        bool sends;
    };
    const Road roads[] = {
        {"the window's Return", [] { EXPECT_TRUE(ui::sendKey({ui::Key::Return})); }, true},
        {"the keyboard's return key", [this] { EXPECT_TRUE(driver.type("\n")); }, true},
        {"a tap on the drawn return key",
         [this] {
             const auto key = ui::Keyboard::returnKeyFrame();
             ASSERT_TRUE(key);
             EXPECT_TRUE(driver.tapAt(key->center()));
         },
         true},
        {"Escape", [] { EXPECT_TRUE(ui::sendKey({ui::Key::Escape})); }, false},
    };
    open();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        defaults().setString(backupEmailKey, "");
        ASSERT_TRUE(driver.tap("Backup Now"));
        for (const char* part : {"me@", "example", ".org"}) {
            ASSERT_TRUE(driver.type(part));
            driver.wait(0.8);
        }
        ASSERT_EQ(alertTitle(), "Enter Backup Email");
        road.answer();
        driver.settle();
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        if (!road.sends) {
            EXPECT_EQ(defaults().stringForKey(backupEmailKey), "");
            EXPECT_EQ(app().backupPicker(), nullptr);
            continue;
        }
        EXPECT_EQ(defaults().stringForKey(backupEmailKey), "me@example.org");
        ASSERT_TRUE(app().backupPicker());
        ASSERT_TRUE(driver.tap("Cancel"));
        ASSERT_NE(ui::AlertBox::current(), nullptr);
        EXPECT_TRUE(ui::sendKey({ui::Key::Return}));
        driver.settle();
        EXPECT_TRUE(app().backupPicker()) << "Return threw the draft away";
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        ASSERT_TRUE(driver.tap("Cancel"));
        ASSERT_TRUE(driver.pressAlertButton("Delete Draft"));
        EXPECT_EQ(alertTitle(), "Backup Cancelled");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

TEST_F(EmailBackupScreensTest, RestoreInstructionsPageWithTheFingerAndTheDots) {
    launch();
    open();
    ASSERT_TRUE(driver.tap("Restore From a Backup"));
    auto* restore = dynamic_cast<EmailRestoreViewController*>(driver.visibleViewController());
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->title(), "Email");
    auto* scroll = restore->restoreEmailScrollView();
    auto* dots = restore->pageInstructionsControl();
    const double w = scroll->frame().width;
    EXPECT_EQ(scroll->contentSize().width, 5 * w);
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_EQ(dots->numberOfPages(), 5);
    EXPECT_TRUE(driver.shows(EmailRestoreViewController::instruction(0)));

    // Half a page or less springs back; more settles on the next page.
    ASSERT_TRUE(driver.drag(EmailRestoreViewController::instruction(0), -w / 2, 0));
    EXPECT_EQ(scroll->contentOffset().x, 0);
    EXPECT_EQ(dots->currentPage(), 0);
    auto r = driver.drag(EmailRestoreViewController::instruction(0), -w * 0.6, 0);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(scroll->contentOffset().x, w);
    EXPECT_EQ(dots->currentPage(), 1);
    ASSERT_TRUE(driver.swipe(false));
    EXPECT_EQ(dots->currentPage(), 0);
    for (int page = 1; page < 5; ++page) {
        ASSERT_TRUE(driver.swipe(true));
        EXPECT_EQ(dots->currentPage(), page);
        EXPECT_TRUE(driver.shows(EmailRestoreViewController::instruction(page)));
    }
    // Past the last page nothing moves.
    ASSERT_TRUE(driver.swipe(true));
    EXPECT_EQ(dots->currentPage(), 4);
    EXPECT_EQ(scroll->contentOffset().x, 4 * w);
    EXPECT_NE(driver.dump().find("Image \"05restore\""), std::string::npos) << driver.dump();
}

// On the desktop the mail program answers a while after Send: meanwhile the line says the backup
// waits for it, and once it has the message the line shows the new time, without the screen
// being opened again; a message it does not take leaves the time as it was.
TEST_F(EmailBackupScreensTest, TheLastBackupLineFollowsTheMailProgramsAnswer) {
    launch();
    addPeriodStarts({testsupport::LocalDate(2019, 2, 20)});
    defaults().setString(backupEmailKey, "me@example.com");
    defaults().setDate(lastBackupDateKey, testsupport::LocalDate(2019, 2, 1, 8, 0));
    testsupport::RecordingMailClient::Installed client;
    client->holds = true;
    open();
    struct Case {
        const char* what;
        bool takes;
        const char* after;
    };
    const Case cases[] = {
        {"kept as a file", false, "Last Backup: Feb 1, 2019, 8:00 AM"},
        {"taken", true, "Last Backup: Mar 3, 2019, 9:00 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen_->lastBackupLabel()->text(), "Last Backup: Feb 1, 2019, 8:00 AM");
        ASSERT_TRUE(driver.tap("Backup Now"));
        ASSERT_TRUE(driver.tap("Send"));
        driver.settle();
        EXPECT_EQ(screen_->lastBackupLabel()->text(), "Waiting for your mail program…");
        ASSERT_TRUE(client->answer(c.takes));
        driver.settle();
        EXPECT_EQ(screen_->lastBackupLabel()->text(), c.after);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_EQ(screen_->lastBackupLabel()->text(), c.after);
    }
}

// The desktop's mail client of the window, with limits a test can wait out.
class LimitedMailClient : public mail::DesktopMailClient {
public:
    LimitedMailClient(double stuck, double inAll) {
        stuckAfterSeconds = stuck;
        giveUpAfterSeconds = inAll;
    }
};

// The window's mail client until the scope ends; then a copy of the mail program still waiting at
// `gate` is let through, so that it ends.
class InstalledMailClient {
public:
    InstalledMailClient(std::shared_ptr<mail::MailClient> client, fs::path gate) : gate_(std::move(gate)) {
        mail::MailClient::setCurrent(std::move(client));
    }
    ~InstalledMailClient() {
        mail::MailClient::setCurrent(nullptr);
        letThrough(gate_);
    }
    InstalledMailClient(const InstalledMailClient&) = delete;
    InstalledMailClient& operator=(const InstalledMailClient&) = delete;
    // Writes one line into the pipe where a program waits to read it; false where none waits.
    static bool letThrough(const fs::path& gate) {
        const int writer = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) return false;
        const bool sent = write(writer, "go\n", 3) == 3;
        close(writer);
        return sent;
    }

private:
    fs::path gate_;
};

// The data and settings folders the desktop reads its entries and defaults from.
fs::path desktopFolderOf(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path(std::getenv("HOME")) / fallback;
}

// On the desktop, with the desktop's own mail program, whose launcher starts a copy of the
// program and ends at once: the backup waits for the copy however long it takes to read the
// message, and once it has, the backup is sent and the line shows the new time.
TEST_F(EmailBackupScreensTest, ABackupWaitsForTheCopyTheMailProgramsLauncherStarted) {
    const fs::path gate = folder_.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const fs::path pidFile = folder_.path() / "launcher";
    const fs::path launcher = folder_.path() / "mailer";
    // It tells its number, starts its copy (which holds none of the test's output, and reads the
    // message once let through) and ends.
    std::ofstream(launcher) << "#!/bin/sh\necho $$ > '" << pidFile.string() << ".part' && mv '" << pidFile.string()
                            << ".part' '" << pidFile.string() << "'\n( exec </dev/null >/dev/null 2>&1; read -r _ < '"
                            << gate.string() << "'; cat \"$1\" > /dev/null ) &\nexit 0\n";
    fs::permissions(launcher, fs::perms::owner_all);
    const fs::path entry = desktopFolderOf("XDG_DATA_HOME", ".local/share") / "applications" / "standin-mailer.desktop";
    const fs::path mimeapps = desktopFolderOf("XDG_CONFIG_HOME", ".config") / "mimeapps.list";
    fs::create_directories(entry.parent_path());
    fs::create_directories(mimeapps.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Stand-in Mail\nExec=\"" << launcher.string()
                         << "\" %f\nMimeType=message/rfc822;x-scheme-handler/mailto;\n";
    std::ofstream(mimeapps) << "[Default Applications]\nx-scheme-handler/mailto=standin-mailer.desktop\n";
    ASSERT_TRUE(waitFor(
        [] {
            GAppInfo* mailer = g_app_info_get_default_for_uri_scheme("mailto");
            const bool named = mailer && std::string(g_app_info_get_id(mailer)) == "standin-mailer.desktop";
            if (mailer) g_object_unref(mailer);
            return named;
        },
        60));

    launch();
    addPeriodStarts({testsupport::LocalDate(2019, 2, 20)});
    defaults().setString(backupEmailKey, "me@example.com");
    defaults().setDate(lastBackupDateKey, testsupport::LocalDate(2019, 2, 1, 8, 0));
    // Asleep this long before anything read the message was once taken for a program that gave up.
    constexpr double kStuck = 0.3;
    InstalledMailClient client(std::make_shared<LimitedMailClient>(kStuck, 600), gate);
    open();
    ASSERT_TRUE(driver.tap("Backup Now"));
    ASSERT_TRUE(driver.tap("Send"));
    // The launcher has ended and is reaped.
    ASSERT_TRUE(waitFor([&] { return fs::exists(pidFile); }, 60));
    const pid_t started = std::stoi(*foundation::readFile(pidFile));
    ASSERT_TRUE(waitFor([&] { return ::kill(started, 0) != 0 && errno == ESRCH; }, 60));
    // Long past the time it was once given, the backup still waits: nothing says it failed.
    settle(kStuck * 5);
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(screen_->lastBackupLabel()->text(), "Waiting for your mail program…");
    // The copy reads the message.
    ASSERT_TRUE(waitFor([&] { return InstalledMailClient::letThrough(gate); }, 60));
    EXPECT_TRUE(waitFor([&] { return !alertTitle().empty(); }, 60));
    EXPECT_EQ(alertTitle(), "Backup Ready to Send");
    EXPECT_EQ(screen_->lastBackupLabel()->text(), "Last Backup: Mar 3, 2019, 9:00 AM");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    fs::remove(entry);
    fs::remove(mimeapps);
}

} // namespace
} // namespace shelltest
