#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/EmailRestoreViewController.h"
#include "online/MNAccountSetupTableViewController.h"
#include "online/MNAuthenticationStartupViewController.h"
#include "online/MNBackupSignupViewController.h"
#include "online/MNGetStartedViewController.h"
#include "online/MNLoginViewController.h"
#include "online/OnlineBackupConfirmationViewController.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "views/MNTextHeaderView.h"
#include "tests/online/BackupTestSupport.h"
#include "tests/online/OnlineScreenFixture.h"

namespace {

// Keeps the animated flag of each screen change the stack announces, so a test can check both how
// many changes there were and whether they were animated.
struct Shown : ui::NavigationControllerDelegate {
    std::vector<bool> animated;
    void willShowViewController(ui::NavigationController&, ui::ViewController&, bool a) override { animated.push_back(a); }
};

// Listens to the login form and to the setup screen at once and writes both into one log, so order
// and duplicates show up in a single comparison. Each callback passes on the result of heard();
// the form takes that bool as the sign whether its delegate dealt with the outcome.
struct LoginHeard : MNLoginViewControllerDelegate,
                    MNAccountSetupTableViewControllerDelegate,
                    backupservicetest::HeardLog {
    bool loginViewControllerDidLogin(MNLoginViewController&) override { return heard("login"); }
    bool loginViewControllerDidLoginButDeclinedInvitation(MNLoginViewController&) override { return heard("declined"); }
    bool loginViewControllerDidLogout(MNLoginViewController&) override { return heard("logout"); }
    // The "setup" prefix keeps these entries apart from those of a login form. A login made
    // through the setup screen must log "setup finished" and not "login".
    bool accountSetupTableViewControllerDidFinish(MNAccountSetupTableViewController&) override {
        return heard("setup finished");
    }
    bool accountSetupTableViewControllerDidDeclineInvitation(MNAccountSetupTableViewController&) override {
        return heard("setup declined");
    }
};

// The screens are presented over the window's root.
class LoginScreensTest : public backupservicetest::OnlineScreenTest {
protected:
    // The root has to be in a window before a test body presents anything over it; the fixtures
    // derived from this one rely on that too.
    LoginScreensTest() { showInWindow(root); }
    // A screen at the root of a stack presented over the window's root, as its openers show it.
    std::shared_ptr<ui::NavigationController> present(const std::shared_ptr<ui::ViewController>& screen) {
        auto stack = std::make_shared<ui::NavigationController>(screen);
        // Presented without animation and then settled, so the caller can query or tap the screen
        // as soon as this returns.
        root->presentViewController(stack, false);
        driver.settle();
        return stack;
    }
    // The setUp callback runs before the form is presented, so its options are in place when the
    // screen first appears. The returned pointer keeps the form alive after a dismissal, which the
    // release test has to undo by hand.
    std::shared_ptr<MNLoginViewController> presentLogin(const std::function<void(MNLoginViewController&)>& setUp = {}) {
        auto form = std::make_shared<MNLoginViewController>();
        if (setUp) setUp(*form);
        present(form);
        return form;
    }
    // Types into the two rows of section 0, address first. The closing wait lets the form's
    // enabling delay run out, so the Log In button already reflects both texts on return. A failed
    // ASSERT in here ends this helper, not the test that called it.
    void typeCredentials(const std::string& email, const std::string& password) {
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(driver.type(email));
        ASSERT_TRUE(driver.tapRow(0, 1));
        ASSERT_TRUE(driver.type(password));
        driver.wait(MNLoginViewController::kEnableDelay);
    }

    // Handed to screens by address as their delegate. Tests that check the log in a loop clear it
    // at the start of each round.
    LoginHeard heard;
};

// ---- Login form ---------------------------------------------------------------------------

TEST_F(LoginScreensTest, StoredCredentialsFillTheFieldsMaskedAndLogInIsReadyAtOnce) {
    // Both texts are set before the form is shown and nothing waits afterwards, so the enabled
    // button below cannot come from the delay that follows typing.
    auto form = presentLogin([](MNLoginViewController& f) {
        f.setEmail("ann@example.com");
        f.setPassword("secret1");
        f.setShowLogoutOption(true);
    });
    EXPECT_EQ(form->emailTextField()->text(), "ann@example.com");
    EXPECT_EQ(form->passwordTextField()->text(), "secret1");
    EXPECT_TRUE(form->loginItem()->isEnabled());
    const std::string shown = driver.dump();
    EXPECT_NE(shown.find("\"ann@example.com\""), std::string::npos) << shown;
    // The password must not occur anywhere in the dump. Its seven characters show as seven
    // asterisks, which the next check looks for.
    EXPECT_EQ(shown.find("secret1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"*******\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("NavigationBar \"Log In\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("Button \"Cancel\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("Cell [1,0] \"Log Out\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("Button \"Forgot your password?\""), std::string::npos) << shown;
    // Without the option there is no restore button.
    EXPECT_FALSE(driver.shows("Restore from a backup email >"));
    ASSERT_TRUE(gfx::snapshotScreen(shot("login_stored.png")));

    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(LoginScreensTest, PartnerModeHasNextNoCancelAndTheInviteHeaderOnEverySection) {
    // The flag serves as input and as expected value: with partner true the title, the button text
    // and the section headers change, and the left bar item must be missing.
    for (bool partner : {false, true}) {
        SCOPED_TRACE(partner);
        auto form = presentLogin([partner](MNLoginViewController& f) {
            f.setPartnerLogin(partner);
            f.setShowLogoutOption(true);
        });
        auto& table = *form->tableView();
        EXPECT_EQ(form->title(), partner ? "Partner Log In" : "Log In");
        EXPECT_EQ(form->loginItem()->title(), partner ? "Next" : "Log In");
        EXPECT_EQ(form->navigationItem().leftBarButtonItem() == nullptr, partner);
        for (int section = 0; section < 2; ++section)
            EXPECT_EQ(form->titleForHeader(table, section),
                      partner ? std::optional<std::string>("Login with credentials from your email invite") : std::nullopt);
        // The first footer holds the forgot-password view, so its height has to follow that view's
        // frame; the second has a fixed height of 20.
        EXPECT_EQ(form->heightForFooter(table, 0), form->forgotPasswordView()->frame().height);
        EXPECT_EQ(form->heightForFooter(table, 1), 20.0);
        // Frees the root for the next round, which presents a new form over it.
        root->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(LoginScreensTest, LogInFollowsBothFieldsThreeTenthsOfASecondAfterTyping) {
    auto form = presentLogin();
    EXPECT_FALSE(form->loginItem()->isEnabled());
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.type("a@example.com"));
    // 0.5 is longer than the enabling delay, so the button is still off because the password is
    // empty, not because the delay is running.
    driver.wait(0.5);
    EXPECT_FALSE(form->loginItem()->isEnabled());
    ASSERT_TRUE(driver.tapRow(0, 1));
    ASSERT_TRUE(driver.type("x"));
    // 0.29 and then 0.01 bracket the delay of 0.3: the button must still be off just before the
    // end and on when it is reached.
    driver.wait(0.29);
    EXPECT_FALSE(form->loginItem()->isEnabled());
    driver.wait(0.01);
    EXPECT_TRUE(form->loginItem()->isEnabled());
    // Return in the address moves on to the password.
    ASSERT_TRUE(driver.tapRow(0, 0));
    // A typed newline stands for the Return key. The focus is checked on the password field
    // itself, since the texts do not change.
    ASSERT_TRUE(driver.type("\n"));
    EXPECT_TRUE(form->passwordTextField()->isFirstResponder());
}

TEST_F(LoginScreensTest, AWrongPasswordShowsTheAlertAndLogInComesBackWithTheTexts) {
    auto form = presentLogin();
    form->setDelegate(&heard);
    typeCredentials("ann@example.com", "wrong");
    ASSERT_TRUE(driver.tap("Log In"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), "Login Error");
    EXPECT_EQ(alert()->message(), "Wrong Password");
    // After the failure the button works again and both texts are kept, so the user can correct
    // the password and retry. The delegate hears nothing of a failed attempt.
    EXPECT_TRUE(form->loginItem()->isEnabled());
    EXPECT_EQ(form->emailTextField()->text(), "ann@example.com");
    EXPECT_EQ(form->passwordTextField()->text(), "wrong");
    EXPECT_TRUE(heard.log.empty());
}

TEST_F(LoginScreensTest, BackingOutOfDecliningEmptiesTheFieldsUntilSomethingIsTyped) {
    auto form = presentLogin([](MNLoginViewController& f) {
        f.setEmail("ann@example.com");
        f.setPassword("secret1");
    });
    // This flow is never started; it only fills the callback's parameter. The form reacts as if
    // its own flow had reported, with no request and no dialog.
    MNLoginFlow flow;
    form->loginFlowDidCancelDeclineInvitation(flow);
    EXPECT_EQ(form->emailTextField()->text(), "");
    EXPECT_EQ(form->passwordTextField()->text(), "");
    // Clearing the fields has to switch the button off as well, although nobody typed. Typing new
    // credentials switches it on again through the usual delay.
    EXPECT_FALSE(form->loginItem()->isEnabled());
    typeCredentials("b@example.com", "pw");
    EXPECT_TRUE(form->loginItem()->isEnabled());
    // A cancelled flow changes nothing.
    form->loginFlowDidCancel(flow);
    EXPECT_TRUE(form->loginItem()->isEnabled());
}

TEST_F(LoginScreensTest, OutcomesWithoutAnAnsweringDelegateCloseTheWholeStack) {
    // One outcome per row: whether a delegate is set, which callback is called, what the log must
    // hold and whether the root ends with nothing presented. For example, "login, none" expects an
    // empty log and a closed stack, while "login, delegate" expects "login" and a stack left open.
    struct Case {
        const char* name;
        bool delegate;
        void (*report)(MNLoginViewController&);
        std::vector<std::string> heard;
        bool closed;
    };
    // Static because report is a plain function pointer: the lambdas in the table may not capture,
    // but they can name objects of static duration.
    static MNLoginFlow flow;
    static MNLogoutHandler handler;
    const Case cases[] = {
        {"login, delegate", true, [](MNLoginViewController& f) { f.loginFlowDidFinish(flow); }, {"login"}, false},
        {"login, none", false, [](MNLoginViewController& f) { f.loginFlowDidFinish(flow); }, {}, true},
        {"declined, delegate", true, [](MNLoginViewController& f) { f.loginFlowDidDeclineInvitation(flow); }, {"declined"}, false},
        {"declined, none", false, [](MNLoginViewController& f) { f.loginFlowDidDeclineInvitation(flow); }, {}, true},
        {"logout, delegate", true, [](MNLoginViewController& f) { f.logoutHandlerDidFinish(handler); }, {"logout"}, false},
        {"logout, none", false, [](MNLoginViewController& f) { f.logoutHandlerDidFinish(handler); }, {}, true},
        {"logout failed", false, [](MNLoginViewController& f) { f.logoutHandlerDidFail(handler); }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.log.clear();
        // Pushed over another screen of the stack: the whole stack goes.
        auto first = std::make_shared<ui::ViewController>();
        // With another screen below the form, closing just the form would leave that screen
        // presented, and the rows that expect a closed stack would fail.
        auto stack = present(first);
        auto form = std::make_shared<MNLoginViewController>();
        if (c.delegate) form->setDelegate(&heard);
        stack->pushViewController(form, false);
        driver.settle();
        c.report(*form);
        driver.settle();
        EXPECT_EQ(heard.log, c.heard);
        EXPECT_EQ(root->presentedViewController() == nullptr, c.closed);
        // Rows with a delegate, and the failed logout, leave the stack up; it has to go before the
        // next row presents its own.
        root->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(LoginScreensTest, TheWelcomeStackClosesAfterALoginThroughItsForm) {
    auto welcome = std::make_shared<MNAuthenticationStartupViewController>(ui::TableViewStyle::Grouped);
    present(welcome);
    EXPECT_EQ(welcome->title(), "Welcome");
    ASSERT_TRUE(gfx::snapshotScreen(shot("welcome.png")));
    ASSERT_TRUE(driver.tap("Login"));
    auto* form = dynamic_cast<MNLoginViewController*>(driver.visibleViewController());
    ASSERT_NE(form, nullptr);
    // The welcome screen does not make itself the form's delegate. The form therefore handles the
    // finished login itself, and this is what takes the welcome stack down at the end.
    EXPECT_EQ(form->delegate(), nullptr);
    EXPECT_FALSE(form->showBackupList());
    EXPECT_FALSE(form->showBackupSchedule());
    typeCredentials("ann@example.com", "secret1");
    ASSERT_TRUE(gfx::snapshotScreen(shot("login.png")));
    ASSERT_TRUE(driver.tap("Log In"));
    // This login goes through the server, so the closing is awaited. The account is active by
    // then, and no alert has come up on the way.
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(account().accountStatus(), MNAccountStatusActive);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(LoginScreensTest, TheLogOutRowAndTheForgotPasswordButtonRunTheirHandlers) {
    // Logs in first so that there is a session to end. The wrapper stops the test if an assertion
    // inside login() fails, which would otherwise end that helper alone.
    ASSERT_NO_FATAL_FAILURE(login());
    auto form = presentLogin([](MNLoginViewController& f) {
        f.setShowLogoutOption(true);
        f.setEmail("ann@example.com");
    });
    form->setDelegate(&heard);

    ASSERT_TRUE(driver.tap("Forgot your password?"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(api.requestCount("password_resets.json"), 1u);
    // The body is form-encoded, so the @ of the address arrives as %40.
    EXPECT_NE(api.server().lastRequest("/password_resets.json")->body.find("ann%40example.com"), std::string::npos);
    // Searching backwards from position 0 can match at the very start alone, so this is a
    // starts-with check; the rest of the message is left open.
    EXPECT_EQ(alert()->message().rfind("Please check your email", 0), 0u);
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // The count is taken just before the tap, so requests made earlier do not matter: one tap must
    // add exactly one.
    const auto before = api.requestCount("logout.json");
    ASSERT_TRUE(driver.tap("Log Out"));
    ASSERT_TRUE(waitFor([&] { return !heard.log.empty(); }));
    EXPECT_EQ(heard.log, std::vector<std::string>{"logout"});
    EXPECT_EQ(api.requestCount("logout.json"), before + 1);
}

TEST_F(LoginScreensTest, ReleasingTheFormCancelsARunningLogin) {
    // The server takes the request but holds its reply until release() is called below, which
    // keeps the login under way while the form goes.
    api.setFault("sessions.json", testsupport::MakerApiStandIn::Fault::Held);
    auto form = presentLogin();
    form->setDelegate(&heard);
    typeCredentials("ann@example.com", "secret1");
    // A held request would keep the driver waiting for the screen to settle.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Log In"));
    // The button is the form's only sign of a login under way.
    EXPECT_FALSE(form->loginItem()->isEnabled());
    // Waits until the request has reached the server. Without this the form could be released
    // before the login had really begun, and the test would prove nothing about a running one.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("sessions.json") == 1; }));
    // Both observers are weak, so they do not keep the flow or the form alive and can show that
    // each is gone.
    ui::Weak<MNLoginFlow> flow(form->loginFlow());
    std::weak_ptr<MNLoginViewController> gone = form;
    // Dismissing drops the stack's hold on the form, and the advance lets that finish. The local
    // pointer must then be the last owner: if the running flow also owned the form, it would not
    // expire.
    root->dismissViewController(false);
    advance(0.5);
    form.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(flow.get(), nullptr);
    // The reply is let go after the form has died. The settle gives it time to arrive, and it must
    // neither reach the delegate nor raise an alert.
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(heard.log.empty());
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(LoginScreensTest, TheRestoreButtonSitsAtTheBottomAndOpensTheInstructions) {
    auto form = presentLogin([](MNLoginViewController& f) { f.setShowRestoreEmailOption(true); });
    // Frames are valid only after a layout pass, so one is forced before they are compared, and
    // again after the scroll.
    ui::View::layoutAllWindows();
    auto table = form->tableView();
    const ui::Rect placed = form->restoreEmailView()->frame();
    // The button ends at the table's lower edge less the safe area. The same sum has to hold at a
    // scroll offset of 30 as at 0.
    EXPECT_EQ(placed.maxY(), table->bounds().maxY() - table->safeAreaInsets().bottom);
    EXPECT_EQ(placed.width, table->bounds().width);
    // It stays there when the table scrolls.
    table->setContentOffset({0, 30});
    ui::View::layoutAllWindows();
    EXPECT_EQ(form->restoreEmailView()->frame().maxY(), table->bounds().maxY() - table->safeAreaInsets().bottom);
    table->setContentOffset({0, 0});
    ASSERT_TRUE(driver.tap("Restore from a backup email >"));
    auto* restore = dynamic_cast<EmailRestoreViewController*>(driver.visibleViewController());
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(driver.swipe(true));
    EXPECT_TRUE(driver.swipe(true));
    // Pages count from 0, so two swipes from the first page end on index 2, the third one.
    EXPECT_EQ(restore->pageInstructionsControl()->currentPage(), 2);
    ASSERT_TRUE(gfx::snapshotScreen(shot("restore3.png")));
}

// ---- Account setup screen -----------------------------------------------------------------

class AccountSetupTest : public LoginScreensTest {
protected:
    // The setup screen pushed over a first screen of a presented stack, as its openers do.
    std::shared_ptr<MNAccountSetupTableViewController> openSetup(
        const std::function<void(MNAccountSetupTableViewController&)>& setUp = {}) {
        // A screen below the setup makes a pop visible: the stack goes from two controllers to
        // one, which the tests check as a size of 1.
        first = std::make_shared<ui::ViewController>();
        stack = present(first);
        auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
        setup->setMessage("Why an account helps.");
        setup->setDelegate(&heard);
        // Runs after the defaults, so a test can replace the message or the delegate, and before
        // the push, so its options hold from the first appearance.
        if (setUp) setUp(*setup);
        stack->pushViewController(setup, false);
        driver.settle();
        return setup;
    }
    // Gives null when nothing is presented, when it is not a navigation stack, or when the top
    // screen is of another type. A null check in a test therefore also checks which screen came
    // up.
    template <class T>
    T* presentedTop(ui::ViewController& over) {
        auto* nav = dynamic_cast<ui::NavigationController*>(over.presentedViewController());
        return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
    }
    std::shared_ptr<ui::ViewController> first;
    std::shared_ptr<ui::NavigationController> stack;
};

TEST_F(AccountSetupTest, RowsFollowTheLoginOptionUnderTheMessage) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        auto setup = openSetup([hide](MNAccountSetupTableViewController& s) { s.setHideLoginOption(hide); });
        const std::string shown = driver.dump();
        EXPECT_NE(shown.find("Cell [0,0] \"Get a Free Menolia Account\" >"), std::string::npos) << shown;
        // The search includes the closing quote and the arrow of the row, so other text with "Log
        // In" in it does not count. The row must be missing exactly when hide is set.
        EXPECT_EQ(shown.find("\"Log In\" >") == std::string::npos, hide) << shown;
        EXPECT_EQ(setup->tableView()->tableHeaderView().get(), static_cast<ui::View*>(setup->headerView().get()));
        EXPECT_NE(shown.find("Why an account helps."), std::string::npos);
        root->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(AccountSetupTest, LoginFormCarriesTheOptionsAndALoginReturnsToTheRoot) {
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        heard.log.clear();
        auto setup = openSetup([animated](MNAccountSetupTableViewController& s) {
            // The backup schedule is not set here, yet the form is expected to have it on: the
            // setup screen turns it on itself.
            s.setShowBackupList(true);
            s.setShowRestoreEmailOption(true);
            s.setDisabledAnimationOnFinish(!animated);
        });
        ASSERT_TRUE(driver.tap("Log In"));
        auto* form = presentedTop<MNLoginViewController>(*setup);
        ASSERT_NE(form, nullptr);
        // The cast picks the delegate part of the setup object, since the form stores a pointer to
        // that interface and not to the whole screen.
        EXPECT_EQ(form->delegate(), static_cast<MNLoginViewControllerDelegate*>(setup.get()));
        EXPECT_TRUE(form->showBackupList());
        EXPECT_TRUE(form->showBackupSchedule());
        EXPECT_TRUE(form->showRestoreEmailOption());
        EXPECT_TRUE(driver.shows("Restore from a backup email >"));

        // Installed after the setup was pushed, so it records the way back and not the way in. The
        // single expected entry means one pop, animated unless the option disables it.
        Shown shown;
        stack->setDelegate(&shown);
        MNLoginFlow flow;
        form->loginFlowDidFinish(flow);
        driver.settle();
        EXPECT_EQ(setup->presentedViewController(), nullptr);
        EXPECT_EQ(stack->viewControllers().size(), 1u);
        EXPECT_EQ(heard.log, std::vector<std::string>{"setup finished"});
        EXPECT_EQ(shown.animated, std::vector<bool>{animated});
        root->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(AccountSetupTest, CancellingTheSignupPopsTheSetupSilently) {
    auto setup = openSetup();
    ASSERT_TRUE(driver.tap("Get a Free Menolia Account"));
    auto* signup = presentedTop<MNBackupSignupViewController>(*setup);
    ASSERT_NE(signup, nullptr);
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(stack->presentedViewController(), nullptr);
    // A cancelled sign-up still removes the setup screen, but the delegate is not told; a finished
    // one does both.
    EXPECT_TRUE(heard.log.empty());
}

TEST_F(AccountSetupTest, AFinishedSignupPopsTheSetupAndTellsTheDelegate) {
    auto setup = openSetup();
    ASSERT_TRUE(driver.tap("Get a Free Menolia Account"));
    auto* signup = presentedTop<MNBackupSignupViewController>(*setup);
    ASSERT_NE(signup, nullptr);
    // Just an argument for the callback and never shown, so the sign-up counts as finished without
    // a request.
    OnlineBackupConfirmationViewController confirmation;
    EXPECT_TRUE(signup->onlineBackupConfirmationViewControllerDidFinish(confirmation));
    driver.settle();
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(heard.log, std::vector<std::string>{"setup finished"});
}

TEST_F(AccountSetupTest, LogInHereReplacesTheSignupWithTheLoginForm) {
    auto setup = openSetup();
    ASSERT_TRUE(driver.tap("Get a Free Menolia Account"));
    ASSERT_NE(presentedTop<MNBackupSignupViewController>(*setup), nullptr);
    ASSERT_TRUE(driver.tap("Log in here."));
    // The same lookup that found the sign-up now finds the login form, so the setup screen is
    // still there and presents the other screen in its place.
    EXPECT_NE(presentedTop<MNLoginViewController>(*setup), nullptr);
    EXPECT_TRUE(heard.log.empty());
}

TEST_F(AccountSetupTest, SkipSitsAtTheBottomAndClosesThePresentedStack) {
    auto setup = openSetup([](MNAccountSetupTableViewController& s) { s.setShowSkipStepOption(true); });
    ui::View::layoutAllWindows();
    auto table = setup->tableView();
    const ui::Rect placed = setup->skipStepButton()->frame();
    EXPECT_EQ(placed.maxY(), table->bounds().maxY() - table->safeAreaInsets().bottom);
    // Unlike the restore button, which spans the table, this one is 10 narrower than it.
    EXPECT_EQ(placed.width, table->bounds().width - 10);
    EXPECT_EQ(placed.height, 44);
    ASSERT_TRUE(driver.tap("Skip this step >"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AccountSetupTest, TheBarHidesOnlyWhenTheSetupIsPopped) {
    auto setup = openSetup([](MNAccountSetupTableViewController& s) { s.setHideNavigationBarOnDisappear(true); });
    // A form presented over it leaves the bar alone.
    ASSERT_TRUE(driver.tap("Log In"));
    EXPECT_FALSE(stack->isNavigationBarHidden());
    // Removes the form but leaves the setup on the stack, so that the step back pops the setup
    // itself.
    setup->dismissViewController(false);
    driver.settle();
    ASSERT_TRUE(driver.back());
    EXPECT_TRUE(stack->isNavigationBarHidden());
}

// ---- Welcome and get-started screens ------------------------------------------------------

TEST_F(LoginScreensTest, WelcomeHeadersAndTheFootnoteOfExistingUsers) {
    auto welcome = std::make_shared<MNAuthenticationStartupViewController>(ui::TableViewStyle::Grouped);
    present(welcome);
    auto& table = *welcome->tableView();
    EXPECT_EQ(welcome->titleForHeader(table, 0), std::optional<std::string>("New users:"));
    EXPECT_EQ(welcome->titleForHeader(table, 1), std::optional<std::string>("Existing users:*"));
    for (int section = 0; section < 2; ++section) EXPECT_EQ(welcome->heightForFooter(table, section), 34.0);
    auto gap = welcome->viewForFooter(table, 0);
    // The first section has a real but empty footer view, which keeps the gap of 34; the second
    // returns the view with the footnote.
    ASSERT_NE(gap, nullptr);
    EXPECT_TRUE(gap->subviews().empty());
    EXPECT_EQ(welcome->viewForFooter(table, 1), welcome->footerView());
    EXPECT_EQ(driver.findAll("*includes backup account users").size(), 1u);

    // A finished sign-up closes the welcome stack once the sign-up stack is gone.
    ASSERT_TRUE(driver.tap("Sign Up"));
    // The sign-up comes in a stack of its own over the welcome stack, so finishing it has to close
    // two presentations before the root is free.
    auto* nav = dynamic_cast<ui::NavigationController*>(welcome->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* signup = dynamic_cast<MNBackupSignupViewController*>(nav->topViewController());
    ASSERT_NE(signup, nullptr);
    OnlineBackupConfirmationViewController confirmation;
    EXPECT_TRUE(signup->onlineBackupConfirmationViewControllerDidFinish(confirmation));
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Builds its stack by hand instead of through present(), because the bar has to be made opaque
// before the stack is shown. The stack is kept so that tests can look at its top screen and its
// bar.
class GetStartedTest : public LoginScreensTest {
protected:
    // As the home screen shows it: the root of a new stack with an opaque bar, no animation.
    std::shared_ptr<MNGetStartedViewController> openGetStarted() {
        auto screen = std::make_shared<MNGetStartedViewController>("MNGetStartedViewController");
        stack = std::make_shared<ui::NavigationController>(screen);
        stack->navigationBar().setTranslucent(false);
        root->presentViewController(stack, false);
        driver.settle();
        return screen;
    }
    std::shared_ptr<ui::NavigationController> stack;
};

TEST_F(GetStartedTest, ThePartnerLinkShowsOnlyUnderEnglishLocales) {
    for (const char* locale : {"en_GB", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        // Set before the screen is made, so the screen is built under the locale being tested.
        // en_GB must show the link; de_DE and fr_FR must hide it.
        foundation::Locale::setCurrentIdentifier(locale);
        auto screen = openGetStarted();
        EXPECT_EQ(screen->footerLabel()->isHidden(), std::string(locale) != "en_GB");
        root->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(GetStartedTest, GetStartedLeadsToTheSetupWithItsOptions) {
    auto screen = openGetStarted();
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(screen->getStartedButton()->cornerRadius(), 25);
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default);
    ASSERT_TRUE(gfx::snapshotScreen(shot("getstarted.png")));
    ASSERT_TRUE(driver.tap("Let's Get Started!"));
    auto* setup = dynamic_cast<MNAccountSetupTableViewController*>(stack->topViewController());
    ASSERT_NE(setup, nullptr);
    // The bar is hidden on the first screen and must return with the setup, where the user needs
    // it to go back; the status bar style changes with it.
    EXPECT_FALSE(stack->isNavigationBarHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(setup->message(), MNAccountSetupTableViewController::getStartedMessage());
    EXPECT_TRUE(setup->showRestoreEmailOption());
    EXPECT_TRUE(setup->hideNavigationBarOnDisappear());
    EXPECT_TRUE(setup->showSkipStepOption());
    EXPECT_TRUE(setup->showBackupList());
    EXPECT_TRUE(setup->disabledAnimationOnFinish());
    EXPECT_FALSE(setup->hideLoginOption());
    ASSERT_TRUE(gfx::snapshotScreen(shot("setup.png")));

    // A login through it closes the whole first-run stack.
    ASSERT_TRUE(driver.tap("Log In"));
    auto* nav = dynamic_cast<ui::NavigationController*>(setup->presentedViewController());
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(gfx::snapshotScreen(shot("setup_login.png")));
    auto* form = dynamic_cast<MNLoginViewController*>(nav->topViewController());
    ASSERT_NE(form, nullptr);
    MNLoginFlow flow;
    // Here the end differs from the setup tests above, where a login pops back to the screen
    // below: the whole stack leaves the root.
    form->loginFlowDidFinish(flow);
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(GetStartedTest, APartnerWhoDeclinesReturnsWithTheBarHidden) {
    auto screen = openGetStarted();
    ASSERT_TRUE(driver.tap("click here"));
    auto* form = dynamic_cast<MNLoginViewController*>(stack->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->partnerLogin());
    // The partner form is pushed on the same stack and reports to this screen. Without a delegate
    // a declined invitation would close the stack; here it leads back and the stack stays
    // presented.
    EXPECT_EQ(form->delegate(), static_cast<MNLoginViewControllerDelegate*>(screen.get()));
    EXPECT_FALSE(stack->isNavigationBarHidden());
    EXPECT_TRUE(driver.shows("Login with credentials from your email invite"));
    MNLoginFlow flow;
    form->loginFlowDidDeclineInvitation(flow);
    driver.settle();
    EXPECT_EQ(stack->topViewController(), screen.get());
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_NE(root->presentedViewController(), nullptr);
}

} // namespace
