#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/BackupRestoreViewController.h"
#include "online/MNEmailPreferencesTableViewController.h"
#include "online/MNLoginFlow.h"
#include "online/MNLoginViewController.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/OnlineAccountInfoViewController.h"
#include "online/RestoreViewController.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "views/MNLoadingView.h"
#include "views/MNTextHeaderView.h"
#include "tests/online/BackupTestSupport.h"
#include "tests/online/OnlineScreenFixture.h"

namespace {
using json = nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;
using backupservicetest::Outcome;

// Both endings of the online account screen go into one log, so a test can tell a log-out from a
// deletion. What heard returns is handed back to the screen as the delegate's answer.
struct InfoHeard : OnlineAccountInfoViewControllerDelegate, backupservicetest::HeardLog {
    bool onlineAccountInfoViewControllerDidLogout(OnlineAccountInfoViewController&) override { return heard("logout"); }
    bool onlineAccountInfoViewControllerDidDeleteAccount(OnlineAccountInfoViewController&) override {
        return heard("deleted");
    }
};

// The screens are pushed on a stack with an opaque bar, as the settings open them.
class AccountScreensTest : public backupservicetest::OnlineScreenTest {
protected:
    AccountScreensTest() {
        nav = std::make_shared<ui::NavigationController>(root);
        // Set before the window shows the stack, so the first layout already has the opaque bar.
        nav->navigationBar().setTranslucent(false);
        showInWindow(nav);
    }
    // Keeps the concrete type, so a test can go on to read members the base controller does not
    // have. The screen has settled by the time it is returned.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        nav->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
    std::shared_ptr<BackupRestoreViewController> openAccount() {
        return push(std::make_shared<BackupRestoreViewController>("BackupRestoreViewController"));
    }
    // Leaves the device with nothing to back up, which the account screen recognises by these two
    // tables being empty. Deleting needs no account and does not touch the backups held by the
    // server.
    void emptyDevice() {
        ASSERT_TRUE(live().executeUpdate("DELETE FROM periods", {}));
        ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2", {}));
    }
    std::string shown() const { return driver.dump(); }
    // A plain substring search over the whole dump. A text that ends in a newline therefore also
    // says that nothing follows on that line, such as a checkmark.
    bool showsLine(const std::string& line) const { return shown().find(line) != std::string::npos; }

    InfoHeard heard;
    std::shared_ptr<ui::NavigationController> nav;
};

// ---- Account and online backup screen ---------------------------------------------------------

TEST_F(AccountScreensTest, TheTableFollowsTheAccountStatus) {
    // What the table should look like for one status and locale. The number of actions is looked
    // at when there is a second section; resend stands for the footer with the activation button,
    // and footer is its height in points.
    struct Case {
        std::uint64_t status;
        const char* locale;
        std::string line;
        int sections;
        int actions;
        bool resend;
        double footer;
        bool lastBackup;
    };
    // The locale matters for the active account alone: en_US has three actions and de_DE two.
    // Waiting for activation is the one status with a footer button, which raises the footer from
    // 10 to 50 points. When logged out the status label exists but is empty.
    const Case cases[] = {
        {MNAccountStatusLoggedOut, "en_US", "", 1, 0, false, 10, false},
        {MNAccountStatusActive, "en_US", "Status: Active", 2, 3, false, 10, true},
        {MNAccountStatusActive, "de_DE", "Status: Active", 2, 2, false, 10, true},
        {MNAccountStatusWaitingForActivation, "en_US", "Status: Waiting for Activation", 1, 0, true, 50, false},
        {MNAccountStatusInvalidAccount, "en_US", "Status: Invalid Online Account Info", 1, 0, false, 10, false},
        {MNAccountStatusOfflineAtStart, "en_US", "Status: Offline, failed to login", 1, 0, false, 10, false},
        {MNAccountStatusLoginFailed, "en_US", "Status: Not signed in", 1, 0, false, 10, false},
    };
    // No log-in runs in this test, so the address for the account row is stored by hand.
    foundation::UserDefaults::standard().setString(onlineBackupEmailKey, "ann@example.com");
    auto screen = openAccount();
    auto& table = *screen->onlineTableView();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.locale);
        foundation::Locale::setCurrentIdentifier(c.locale);
        account().setAccountStatusForTesting(c.status);
        // The screen is built once and reused, so the new locale and status take effect on the
        // rows through this call.
        screen->updateUI();
        EXPECT_EQ(screen->numberOfSections(table), c.sections);
        // Section 1 does not exist for the other statuses, so its rows are not asked for.
        if (c.sections > 1) {
            EXPECT_EQ(screen->numberOfRows(table, 1), c.actions);
        }
        auto header = screen->viewForHeader(table, 0);
        auto label = std::dynamic_pointer_cast<ui::Label>(header->viewWithTag(BackupRestoreViewController::kStatusLabelTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.line);
        // The table's questions are put to the screen directly, which checks its answers apart
        // from what has been drawn; the dump further down covers the drawn rows.
        EXPECT_EQ(screen->viewForFooter(table, 0) != nullptr, c.resend);
        EXPECT_EQ(screen->heightForFooter(table, 0), c.footer);
        EXPECT_EQ(screen->heightForHeader(table, 0), 30.0);
        EXPECT_EQ(!screen->lastBackupLabel()->isHidden(), c.lastBackup);
        const std::string rows = shown();
        EXPECT_NE(rows.find("Cell [0,0] \"Account\" detail=\"ann@example.com\" >"), std::string::npos) << rows;
        EXPECT_NE(rows.find("Cell [0,1] \"Backup Schedule\" detail=\"Monthly\" >"), std::string::npos) << rows;
        if (c.resend) {
            EXPECT_NE(rows.find("Button \"Resend Activation Email\""), std::string::npos) << rows;
            ASSERT_TRUE(gfx::snapshotScreen(shot("account_waiting.png")));
        }
    }
    // The stored flag means a manual schedule when true. Unset, as in the loop above, it reads
    // "Monthly".
    foundation::UserDefaults::standard().setBool(onlineBackupScheduleKey, true);
    screen->updateUI();
    EXPECT_TRUE(showsLine("detail=\"Manual\""));
}

TEST_F(AccountScreensTest, TheLastBackupLineReadsNeverUntilABackupExists) {
    account().setAccountStatusForTesting(MNAccountStatusActive);
    auto screen = openAccount();
    EXPECT_EQ(screen->lastBackupLabel()->text(), "Last Backup: Never");
    foundation::UserDefaults::standard().setDate(onlineLastBackupDateKey, testsupport::LocalDate(2019, 2, 14, 18, 5));
    screen->updateLastBackupUI();
    EXPECT_EQ(screen->lastBackupLabel()->text(), "Last Backup: Feb 14, 2019, 6:05 PM");
    // Frames are not up to date until a layout has run, so one is forced before the position is
    // read.
    ui::View::layoutAllWindows();
    const auto& table = *screen->onlineTableView();
    // The line sits 40 points above the table's lower end, raised by the bottom inset. With a
    // table 600 high and an inset of 34 its y is 600 - 40 - 34 = 526.
    EXPECT_EQ(screen->lastBackupLabel()->frame().y,
              table.frame().height - 40 - screen->view()->safeAreaInsets().bottom);
}

TEST_F(AccountScreensTest, TheAccountRowOpensTheLoginFormOnlyForAnInvalidAccount) {
    for (auto status : {MNAccountStatusLoggedOut, MNAccountStatusInvalidAccount, MNAccountStatusActive}) {
        SCOPED_TRACE(status);
        // A real log-in stores the address and password that the form is later expected to show.
        ASSERT_NO_FATAL_FAILURE(login());
        account().setAccountStatusForTesting(status);
        auto screen = openAccount();
        // Set a second time because opening the screen may act on the account; the tap has to be
        // judged by the status of the case.
        account().setAccountStatusForTesting(status);
        screen->updateUI();
        ASSERT_TRUE(driver.tapRow(0, 0));
        auto* stack = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
        ASSERT_NE(stack, nullptr);
        if (status == MNAccountStatusInvalidAccount) {
            auto* form = dynamic_cast<MNLoginViewController*>(stack->topViewController());
            ASSERT_NE(form, nullptr);
            // An invalid account leads to the log-in form, already filled with what is stored, so
            // that it can be corrected or sent again without typing everything anew.
            EXPECT_EQ(form->emailTextField()->text(), "ann@example.com");
            EXPECT_EQ(form->passwordTextField()->text(), "secret1");
            EXPECT_TRUE(form->showLogoutOption());
            EXPECT_TRUE(form->showBackupSchedule());
            // The field holds the real password, but the text on display must not reveal it.
            EXPECT_EQ(shown().find("secret1"), std::string::npos);
            EXPECT_TRUE(form->loginItem()->isEnabled());
        } else {
            EXPECT_NE(dynamic_cast<OnlineAccountInfoViewController*>(stack->topViewController()), nullptr);
        }
        // The presented stack is closed before its presenter is popped, which leaves the root on
        // top for the next status.
        screen->dismissViewController(false);
        nav->popToRootViewController(false);
        driver.settle();
    }
}

TEST_F(AccountScreensTest, OpeningTheScreenLogsInAgainForTheStatusesThatAskIt) {
    api.addAccount({"cat@example.com", "secret3", 403});
    for (auto status : {MNAccountStatusNotStarted, MNAccountStatusWaitingForActivation, MNAccountStatusOfflineAtStart,
                        MNAccountStatusLoggedOut, MNAccountStatusActive}) {
        SCOPED_TRACE(status);
        ASSERT_NO_FATAL_FAILURE(login());
        account().setAccountStatusForTesting(status);
        // Counted after login(), which sends a request to the same path itself.
        const auto before = api.requestCount("sessions.json");
        openAccount();
        settle(0.3);
        // Not started, waiting for activation and offline at start are states that a new log-in
        // could change. Logged out and active must send nothing, which is why the test waits a
        // fixed time and not for a request.
        const bool asked = status == MNAccountStatusNotStarted || status == MNAccountStatusWaitingForActivation ||
                           status == MNAccountStatusOfflineAtStart;
        EXPECT_EQ(api.requestCount("sessions.json") > before, asked);
        nav->popToRootViewController(false);
        driver.settle();
    }
}

TEST_F(AccountScreensTest, BackupNowAgainstTheStandIns) {
    ASSERT_NO_FATAL_FAILURE(login());
    auto screen = openAccount();
    // The taps do not wait for the backup they start: the screen is looked at while it runs.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Backup Now"));
    // The overlay has to be there as soon as the tap returns, before the backup has got anywhere.
    EXPECT_NE(screen->progressView()->superview(), nullptr);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 15));
    EXPECT_EQ(alert()->title(), "Backup Successful!");
    EXPECT_EQ(screen->progressView()->superview(), nullptr);
    EXPECT_NE(screen->lastBackupLabel()->text(), "Last Backup: Never");
    EXPECT_EQ(api.backups("ann@example.com").size(), 1u);
    ui::AlertBox::dismissAllForTests();

    // One already running (the automatic backup): "Backup Now" waits for it and reports it.
    Outcome running;
    // Held uploads keep the automatic backup open for as long as the test needs. The count of
    // earlier uploads is taken here because the first backup has already made some.
    storage.holdPuts(true);
    const auto puts = storage.putCount();
    startBackup(running);
    // Waits until an upload has reached the storage, so the backup is certainly under way when the
    // button is tapped.
    ASSERT_TRUE(waitFor([&] { return storage.putCount() > puts; }));
    ASSERT_TRUE(driver.tap("Backup Now"));
    // The tap must not be answered with an error or an early success: the overlay shows and the
    // result is still to come.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_NE(screen->progressView()->superview(), nullptr);
    storage.holdPuts(false);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 15));
    EXPECT_EQ(alert()->title(), "Backup Successful!");
    // The backup that was already running still reports to its own caller, and does so once.
    EXPECT_EQ(running.blocks, std::vector<std::string>{"completion"});
    // One backup from the first part and one from this part. A third would mean that the tap had
    // started its own instead of joining the one under way.
    EXPECT_EQ(api.backups("ann@example.com").size(), 2u);
    ui::AlertBox::dismissAllForTests();
    driver.setSettles(true);
    settle(0.1);

    // The storage refuses the device clock.
    storage.failPuts(403, "RequestTimeTooSkewed", 2);
    ASSERT_TRUE(driver.tap("Backup Now"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 15));
    EXPECT_EQ(alert()->title(), "Backup Error");
    EXPECT_EQ(alert()->message(),
              "Your backup could not be completed because your device's date is incorrect. Please go to your device's "
              "Settings/General/Date&Time to correct your date and try again.");
}

// A store restored from a file may hold a row on a day no document carries: nothing is sent, and
// the person learns which day and where every record is still kept.
TEST_F(AccountScreensTest, BackupNowNamesADayNoDocumentCarries) {
    // A day as the store keeps it, year, month and day in one number, and the words the alert
    // should name it by.
    struct Case {
        std::int64_t day;
        const char* named;
    };
    ASSERT_NO_FATAL_FAILURE(login());
    auto screen = openAccount();
    const std::string beyond = " lies outside the years an online backup can hold (1900 to 2099), so nothing was sent. "
                               "Email Backup keeps every record.";
    const std::string none = ", so nothing was sent. Email Backup keeps every record.";
    // The first two lie one day outside 1900 to 2099, on either side. The third has a year within
    // the range but no such day in December, so its message leaves out the sentence about the
    // years and shows the stored number with dashes.
    for (const Case& c : {Case{18991231, "A period start on Dec 31, 1899"}, Case{21000101, "A period start on Jan 1, 2100"},
                          Case{20231232, "A period start is kept on a day that does not exist (2023-12-32)"}}) {
        SCOPED_TRACE(c.day);
        ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, ?)", {c.day}));
        // Kept to show that a refused backup does not move the date of the last one.
        const std::string lastBackup = screen->lastBackupLabel()->text();
        ASSERT_TRUE(driver.tap("Backup Now"));
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 15));
        EXPECT_EQ(alert()->title(), "Backup Failed");
        // Three parts: the day, the reason that goes with it and the offer to remove the record.
        EXPECT_EQ(alert()->message(), std::string(c.named) + (c.day == 20231232 ? none : beyond) +
                                          "\n\nRemove this period start? Every other record stays as it is.");
        EXPECT_EQ(screen->lastBackupLabel()->text(), lastBackup);
        EXPECT_TRUE(api.backups("ann@example.com").empty());
        ui::AlertBox::dismissAllForTests();
        // Taken out again so that the next case is stopped by its own day and not by this one.
        ASSERT_TRUE(live().executeUpdate("DELETE FROM periods WHERE yyyymmdd = ?", {c.day}));
    }

    // Removed from the alert, the record is gone alone and the backup she asked for is made.
    ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd) values (0, 20231232)"));
    // Counted with the bad row already in the table, so exactly one less afterwards means that no
    // other period was lost.
    const std::string periods = scalar(live(), "SELECT count(*) FROM periods");
    ASSERT_TRUE(driver.tap("Backup Now"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 15));
    ASSERT_TRUE(driver.pressAlertButton("Remove It"));
    // The row is gone as soon as the button has been pressed; the backup that follows takes longer
    // and is waited for.
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods"), std::to_string(std::stoll(periods) - 1));
    // The title is part of the condition because the alert just answered, or none at all, may
    // still be found while the backup runs.
    ASSERT_TRUE(waitFor([&] { return alert() && alert()->title() == "Backup Successful!"; }, 30));
    EXPECT_EQ(api.backups("ann@example.com").size(), 1u);
    ui::AlertBox::dismissAllForTests();
}

TEST_F(AccountScreensTest, BackupNowOnAnEmptyStoreStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(login());
    emptyDevice();
    auto screen = openAccount();
    ASSERT_TRUE(driver.tap("Backup Now"));
    // No waiting here: the empty store is noticed on the tap itself, before the overlay appears or
    // anything is sent.
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "You have no data to backup.");
    EXPECT_EQ(screen->progressView()->superview(), nullptr);
    settle(0.3);
    EXPECT_TRUE(api.backups("ann@example.com").empty());
}

TEST_F(AccountScreensTest, LeavingDuringBackupNowCancelsTheBackup) {
    ASSERT_NO_FATAL_FAILURE(login());
    // The upload cannot finish while it is held, so the screen is certainly left in the middle of
    // the backup.
    storage.holdPuts(true);
    openAccount();
    ASSERT_TRUE(driver.tap("Backup Now"));
    ASSERT_TRUE(driver.back());
    // Lets the held upload go on after the screen has been left. A backup that had not been
    // cancelled could now complete and turn up in the server's list.
    storage.holdPuts(false);
    settle(0.5);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(api.backups("ann@example.com").empty());
    // Nothing runs any more: a new backup starts at once.
    backupservicetest::Outcome o = backUp();
    EXPECT_EQ(o.blocks, std::vector<std::string>{"completion"});
}

TEST_F(AccountScreensTest, AFirstLoginOnAnEmptyDeviceOffersTheBackupListOnlyWhenItHasEntries) {
    // empty and backups set up the device and the server; asked says whether the person should be
    // offered the list.
    struct Case {
        const char* name;
        bool empty;
        bool backups;
        bool asked;
    };
    const Case cases[] = {
        {"empty device, no backups", true, false, false},
        {"device with data", false, true, false},
        {"empty device, backups", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(login());
        if (c.backups) {
            // The backup has to be made while the device still holds data, since an empty store
            // has nothing to send; the device is emptied after it.
            ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
        }
        if (c.empty) emptyDevice();
        auto& defaults = foundation::UserDefaults::standard();
        // Opening the screen uses the flag up, as checked below, so it is set again for each case.
        defaults.setBool(shouldShowBackupListKey, true);
        const auto listed = api.requestCount("backups.json");
        auto screen = openAccount();
        EXPECT_FALSE(defaults.boolForKey(shouldShowBackupListKey));
        // The overlay leaves the view when the question to the server is over, or has not been put
        // there at all for a device with data.
        ASSERT_TRUE(waitFor([&] { return screen->progressView()->superview() == nullptr; }));
        settle(0.2);
        // An empty device asks for the list even when it turns out to have no entries; a device
        // with data does not ask.
        EXPECT_EQ(api.requestCount("backups.json") > listed, c.empty);
        if (c.asked) {
            ASSERT_NE(alert(), nullptr);
            EXPECT_EQ(alert()->message(), "Would you like to view a list of your online backups?");
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            EXPECT_NE(dynamic_cast<RestoreViewController*>(nav->topViewController()), nullptr);
        } else {
            // The text after the check is evaluated on failure alone, when there is an alert to
            // read, so a null alert is not touched.
            EXPECT_EQ(alert(), nullptr) << alert()->message();
        }
        ui::AlertBox::dismissAllForTests();
        nav->popToRootViewController(false);
        driver.settle();
        // The device was emptied in some cases, so its records and the account are put back. The
        // case of a device with data follows an emptied one and depends on this.
        seed();
        api.addAccount({"ann@example.com", "secret1"});
    }
}

// The automatic log-in has nobody to tell why it failed: the account screen says so, once.
TEST_F(AccountScreensTest, AFailedAutomaticLoginShowsNotSignedInAndWhyOnce) {
    using Reach = foundation::Reachability::Status;
    // The fault is kept as a function so that it is applied inside the loop, after the previous
    // case has been cleared. An entry in the table by itself changes nothing.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Reach reach;
    } cases[] = {
        {"HTTP 500", [&] { api.setFault("sessions.json", Fault::Http500); }, Reach::ViaWiFi},
        {"malformed", [&] { api.setFault("sessions.json", Fault::MalformedJSON); }, Reach::ViaWiFi},
        {"cut short", [&] { api.setFault("sessions.json", Fault::CutShort); }, Reach::ViaWiFi},
        {"wrong type", [&] { api.setReply("sessions.json", json{{"response", json::array({200})}}); }, Reach::ViaWiFi},
        {"offline", [&] { api.setFault("sessions.json", Fault::Http500); }, Reach::NotReachable},
    };
    ASSERT_NO_FATAL_FAILURE(login());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults and prepared replies are set separately, so both are cleared; otherwise the fault
        // of one case would decide the next.
        api.setFault("sessions.json", Fault::None);
        api.setReply("sessions.json", std::nullopt);
        c.arrange();
        foundation::Reachability::setInternetStatus(c.reach);
        account().login();
        // The log-in has failed before the screen exists, so the screen has to find the failure on
        // opening and not hear it as it happens.
        ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoginFailed; }));
        auto screen = openAccount();
        EXPECT_TRUE(showsLine("Status: Not signed in")) << shown();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), NetworkFailureMessage());
        ui::AlertBox::dismissAllForTests();
        // The reason has been told once by now: a further update leaves the status line as it is
        // and must not bring the alert back.
        screen->updateUI();
        EXPECT_EQ(alert(), nullptr);
        nav->popToRootViewController(false);
        driver.settle();
    }
    // The network is back, but the server fault of the last case is still in place because it is
    // cleared at the start of a pass. The two log-ins below fail through it.
    foundation::Reachability::setInternetStatus(Reach::ViaWiFi);

    // Opened while offline at start: its own log-in fails while it shows.
    account().setAccountStatusForTesting(MNAccountStatusOfflineAtStart);
    auto screen = openAccount();
    // Here the failure comes while the screen is already open, so the alert has to be waited for.
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), NetworkFailureMessage());
    EXPECT_TRUE(showsLine("Status: Not signed in")) << shown();
    ui::AlertBox::dismissAllForTests();
    nav->popToRootViewController(false);
    driver.settle();

    // A log-in whose caller hears the failure shows its own alert: the screen adds none.
    bool told = false;
    // The last callback takes the failure, so the caller has already been told. The screen shows
    // the status but must not report the same failure a second time.
    account().loginWithEmail("ann@example.com", "secret1", nullptr, nullptr, nullptr,
                             [&](const foundation::Error&) { told = true; });
    ASSERT_TRUE(waitFor([&] { return told; }));
    openAccount();
    EXPECT_TRUE(showsLine("Status: Not signed in")) << shown();
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(AccountScreensTest, ResendActivationAndTheLogOutOfTheAccountScreen) {
    api.addAccount({"cat@example.com", "secret3", 403});
    foundation::UserDefaults::standard().setString(onlineBackupEmailKey, "cat@example.com");
    auto screen = openAccount();
    // The status is set after opening because a screen opened while waiting for activation would
    // send a log-in of its own.
    account().setAccountStatusForTesting(MNAccountStatusWaitingForActivation);
    screen->updateUI();
    ASSERT_TRUE(driver.tap("Resend Activation Email"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "Please check your email cat@example.com for the activation link.");
    EXPECT_EQ(api.requestCount("users/send_activation.json"), 1u);
    ui::AlertBox::dismissAllForTests();

    // The account screen's log-out closes it and then this screen.
    ASSERT_NO_FATAL_FAILURE(login());
    screen->updateUI();
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.tap("Log Out"));
    // Two screens have to go: the presented stack, and the account screen beneath it. Either
    // condition alone could be met halfway.
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == root.get() && !screen->presentedViewController(); }));
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoggedOut);
}

// ---- E-mail preferences -----------------------------------------------------------------------

class EmailPreferencesTest : public AccountScreensTest {
protected:
    // The shape of a list entry, with its values inside an "email_campaign" object. The id is any
    // JSON value, so that tests can also send ids of the wrong kind.
    static json entry(json id, const std::string& title, bool subscribed) {
        return {{"email_campaign", {{"id", std::move(id)}, {"title", title}, {"subscribed", subscribed}}}};
    }
    // Returns when the list request has been sent and its reply worked in. The check is an EXPECT
    // because an ASSERT can be used only in a function that returns nothing.
    std::shared_ptr<MNEmailPreferencesTableViewController> openPreferences() {
        const auto before = api.requestCount(kList);
        auto screen = push(std::make_shared<MNEmailPreferencesTableViewController>(ui::TableViewStyle::Grouped));
        EXPECT_TRUE(waitFor([&] { return api.requestCount(kList) > before; }));
        settle(0.2);
        driver.settle();
        return screen;
    }
    static constexpr const char* kList = "api/v2/email_campaigns/preferences.json";
};

TEST_F(EmailPreferencesTest, AnEmptyListShowsOnlyTheHeaderAndUnusableEntriesAreLeftOut) {
    api.setReply(kList, json::array());
    auto screen = openPreferences();
    EXPECT_EQ(screen->title(), "Email Preferences");
    EXPECT_TRUE(showsLine("Header \"Select Emails You Want to Receive\""));
    EXPECT_FALSE(showsLine("Cell [0,0]"));
    nav->popToRootViewController(false);

    // Of the five entries, the number, the empty object and the one whose campaign is a text are
    // dropped. The two left move up to rows 0 and 1 without gaps.
    api.setReply(kList, json::array({entry(3, "Tips", true), 5, json::object(), json{{"email_campaign", "x"}},
                                     entry(4, "News", false)}));
    screen = openPreferences();
    EXPECT_EQ(screen->emailPreferences().size(), 2u);
    EXPECT_TRUE(showsLine("Cell [0,0] \"Tips\" checkmark"));
    // The newline directly after the title shows that the row has no checkmark, as News is not
    // subscribed.
    EXPECT_TRUE(showsLine("Cell [0,1] \"News\"\n"));
}

TEST_F(EmailPreferencesTest, ATapSendsTheChangeWithASpinnerAndTheReplyReplacesTheEntry) {
    ASSERT_NO_FATAL_FAILURE(login());
    // The entry starts out subscribed, so a tap on it asks the server to unsubscribe campaign 7.
    const std::string path = "api/v2/email_campaigns/7/unsubscribe.json";
    api.setReply(kList, json::array({entry(7, "Cycle tips", true), entry(8, "News", false)}));
    api.setFault(path, Fault::Held);
    auto screen = openPreferences();
    auto& table = *screen->tableView();
    // The reply is held, so the driver must not wait for the screen to come to rest after the tap.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(waitFor([&] { return api.requestCount(path) == 1; }));
    EXPECT_EQ(api.server().lastRequest("/" + path)->method, "POST");
    EXPECT_EQ(screen->underProcessedIndexPath(), std::optional<ui::IndexPath>({0, 0}));
    // While one change is open the table takes no touches and is slightly faded, so a second
    // change cannot be sent before the first is answered.
    EXPECT_FALSE(table.isUserInteractionEnabled());
    EXPECT_EQ(table.alpha(), 0.9);
    auto cell = table.cellForRow({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ui::ActivityIndicator>(cell->accessoryView()), nullptr);
    // The spinner takes the place of the checkmark; the two are not shown together.
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessory::None);
    ASSERT_TRUE(gfx::snapshotScreen(shot("prefs_spinner.png")));
    // No other row reacts.
    EXPECT_FALSE(driver.tapRow(0, 1));
    EXPECT_EQ(api.requestCount("api/v2/email_campaigns/8/subscribe.json"), 0u);
    // The held request ends with a bare status, which no row can show: the entry stays.
    api.setFault(path, Fault::None);
    api.server().release();
    // The index path is cleared at the end of the request whatever the outcome, so it serves as
    // the sign that the change is over.
    ASSERT_TRUE(waitFor([&] { return !screen->underProcessedIndexPath(); }));
    driver.setSettles(true);
    driver.settle();
    // The old entry stays whole, still subscribed, and the person is told by an alert that the
    // change did not go through.
    EXPECT_EQ(screen->emailPreferences()[0], entry(7, "Cycle tips", true));
    ASSERT_NE(alert(), nullptr);
    ui::AlertBox::dismissAllForTests();

    // A campaign entry replaces the row's entry whole.
    api.setReply(path, entry(7, "Cycle tips (weekly)", false));
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(waitFor([&] { return !screen->underProcessedIndexPath(); }));
    driver.settle();
    EXPECT_EQ(screen->emailPreferences()[0], entry(7, "Cycle tips (weekly)", false));
    EXPECT_TRUE(table.isUserInteractionEnabled());
    EXPECT_EQ(table.alpha(), 1.0);
    EXPECT_TRUE(showsLine("Cell [0,0] \"Cycle tips (weekly)\"\n"));
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(EmailPreferencesTest, FailuresAndUnusableRepliesKeepTheEntry) {
    ASSERT_NO_FATAL_FAILURE(login());
    const std::string path = "api/v2/email_campaigns/7/unsubscribe.json";
    // A reply left empty means that none is prepared for the path.
    struct Case {
        const char* name;
        bool offline;
        std::optional<json> reply;
        Fault fault;
        std::string message;
    };
    const std::string server = "server";
    // A prepared JSON null is a reply, unlike the empty optional of the first two rows. The last
    // three cases are answered in readable JSON that still cannot be shown as a row.
    const Case cases[] = {
        {"offline", true, std::nullopt, Fault::Http500, "No internet connection."},
        {"server fault", false, std::nullopt, Fault::Http500, server},
        {"reply null", false, json(nullptr), Fault::None, server},
        {"reply without a title", false, json{{"email_campaign", {{"id", 7}, {"subscribed", false}}}}, Fault::None, server},
        {"reply of another shape", false, json{{"response", {{"status", 200}}}}, Fault::None, server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.setReply(kList, json::array({entry(7, "Cycle tips", true)}));
        api.setReply(path, c.reply);
        api.setFault(path, c.fault);
        auto screen = openPreferences();
        // The network goes away after the list has loaded, so it is the change that fails and not
        // the opening.
        foundation::Reachability::setInternetStatus(c.offline ? foundation::Reachability::Status::NotReachable
                                                              : foundation::Reachability::Status::ViaWiFi);
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), "Error");
        // A lost network is named as such; the other failures share one general message.
        EXPECT_EQ(alert()->message(), c.offline ? "No internet connection." : NetworkFailureMessage());
        EXPECT_EQ(screen->emailPreferences()[0], entry(7, "Cycle tips", true));
        EXPECT_TRUE(showsLine("Cell [0,0] \"Cycle tips\" checkmark"));
        // A failed change must also unlock the table, or no row could be tapped again.
        EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        nav->popToRootViewController(false);
        driver.settle();
    }
}

TEST_F(EmailPreferencesTest, OnlyWholeNumberIdsGoIntoARequest) {
    ASSERT_NO_FATAL_FAILURE(login());
    // All four have a title and a subscription, so they are listed as rows, but none has an id
    // that may go into a path: a text with slashes, a fraction, a digit kept as text and null.
    api.setReply(kList, json::array({entry("../../../email_changes", "Trap", true), entry(7.5, "Half", false),
                                     entry("7", "Text", false), entry(json(nullptr), "None", false)}));
    auto screen = openPreferences();
    // The total over all paths is compared, so a request sent to an unexpected address would be
    // noticed too.
    const auto before = api.server().requests().size();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(driver.tapRow(0, row));
        EXPECT_FALSE(screen->underProcessedIndexPath());
    }
    settle(0.3);
    EXPECT_EQ(api.server().requests().size(), before);
    EXPECT_EQ(api.requestCount("email_changes.json"), 0u);
    EXPECT_EQ(alert(), nullptr);

    struct Case {
        json id;
        std::optional<std::int64_t> sent;
    };
    // A number stored as 7.0 counts as 7, and -3 is accepted as a whole number. 1e300 is whole but
    // does not fit into 64 bits, and neither the text "7" nor true is a number.
    for (const auto& c : {Case{7, 7}, {json(7.0), 7}, {-3, -3}, {json(1e300), std::nullopt}, {"7", std::nullopt}, {true, std::nullopt}})
        EXPECT_EQ(MNEmailPreferencesTableViewController::campaignID(entry(c.id, "x", false)), c.sent) << c.id.dump();
}

// ---- Online account screen ----------------------------------------------------------------------

class AccountInfoTest : public AccountScreensTest {
protected:
    // Shows the screen as the root of a presented stack. Without a delegate nobody is told when it
    // finishes, so nothing outside the screen would close it.
    std::shared_ptr<OnlineAccountInfoViewController> presentInfo(bool withDelegate = true) {
        auto screen = std::make_shared<OnlineAccountInfoViewController>("OnlineAccountInfoViewController");
        if (withDelegate) screen->setDelegate(&heard);
        root->presentViewController(std::make_shared<ui::NavigationController>(screen), false);
        driver.settle();
        return screen;
    }
};

TEST_F(AccountInfoTest, SectionsAndRowsFollowTheStatus) {
    struct Case {
        std::uint64_t status;
        int sections;
        bool notice;
        std::vector<std::string> lines;
    };
    api.addAccount({"cat@example.com", "secret3", 403, 6});
    // The lines are parts of the dump that must appear. The seven stars stand for the seven
    // characters of secret1. Waiting for activation replaces the two fields with an account row
    // and the button for a new activation e-mail.
    const Case cases[] = {
        {MNAccountStatusActive, 2, false, {"TextField \"ann@example.com\"", "\"*******\"", "Cell [1,0] \"Log Out\"", "Cell [1,1] \"Delete Account\""}},
        {MNAccountStatusWaitingForActivation, 1, true, {"Cell [0,0] \"Account\" detail=\"ann@example.com\" >", "Cell [0,1] \"Resend Activation Email\""}},
        {MNAccountStatusLoggedOut, 1, false, {"TextField \"ann@example.com\"", "Cell [0,1]"}},
        {MNAccountStatusInvalidAccount, 1, false, {"TextField \"ann@example.com\""}},
    };
    // The inactive account's log-in brings its days left; the rows then follow the status.
    bool done = false;
    // Whichever callback the server's answer leads to ends the wait; what counts afterwards is the
    // number of days left.
    account().loginWithEmail(
        "cat@example.com", "secret3", [&](const MNUserInfo&) { done = true; }, [&](const foundation::Error&) { done = true; },
        [&] { done = true; }, [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(account().daysLeftBeforeExpiry(), 6);
    // The log-in above was for another address, while the rows expected below show this one.
    foundation::UserDefaults::standard().setString(onlineBackupEmailKey, "ann@example.com");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        account().setAccountStatusForTesting(c.status);
        auto screen = presentInfo();
        auto& table = *screen->loginTableView();
        EXPECT_EQ(screen->numberOfSections(table), c.sections);
        EXPECT_EQ(table.tableHeaderView() != nullptr, c.notice);
        // The notice already stands above the table when it is shown, so the first section's
        // header shrinks from 20 points to 1.
        EXPECT_EQ(screen->heightForHeader(table, 0), c.notice ? 1.0 : 20.0);
        const std::string rows = shown();
        for (const auto& line : c.lines) EXPECT_NE(rows.find(line), std::string::npos) << line << "\n" << rows;
        EXPECT_EQ(rows.find("secret"), std::string::npos);
        if (c.notice) {
            auto& notice = *screen->inactiveHeaderView();
            EXPECT_NE(notice.textLabel().text().find("Your activation link will expire in 6 days."), std::string::npos)
                << notice.textLabel().text();
            ASSERT_TRUE(gfx::snapshotScreen(shot("info_waiting.png")));
        }
        root->dismissViewController(false);
        driver.settle();
    }
    // Nothing stored: the two read-only rows are empty.
    account().removeAccountInfoSavedInUserDefaults();
    // The stored address and password are gone, so the fields fall back to empty texts and the
    // address field shows its placeholder.
    account().setAccountStatusForTesting(MNAccountStatusLoggedOut);
    auto screen = presentInfo();
    EXPECT_EQ(screen->emailAddress(), "");
    EXPECT_EQ(screen->password(), "");
    EXPECT_TRUE(showsLine("TextField placeholder=\"name@example.com\" disabled"));
}

TEST_F(AccountInfoTest, ResendShowsTheAddressTheServerReturns) {
    ASSERT_NO_FATAL_FAILURE(login());
    account().setAccountStatusForTesting(MNAccountStatusWaitingForActivation);
    // The returned address differs from the one logged in with, so the alert can be seen to quote
    // the reply.
    api.setReply("users/send_activation.json", json{{"response", {{"status", 200}, {"email", "typo@example.com"}}}});
    presentInfo();
    ASSERT_TRUE(driver.tap("Resend Activation Email"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "Please check your email typo@example.com for the activation link.");
}

TEST_F(AccountInfoTest, ChangeLoginEmailShowsTheServersAddress) {
    ASSERT_NO_FATAL_FAILURE(login());
    api.setReply("email_changes.json", json{{"response", {{"status", 200}, {"email", "new@example.com"}}}});
    auto screen = presentInfo();
    // Called directly, not through a row. The overlay has to be on the view as soon as the call
    // returns and gone once the alert is up.
    screen->changeLoginEmail();
    EXPECT_NE(screen->progressView()->superview(), nullptr);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(screen->progressView()->superview(), nullptr);
    EXPECT_EQ(alert()->message(), "Please check your email new@example.com for instructions to change your login email.");
    EXPECT_EQ(api.requestCount("email_changes.json"), 1u);
}

TEST_F(AccountInfoTest, DeletingAsksFirstAndSendsOneRequest) {
    ASSERT_NO_FATAL_FAILURE(login());
    presentInfo();
    ASSERT_TRUE(driver.tap("Delete Account"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Delete Account");
    EXPECT_EQ(alert()->message(), "Your account and all online backups will be deleted.");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    // Leaves time for a request that Cancel should have prevented.
    settle(0.2);
    EXPECT_EQ(api.requestCount("users/remove.json"), 0u);
    ASSERT_TRUE(driver.tap("Delete Account"));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // The delegate hears of the deletion after the server has answered, so the log is the thing to
    // wait for.
    ASSERT_TRUE(waitFor([&] { return !heard.log.empty(); }));
    EXPECT_EQ(heard.log, std::vector<std::string>{"deleted"});
    EXPECT_EQ(api.requestCount("users/remove.json"), 1u);
    EXPECT_EQ(api.server().lastRequest("/users/remove.json")->method, "DELETE");
}

TEST_F(AccountInfoTest, PushedWithoutADelegateALogOutLeavesTheScreenInPlace) {
    ASSERT_NO_FATAL_FAILURE(login());
    auto screen = std::make_shared<OnlineAccountInfoViewController>();
    // A pushed screen is left with the stack's back button, so it puts no button of its own on the
    // left.
    screen->setIsPushed(true);
    screen->setHideNavigationBarOnPop(true);
    push(screen);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), nullptr);
    ASSERT_TRUE(driver.tap("Log Out"));
    ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
    settle(0.2);
    // Logging out changes the account, but closing is the delegate's part. With none set the
    // screen stays until the person goes back.
    EXPECT_EQ(nav->topViewController(), screen.get());
    ASSERT_TRUE(driver.back());
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(AccountInfoTest, LeavingWhileARequestRunsCancelsItWithoutAnAlert) {
    ASSERT_NO_FATAL_FAILURE(login());
    account().setAccountStatusForTesting(MNAccountStatusWaitingForActivation);
    // Held so that the request is still open when the screen is dismissed.
    api.setFault("users/send_activation.json", Fault::Held);
    auto screen = presentInfo();
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Resend Activation Email"));
    ASSERT_TRUE(waitFor([&] { return api.requestCount("users/send_activation.json") == 1; }));
    ASSERT_NE(screen->resendActivationTask(), nullptr);
    root->dismissViewController(false);
    // Time for the dismissal to finish. The test's own pointer keeps the screen alive, so its task
    // can still be read afterwards.
    advance(0.5);
    EXPECT_EQ(screen->resendActivationTask(), nullptr);
    // The late answer must reach nobody: there is no screen left for its alert to belong to.
    api.server().release();
    settle(0.3);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(AccountInfoTest, TheTableShrinksWithTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(login());
    auto screen = presentInfo();
    const double full = screen->loginTableView()->frame().height;
    // A field added by the test brings up the keyboard, so the check does not depend on which of
    // the screen's own fields can be edited.
    auto field = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, 30});
    screen->view()->addSubview(field);
    driver.setSettles(false);
    field->becomeFirstResponder();
    advance(0.3);
    const double shorter = screen->loginTableView()->frame().height;
    EXPECT_LT(shorter, full);
    field->resignFirstResponder();
    // After 0.15 seconds the table is already growing back; full height is demanded after a
    // further 0.2, which makes 0.35 in all. Settling is off so that these moments can be seen.
    advance(0.15);
    EXPECT_GT(screen->loginTableView()->frame().height, shorter);
    advance(0.2);
    EXPECT_EQ(screen->loginTableView()->frame().height, full);
}

} // namespace
