#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/BackupDescriptionViewController.h"
#include "online/MNLogoutHandler.h"
#include "online/MNResetPasswordHandler.h"
#include "online/MNServiceConfiguration.h"
#include "online/OnlineAccountInfoViewController.h"
#include "online/OnlineBackupConfirmationViewController.h"
#include "online/RestoreViewController.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Driver.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "online/EmailBackup.h"
#include "views/MNLoadingView.h"
#include "tests/online/BackupTestSupport.h"
#include "tests/support/FullDevice.h"

namespace {
using json = nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;

// The log-out's own wording: it says "was problem" and carries no status page sentence. The other
// screens show serverProblem() instead, so the two texts can't stand in for each other.
const std::string kServiceError = "There was problem communicating with the server.  Please try again.";

// Records what a screen or handler told its owner, in order.
struct ScreenRecorder : MNLogoutHandlerDelegate,
                  RestoreViewControllerDelegate,
                  BackupDescriptionViewControllerDelegate,
                  OnlineBackupConfirmationViewControllerDelegate {
    // Both the handlers and the screens append here, so one comparison with a full list checks the
    // calls, their order and that none came twice.
    std::vector<std::string> log;
    void logoutHandlerDidFinish(MNLogoutHandler&) override { log.emplace_back("finish"); }
    void logoutHandlerDidFail(MNLogoutHandler&) override { log.emplace_back("fail"); }
    void restoreViewControllerDidFinish(RestoreViewController&) override { log.emplace_back("restore finished"); }
    bool backupDescriptionViewControllerDidFinish(BackupDescriptionViewController&) override {
        log.emplace_back("schedule finished");
        // With true returned here, the tests below find the screen still open after "Done":
        // closing it is left to the owner.
        return true;
    }
    bool onlineBackupConfirmationViewControllerDidFinish(OnlineBackupConfirmationViewController&) override {
        log.emplace_back("notice finished");
        return true;
    }
};
// Answers nothing.
struct Silent : MNLogoutHandlerDelegate {};

// Fixture that builds the window on demand. A test may call push() or present() straight away, or
// openRoot() first when it needs nav or root for a handler.
class OnlineScreensTest : public backupservicetest::BackupServiceTest {
protected:
    // The network status is set through a static call, so a test that ends offline, as the last
    // password reset row does, would pass that on to the next test. The window is released by hand
    // because members are destroyed in reverse order of declaration, which would drop root and nav
    // before it.
    ~OnlineScreensTest() override {
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        window.reset();
        runLoop();
    }

    // A root screen in a navigation controller of a fresh key window.
    std::shared_ptr<ui::NavigationController> openRoot() {
        // Each call replaces root, nav and window. A handler that was given the earlier nav stays
        // with the earlier stack, so loops that call this again also make a new handler.
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
        return nav;
    }
    // As the account screen opens it: pushed.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        // Opens a root only when there is none, so further pushes in one test stack up on the same
        // controller. A test that wants a fresh stack resets nav first.
        if (!nav) openRoot();
        nav->pushViewController(screen, true);
        driver.settle();
    }
    // As the login flow opens it: presented in a new navigation controller.
    void present(const std::shared_ptr<ui::ViewController>& screen) {
        if (!nav) openRoot();
        // The screen gets a navigation controller of its own, so nav still shows root as its top
        // screen. Whether the screen has closed is read from root->presentedViewController().
        root->presentViewController(std::make_shared<ui::NavigationController>(screen), true);
        driver.settle();
    }
    // Not tied to a screen: it returns whichever alert is up. A loop must therefore dismiss its
    // alert before the next round, or a wait for "an alert" would end at once on the old one.
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }
    // Built at run time because the last sentence comes from the service configuration. The blank
    // line and the two spaces after "server." are part of the compared text.
    std::string serverProblem() const {
        return "There was a problem communicating with the server.  Please try again.\n\n" +
               MNServiceConfiguration::testConfiguration()->statusPageSentence();
    }
    // Lists what the server has recorded so far, as method and path, for example "GET
    // /logout.json". The list also holds the requests of the login and of earlier rounds, so a
    // caller notes the size beforehand and compares only the tail.
    std::vector<std::string> pathsAsked() {
        std::vector<std::string> paths;
        for (const auto& r : api.server().requests()) paths.push_back(r.method + " " + r.path);
        return paths;
    }
    bool asked(const std::string& methodAndPath) {
        const auto paths = pathsAsked();
        return std::find(paths.begin(), paths.end(), methodAndPath) != paths.end();
    }

    ui::Driver driver;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> root;
};

// ---- Log-out -------------------------------------------------------------------------------

TEST_F(OnlineScreensTest, LogoutDeregistersTheDeviceFirstAndCoversTheTopScreen) {
    // The first round has the device in the account's list and expects a DELETE before the
    // log-out. The second has the same push token but an empty list, and expects the log-out
    // request alone.
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered);
        login();
        // Written as two lowercase hex digits per byte, 0x0A and 0xFF give "0aff", the token of
        // the listed device below. The leading zero matters: "aff" would not match, and id 7 for
        // the DELETE path would not be found.
        account().setDeviceToken({0x0A, 0xFF});
        auto user = *account().currentUserInfo();
        user.remoteDevices = json::array();
        if (registered)
            user.remoteDevices.push_back({{"remote_device",
                                           {{"id", 7},
                                            {"token", "0aff"},
                                            {"operating_system", "ios"},
                                            {"app_id", device::ApplicationInfo::main().bundleIdentifier()}}}});
        account().setCurrentUserInfo(user);
        api.setReply("api/v2/remote_devices/7.json", json{{"response", {{"status", 200}}}});
        openRoot();
        // Taken after login() and openRoot(), so that their requests stay out of the comparison.
        const auto before = api.server().requests().size();

        ScreenRecorder recorder;
        MNLogoutHandler handler;
        handler.setNavigationController(nav);
        handler.setDelegate(&recorder);
        handler.logout();
        // Checked before the run loop gets a turn: logout() has to put the loading view up itself
        // and not wait for the first reply.
        EXPECT_EQ(handler.loadingView().superview(), root->view().get());
        EXPECT_EQ(handler.loadingView().frame(), root->view()->bounds());
        ASSERT_TRUE(waitFor([&] { return !recorder.log.empty(); }));
        // Waits a little longer after the first call, so that a second one would still reach the
        // log and break the comparison with the single "finish".
        settle(0.05);

        EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
        EXPECT_EQ(handler.loadingView().superview(), nullptr);
        const auto all = pathsAsked();
        // Cuts off everything sent before logout(), which leaves this round's requests in the
        // order they arrived.
        std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
        std::vector<std::string> expected;
        if (registered) expected.emplace_back("DELETE /api/v2/remote_devices/7.json");
        // Deregistration has to come first. The comparison is of whole lists, so a swapped order
        // or an additional request fails as well.
        expected.emplace_back("GET /logout.json");
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(account().accountStatus(), MNAccountStatusLoggedOut);
        EXPECT_EQ(alert(), nullptr);
        // Keeps the token out of the next round's login().
        account().setDeviceToken({});
    }
}

TEST_F(OnlineScreensTest, LogoutFailuresShowTheServiceErrorAndSayWhatBecameOfTheAccount) {
    // The two rows fail at different points. With status 5 and a token the log-out stops before
    // its request, and the account keeps its status and credentials. With a 500 the request did go
    // out, and the account ends logged out without credentials although the delegate hears "fail".
    struct Case {
        const char* name;
        bool offlineWithToken; // status 5 and a push token: the deregistration refuses at once
        bool logoutFails;      // "logout.json" answered 500
        std::uint64_t statusAfter;
        bool credentialsKept;
    };
    const Case cases[] = {
        {"offline with a push token", true, false, MNAccountStatusLoginFailed, true},
        {"log-out answered 500", false, true, MNAccountStatusLoggedOut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login();
        if (c.offlineWithToken) {
            account().setDeviceToken({0x0A, 0xFF});
            // Has to follow login(), which leaves the account active and would overwrite the
            // status set here.
            account().setAccountStatusForTesting(MNAccountStatusLoginFailed);
        }
        api.setFault("logout.json", c.logoutFails ? Fault::Http500 : Fault::None);
        // Counts add up over the rounds, so the check below uses the difference and not the total.
        const auto logoutsBefore = api.requestCount("logout.json");
        openRoot();

        ScreenRecorder recorder;
        MNLogoutHandler handler;
        handler.setNavigationController(nav);
        handler.setDelegate(&recorder);
        handler.logout();
        ASSERT_TRUE(waitFor([&] { return !recorder.log.empty(); }));
        settle(0.05);

        EXPECT_EQ(recorder.log, std::vector<std::string>{"fail"});
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), kServiceError);
        EXPECT_EQ(alert()->buttonTitle(0), "OK");
        EXPECT_EQ(handler.loadingView().superview(), nullptr);
        EXPECT_EQ(account().accountStatus(), c.statusAfter);
        // The stored address stands for the credentials: empty means they were removed.
        EXPECT_EQ(!account().storedEmail().empty(), c.credentialsKept);
        // Zero for the first row shows that the failure was decided on the device. The second row
        // expects exactly one request, so a failed log-out is not tried again by itself.
        EXPECT_EQ(api.requestCount("logout.json") - logoutsBefore, c.offlineWithToken ? 0u : 1u);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        // Faults stay set until they are changed, so this is put back before the next round logs
        // in.
        api.setFault("logout.json", Fault::None);
        account().setDeviceToken({});
    }
}

TEST_F(OnlineScreensTest, LogoutTellsNoSilentDelegateAndNothingAfterCancel) {
    login();
    openRoot();
    {
        // This delegate overrides nothing, so the handler's calls land in the interface's
        // defaults. The block ends the handler before the account is logged in again.
        Silent silent;
        MNLogoutHandler handler;
        handler.setNavigationController(nav);
        handler.setDelegate(&silent);
        handler.logout();
        // There is no log to wait on here, so the account's own status tells when the log-out is
        // done.
        ASSERT_TRUE(waitFor([&] { return account().accountStatus() == MNAccountStatusLoggedOut; }));
        settle(0.05);
        EXPECT_EQ(handler.loadingView().superview(), nullptr);
    }
    login();
    ScreenRecorder recorder;
    MNLogoutHandler handler;
    handler.setNavigationController(nav);
    handler.setDelegate(&recorder);
    handler.logout();
    // Follows logout() with no turn of the run loop in between, so no reply can have been handled
    // yet.
    handler.cancel();
    // Nothing is expected to happen, so there is no condition to wait for. Half a second gives a
    // late reply time to show itself.
    settle(0.5);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(handler.loadingView().superview(), nullptr);
    // Cancelling leaves the account as login() made it: the local log-out has not taken place
    // either.
    EXPECT_EQ(account().accountStatus(), MNAccountStatusActive);
}

// ---- Password reset ------------------------------------------------------------------------

TEST_F(OnlineScreensTest, PasswordResetRepliesAndFailures) {
    struct Case {
        const char* name;
        std::optional<json> reply; // none: the stand-in's own
        bool fails;
        bool reachable;
        std::string title, message;
    };
    // The status that counts is the one inside the JSON body, so "no account" is a normal reply
    // holding 404. A body without a status is a server problem even though it carries an address.
    // The offline row keeps the 500 fault, and the lost connection decides its message.
    const Case cases[] = {
        {"sent", json{{"response", {{"status", 200}, {"email", "reply@example.com"}}}}, false, true, "",
         "Please check your email reply@example.com for the reset password link."},
        {"no account", json{{"response", {{"status", 404}}}}, false, true, "",
         "This email does not have an account associated with it."},
        {"no status", json{{"response", {{"email", "reply@example.com"}}}}, false, true, "Error", serverProblem()},
        {"server error", std::nullopt, true, true, "Error", serverProblem()},
        {"offline", std::nullopt, true, false, "Error", "No internet connection."},
    };
    openRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.setReply("password_resets.json", c.reply);
        api.setFault("password_resets.json", c.fails ? Fault::Http500 : Fault::None);
        foundation::Reachability::setInternetStatus(c.reachable ? foundation::Reachability::Status::ViaWiFi
                                                                : foundation::Reachability::Status::NotReachable);
        MNResetPasswordHandler handler;
        // The typed address differs from the one in the replies, so the expected message of the
        // first row shows that the text quotes the reply and not the user's input.
        handler.resetPasswordOf("typed@example.com", root->view());
        EXPECT_EQ(handler.loadingView().superview(), root->view().get());
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        // The loading view has to be gone by the time the alert shows, on success and on failure
        // alike.
        EXPECT_EQ(handler.loadingView().superview(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        // The body is form-encoded, which turns "@" into "%40".
        EXPECT_EQ(api.server().lastRequest("/password_resets.json")->body, "email=typed%40example.com");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

TEST_F(OnlineScreensTest, PasswordResetAsksForTheAddressUntilOneIsGiven) {
    openRoot();
    MNResetPasswordHandler handler;
    // An empty address sends no request and brings up an alert that asks for one.
    handler.resetPasswordOf("", root->view());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Enter Account Email");
    EXPECT_EQ(alert()->message(), "");
    // Send with an empty field closes the question and brings it up again, so the next checks find
    // the same title and still no request.
    ASSERT_TRUE(driver.pressAlertButton("Send"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Enter Account Email");
    EXPECT_EQ(api.requestCount("password_resets.json"), 0u);

    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(api.requestCount("password_resets.json"), 0u);

    // Return sends the typed address exactly as the Send button does.
    const std::pair<const char*, std::function<bool()>> sends[] = {
        {"Send", [&] { return bool(driver.pressAlertButton("Send")); }},
        {"the window's Return", [] { return ui::sendKey({ui::Key::Return}); }},
        {"the keyboard's return key", [&] { return bool(driver.type("\n")); }},
    };
    size_t sent = 0;
    for (const auto& [name, send] : sends) {
        SCOPED_TRACE(name);
        MNResetPasswordHandler asking;
        asking.resetPasswordOf("", root->view());
        ASSERT_TRUE(driver.type("ann@example.com")); // the field takes the keyboard
        ASSERT_TRUE(send());
        driver.settle(); // the alert's way out, on the test's clock
        ++sent;
        // An exact count: an address sent twice, by the key and by the button, would pass the
        // expected value.
        ASSERT_TRUE(waitFor([&] { return api.requestCount("password_resets.json") == sent; }, 5));
        EXPECT_EQ(api.server().lastRequest("/password_resets.json")->body, "email=ann%40example.com");
        // The answer is told.
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 5));
        // The two spaces are meant. The address in this text comes from the reply, and here it
        // comes out empty, so nothing stands between them.
        EXPECT_EQ(alert()->message(), "Please check your email  for the reset password link.");
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }

    // A request cancelled while its answer is on its way tells nothing.
    api.setFault("password_resets.json", Fault::HeldAfterHandling);
    // Uses the handler whose first question was cancelled above, so a cancelled handler has to be
    // able to ask again.
    handler.showEmailEntryAlert();
    ASSERT_TRUE(driver.type("ann@example.com"));
    ASSERT_TRUE(driver.pressAlertButton("Send"));
    // Makes sure the request has reached the server before cancel(). Cancelled earlier, it might
    // never be sent, and the test would not cover an answer on its way.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("password_resets.json") == sent + 1; }));
    handler.cancel();
    // The held answer is let go only after the cancel, then gets a moment to arrive. An alert now
    // would mean the handler still listened.
    api.server().release();
    settle(0.2);
    EXPECT_EQ(alert(), nullptr);
}

// ---- Backup list and restore ---------------------------------------------------------------

TEST_F(OnlineScreensTest, LoggedOutTheListOffersTheAccountScreen) {
    account().setAccountStatusForTesting(MNAccountStatusLoggedOut);
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    EXPECT_EQ(screen->title(), "Restore");
    // No rows at all, not even the "No Backups Yet" row: a user who is logged out is told so by
    // the label, and the table's footer offers the log-in.
    EXPECT_EQ(screen->onlineTableView()->numberOfRows(0), 0);
    EXPECT_EQ(screen->errorLabel()->text(), "You are not logged in. Please log in to access your past backups.");
    EXPECT_EQ(screen->errorLabel()->superview(), screen->contentSubview());
    EXPECT_EQ(screen->errorLabel()->frame().y, 150);
    EXPECT_EQ(screen->onlineTableView()->tableFooterView().get(), screen->loginView());
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()); // pushed without a delegate
    ASSERT_TRUE(driver.tap("Log In"));
    // The account screen comes inside a navigation controller of its own, so it takes two steps to
    // reach it: the presented controller first, then its top screen.
    auto* presented = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* accountScreen = dynamic_cast<OnlineAccountInfoViewController*>(presented->topViewController());
    ASSERT_NE(accountScreen, nullptr);
    EXPECT_EQ(accountScreen->title(), "Account");
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(OnlineScreensTest, TheListShowsItsRowsOrItsEmptyRow) {
    login();
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    // The request may already be over at the first look, so either sign will do: no task is left,
    // or the server has counted a request.
    ASSERT_TRUE(waitFor([&] { return !screen->getBackupsTask() || api.requestCount("backups.json") > 0; }));
    settle();
    auto* table = screen->onlineTableView();
    // The empty list still has one row, a placeholder 44 high, where rows of real backups are 56.
    // A row count of 1 alone does not mean there is a backup.
    ASSERT_EQ(table->numberOfRows(0), 1);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "No Backups Yet");
    EXPECT_EQ(table->rectForRow({0, 0}).height, 44);
    EXPECT_EQ(screen->errorLabel()->text(), "");
    ASSERT_TRUE(driver.tapRow(0, 0));
    EXPECT_EQ(alert(), nullptr);
    // Tapping the placeholder selects nothing: the index stays at -1 and no restore is offered.
    EXPECT_EQ(screen->selectedBackupIndex(), -1);

    api.addBackup("ann@example.com", "older", 2048, "");
    api.addBackup("ann@example.com", "newer", 5000, "Ann's phone");
    // The screen asked for its list when it opened, before these backups existed, so it has to be
    // told to ask again.
    screen->updateUI();
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 2; }));
    settle();
    ASSERT_EQ(table->numberOfRows(0), 2);
    struct Row {
        std::string text, size, device;
    };
    // Sizes are in units of 1024 with one decimal: 5000 / 1024 = 4.88 gives "4.9 KB", and 2048 /
    // 1024 gives "2.0 KB". The backup added last carries the later date and comes first. The date
    // text ends in a line break and a space, which belong to the comparison.
    const Row rows[] = {{"Apr 2, 2018, 8:00 AM\n ", "4.9 KB", "Ann's phone"},
                        {"Apr 1, 2018, 8:00 AM\n ", "2.0 KB", ""}}; // newest first
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto cell = table->cellForRow({0, i});
        EXPECT_EQ(table->rectForRow({0, i}).height, 56);
        EXPECT_EQ(cell->textLabel()->text(), rows[i].text);
        // The cell's extra labels are found by tag, 6 for the size and 5 for the device. The
        // device label exists even when its text is empty, as in the second row.
        auto size = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(6));
        auto device = std::dynamic_pointer_cast<ui::Label>(cell->contentView().viewWithTag(5));
        ASSERT_TRUE(size && device);
        EXPECT_EQ(size->text(), rows[i].size);
        EXPECT_EQ(size->textColor(), (ui::Color{0, 122.0 / 255.0, 1, 1}));
        EXPECT_EQ(size->textAlignment(), ui::TextAlignment::Right);
        EXPECT_EQ(device->text(), rows[i].device);
    }
    EXPECT_NE(driver.dump().find("Choose a backup..."), std::string::npos);
}

TEST_F(OnlineScreensTest, AConfirmedRestoreReplacesTheRecordsAndTellsEveryoneInOrder) {
    login();
    ASSERT_TRUE(backUp().blocks == std::vector<std::string>{"completion"});
    const auto periods = count("periods");
    ASSERT_GT(periods, 0);
    // Emptying the table after the backup makes the restore visible: the count goes from 0 back to
    // the number noted above. The check for more than 0 keeps that comparison from passing on an
    // empty table.
    ASSERT_TRUE(live().executeUpdate("DELETE FROM periods", {}));

    ScreenRecorder recorder;
    std::vector<std::string> order;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        RestoreDoneNotification, [&](const foundation::Notification&) { order.emplace_back("posted"); });
    auto screen = std::make_shared<RestoreViewController>();
    screen->setDelegate(&recorder);
    present(screen);
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()); // "Done" for the login flow
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();

    // Cancel keeps the chosen row and restores nothing.
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "Would you like to restore from your backup done on Apr 2, 2018?");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    settle();
    EXPECT_EQ(screen->selectedBackupIndex(), 0);
    EXPECT_EQ(count("periods"), 0);
    EXPECT_TRUE(order.empty());

    // The same row is tapped again while it is still the selected one, and it has to bring up the
    // question once more.
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // The progress view is up as soon as OK is pressed, before the backup has been fetched.
    EXPECT_EQ(screen->progressView()->superview(), screen->contentSubview());
    ASSERT_TRUE(waitFor([&] { return !recorder.log.empty(); }));
    settle();
    // The notification goes out before the delegate hears of it.
    order.insert(order.end(), recorder.log.begin(), recorder.log.end());
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "restore finished"}));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Restore Successful");
    EXPECT_EQ(screen->progressView()->superview(), nullptr);
    EXPECT_EQ(count("periods"), periods);
}

TEST_F(OnlineScreensTest, UnusableBackupRepliesShowNotFoundAndFetchNothing) {
    login();
    const auto id = api.addBackup("ann@example.com", "b", 2048, "Ann's phone");
    const std::string path = "backups/" + std::to_string(id) + ".json";
    struct Case {
        const char* name;
        std::optional<json> reply;
    };
    // Covers a refusal inside the body, a missing or empty url, a url that is not a web address,
    // and values of the wrong JSON type. All of them have to end in the same alert without an
    // exception from reading the reply.
    const Case cases[] = {
        {"inner 404", json{{"response", {{"status", 404}}}}},
        {"no url", json{{"response", {{"status", 200}}}}},
        {"empty url", json{{"response", {{"status", 200}, {"url", ""}}}}},
        {"local file", json{{"response", {{"status", 200}, {"url", "file:///etc/passwd"}}}}},
        {"url not a text", json{{"response", {{"status", 200}, {"url", 5}}}}},
        {"response no object", json{{"response", "ok"}}},
    };
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One screen serves all the rows, so every failed restore has to leave the list ready for
        // the next tap.
        api.setReply(path, c.reply);
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        // Pressing OK closed the question, so the next alert to appear is the result.
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), "Not found");
        EXPECT_EQ(alert()->message(), "Backup file not found. Please try another one");
        EXPECT_EQ(screen->progressView()->superview(), nullptr);
        EXPECT_EQ(count("periods"), 12); // nothing fetched, nothing restored
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

TEST_F(OnlineScreensTest, BadBackupDocumentsNameTheirFault) {
    login();
    api.addBackup("ann@example.com", "b", 2048, "");
    const auto id = api.backups("ann@example.com").at(0).value("id", std::int64_t{0});
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"no XML", "this is no backup"},
        {"empty", ""},
        {"XML of another kind", "<?xml version=\"1.0\"?><hosts><host>localhost</host></hosts>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is really stored and the reply points to it, so the download succeeds and
        // only the content is at fault. Each round overwrites the same object.
        storage.storeObject(std::string("/") + kBucket + "/garbage.xml", c.document, "text/xml");
        api.setReply("backups/" + std::to_string(id) + ".json",
                     json{{"response", {{"status", 200}, {"url", storage.baseURL() + "/" + kBucket + "/garbage.xml"}}}});
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), "Invalid Backup File");
        EXPECT_EQ(alert()->message(), "This backup cannot be read: it is damaged or incomplete, or is no Menolia "
                                      "backup. Your data has not been changed. Please try another one.");
        EXPECT_EQ(screen->progressView()->superview(), nullptr);
        EXPECT_EQ(count("periods"), 12); // the seeded records stay
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

// A device without space is told as such: "Invalid Backup File" could make the user delete a
// good backup, the server-problem message would send them looking for a fault elsewhere.
TEST_F(OnlineScreensTest, ARestoreOnAFullDeviceSaysTheDeviceIsFull) {
    login();
    ASSERT_EQ(backUp().blocks, std::vector<std::string>{"completion"});
    // Leaves the device one period short of the backup. A restore that went through would raise
    // the count by one, so an unchanged count shows that the records were left alone. With equal
    // counts the check could not tell the difference.
    ASSERT_TRUE(live().executeUpdate("DELETE FROM periods WHERE rowid = (SELECT min(rowid) FROM periods)", {}));
    const auto periods = count("periods");
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();
    // Two amounts of free space: none, and 64 * 1024 = 65536, which is still too little. Both have
    // to give the same alert and leave the records as they were.
    for (std::uint64_t free : {0, 64 * 1024}) {
        SCOPED_TRACE(free);
        // Lives for one round: it is set up before the tap, after the list has loaded, so the
        // shortage meets the restore and not the preparation.
        testsupport::FullDevice device(free);
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), "Device Full");
        EXPECT_EQ(alert()->message(),
                  "There is not enough free space on this device to restore your data. Please free up some space and "
                  "try again.");
        EXPECT_EQ(screen->progressView()->superview(), nullptr);
        EXPECT_EQ(count("periods"), periods);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

// A list reply that cannot be read is a failed request, not an account without backups.
TEST_F(OnlineScreensTest, AListThatCannotBeReadShowsTheFailureAndNoEmptyRow) {
    login();
    api.addBackup("ann@example.com", "b", 2048, "");
    // The first three rows spoil the reply itself. The last two are valid JSON with status 200
    // whose items are of the wrong type or missing, which must not be taken for an empty list.
    const struct {
        const char* what;
        Fault fault;
        std::optional<json> reply;
    } cases[] = {
        {"malformed", Fault::MalformedJSON, std::nullopt},
        {"cut short", Fault::CutShort, std::nullopt},
        {"a sign-in page", Fault::HtmlPage, std::nullopt},
        {"items that are no list", Fault::None, json{{"response", {{"status", 200}, {"items", "none"}}}}},
        {"no items", Fault::None, json{{"response", {{"status", 200}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.setFault("backups.json", c.fault);
        api.setReply("backups.json", c.reply);
        // A new screen in each round, because opening it is what sends the list request. The
        // back() at the end of the round takes it off the stack again.
        auto screen = std::make_shared<RestoreViewController>();
        push(screen);
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        settle();
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), serverProblem());
        // An account without backups would show 1 row here, the placeholder, so 0 is what tells a
        // failure from an empty list.
        EXPECT_EQ(screen->onlineTableView()->numberOfRows(0), 0);
        EXPECT_EQ(driver.dump().find("No Backups Yet"), std::string::npos);
        EXPECT_EQ(screen->progressView()->superview(), nullptr);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        ASSERT_TRUE(driver.back());
    }
    // A list that arrives after a failure replaces the empty screen.
    api.setFault("backups.json", Fault::None);
    api.setReply("backups.json", std::nullopt);
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();
    EXPECT_EQ(screen->onlineTableView()->numberOfRows(0), 1);
}

TEST_F(OnlineScreensTest, TheConfirmedBackupIsRestoredEvenWhenTheListChanges) {
    login();
    // The older backup comes first in the reply and the rows keep that order, so row 1 is id 22 of
    // March 3.
    const json a = {{"backup", {{"id", 11}, {"created_at", "2018-03-01T13:00:00Z"}, {"item_file_size", 10}}}};
    const json b = {{"backup", {{"id", 22}, {"created_at", "2018-03-03T13:00:00Z"}, {"item_file_size", 20}}}};
    api.setReply("backups.json?count15=1", std::nullopt);
    api.setReply("backups.json", json{{"response", {{"status", 200}, {"items", json::array({a, b})}}}});
    // The 404 ends the restore after its first request. That is enough, as the test only needs to
    // see which id was asked for.
    api.setReply("backups/22.json", json{{"response", {{"status", 404}}}});
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 2; }));
    settle();
    ASSERT_TRUE(driver.tapRow(0, 1));
    EXPECT_EQ(alert()->message(), "Would you like to restore from your backup done on Mar 3, 2018?");

    // The list shrinks while the question is still open. Row 1 was chosen from two entries and now
    // only index 0 exists, so looking the backup up by index after OK would read past the end. The
    // backup has to be remembered from the tap.
    api.setReply("backups.json", json{{"response", {{"status", 200}, {"items", json::array({b})}}}});
    screen->updateUI();
    ASSERT_TRUE(waitFor([&] { return screen->backupListArray().size() == 1; }));
    settle();
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    ASSERT_TRUE(waitFor([&] { return api.requestCount("backups/22.json") == 1; }));
    settle();
    EXPECT_EQ(api.requestCount("backups/11.json"), 0u);
    // The index is not adjusted to the new list: it is still 1 with a single entry. Code that uses
    // it has to check the range first.
    EXPECT_EQ(screen->selectedBackupIndex(), 1);
}

TEST_F(OnlineScreensTest, LeavingTheListCancelsItsRequestAndShowsNothing) {
    login();
    api.setFault("backups.json", Fault::Held);
    driver.setOutsideWorkWait(0.2); // the held request is outside work the driver would wait for
    auto screen = std::make_shared<RestoreViewController>();
    push(screen);
    // Waits until the request has arrived, so that leaving the screen cancels one that is under
    // way.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("backups.json") == 1; }));
    EXPECT_EQ(screen->progressView()->superview(), screen->contentSubview());
    ASSERT_TRUE(driver.back());
    EXPECT_FALSE(screen->getBackupsTask());
    // Switched to a failure before the release, because a failed list request is the kind that
    // shows an alert. A screen that still listened would be more easily noticed than with a good
    // reply.
    api.setFault("backups.json", Fault::Http500);
    api.server().release();
    settle(0.5);
    EXPECT_EQ(alert(), nullptr);
}

// ---- Schedule and activation notice -------------------------------------------------------

TEST_F(OnlineScreensTest, TheScheduleChooserStoresAChoiceAtOnce) {
    struct Case {
        const char* name;
        bool pushed;
    };
    for (const auto& c : {Case{"pushed", true}, Case{"presented", false}}) {
        SCOPED_TRACE(c.name);
        // Starts from no stored choice. A missing key reads as false, which is the first row,
        // "Monthly"; the second row stores true.
        foundation::UserDefaults::standard().removeObjectForKey(onlineBackupScheduleKey);
        ScreenRecorder recorder;
        auto screen = std::make_shared<BackupDescriptionViewController>();
        screen->setIsPush(c.pushed);
        if (!c.pushed) screen->setDelegate(&recorder);
        // Without this the second round would present its screen on the first round's root. With
        // nav empty, push() and present() open a new window.
        nav.reset();
        c.pushed ? push(screen) : present(screen);
        EXPECT_EQ(screen->title(), "Schedule");
        auto* table = screen->backupMessageTableView();
        // A chosen row needs both the checkmark and the bold font, so a false result proves only
        // that one of them is missing. The font of the row left behind is therefore checked
        // separately below.
        auto checked = [&](int row) {
            auto cell = table->cellForRow({0, row});
            return cell->accessoryType() == ui::TableViewCellAccessory::Checkmark &&
                   cell->textLabel()->font() == ui::Font::boldSystemFont(17);
        };
        EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "Monthly");
        EXPECT_TRUE(checked(0));
        EXPECT_FALSE(checked(1));

        ASSERT_TRUE(driver.tapRow(0, 1));
        // Read right after the tap, while the screen is still open: the choice does not wait for
        // "Done" or for going back.
        EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(onlineBackupScheduleKey));
        EXPECT_TRUE(checked(1));
        EXPECT_FALSE(checked(0));
        EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->font(), ui::Font::systemFont(17));

        ASSERT_TRUE(driver.tapRow(0, 0));
        EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(onlineBackupScheduleKey));
        EXPECT_TRUE(checked(0));

        // Only the presented form has the button. The pushed one is left with the back button of
        // its navigation controller.
        EXPECT_EQ(static_cast<bool>(screen->navigationItem().rightBarButtonItem()), !c.pushed);
        if (c.pushed) {
            ASSERT_TRUE(driver.back());
            EXPECT_EQ(nav->topViewController(), root.get());
        } else {
            ASSERT_TRUE(driver.tap("Done"));
            EXPECT_EQ(recorder.log, std::vector<std::string>{"schedule finished"});
            EXPECT_NE(root->presentedViewController(), nullptr); // the flow closes it
        }
    }
}

TEST_F(OnlineScreensTest, TheActivationNoticeNamesTheStoredAddress) {
    // The notice takes its address from the user defaults, so this has to be stored before the
    // screen is opened.
    foundation::UserDefaults::standard().setString(onlineBackupEmailKey, "ann@example.com");
    auto notice = std::make_shared<OnlineBackupConfirmationViewController>();
    present(notice);
    EXPECT_EQ(notice->title(), "Almost There!");
    EXPECT_TRUE(notice->navigationItem().hidesBackButton());
    EXPECT_EQ(notice->confirmationMessageLabel()->text(),
              "We emailed an activation link to ann@example.com. You will need to click on the link to activate "
              "your account.\n\n*If you do not see the activation email, please check your spam folder.");
    ASSERT_TRUE(driver.tap("Done")); // no delegate: it dismisses itself
    EXPECT_EQ(root->presentedViewController(), nullptr);

    ScreenRecorder recorder;
    auto told = std::make_shared<OnlineBackupConfirmationViewController>();
    told->setDelegate(&recorder);
    push(told);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(recorder.log, std::vector<std::string>{"notice finished"});
    // With a delegate that returns true the notice stays on top after "Done", where the one
    // without a delegate closed itself.
    EXPECT_EQ(nav->topViewController(), told.get());
}

} // namespace
