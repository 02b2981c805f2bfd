#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNLoginFlow.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNPartnerLoginFlow.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "views/MNLoadingView.h"
#include "tests/online/BackupTestSupport.h"

namespace {
using json = nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;

// What the flow told its screen, and whether the overlay was still up at that moment.
struct Recorder : MNLoginFlowDelegate {
    std::vector<std::string> log;
    bool coveredAtFinish = false;
    void loginFlowDidFinish(MNLoginFlow& flow) override {
        log.emplace_back("finish");
        // Has to be read during the callback: start settles the driver before a test can look, and
        // by then the overlay may have changed.
        coveredAtFinish = flow.loadingView().superview() != nullptr;
    }
    void loginFlowDidFail(MNLoginFlow&) override { log.emplace_back("fail"); }
    void loginFlowDidDeclineInvitation(MNLoginFlow&) override { log.emplace_back("decline"); }
    void loginFlowDidCancelDeclineInvitation(MNLoginFlow&) override { log.emplace_back("cancel decline"); }
    void loginFlowDidCancel(MNLoginFlow&) override { log.emplace_back("cancel"); }
};

class LoginFlowTest : public backupservicetest::BackupServiceTest {
protected:
    // The standard defaults are shared by the whole process, so flags left by an earlier test are
    // removed before a flow can read them. The window needs its root and has to be visible and
    // settled before a flow can cover or present over it.
    LoginFlowTest() {
        defaults().removeObjectForKey(shouldShowBackupListKey);
        defaults().removeObjectForKey(onlineBackupScheduleKey);
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
    }
    ~LoginFlowTest() override {
        // The flow goes first, while the recorder and the screens it points to still exist. Alerts
        // and reachability are static state that would otherwise leak into the next test, and the
        // offline case does change reachability. The final runLoop lets work queued by the
        // teardown run while the fixture is still alive.
        flow.reset();
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        window.reset();
        runLoop();
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // Assigning to flow drops the fixture's hold on the previous one, so loops can call this once
    // per case. The options have to be set before start, and the recorder is passed by plain
    // pointer.
    void makeFlow(bool list, bool schedule) {
        flow = std::make_shared<MNLoginFlow>();
        flow->setNavigationController(nav);
        flow->setDelegate(&recorder);
        flow->setShowBackupList(list);
        flow->setShowBackupSchedule(schedule);
    }
    void emptyDevice() {
        // A failing ASSERT leaves just this helper, not the test that called it. The rows stay
        // deleted for the rest of the test.
        ASSERT_TRUE(live().executeUpdate("DELETE FROM periods", {}));
        ASSERT_TRUE(live().executeUpdate("DELETE FROM ptnotes2", {}));
    }
    // Starts a log-in and waits until the flow has said something or shown something.
    void start(const std::string& email = "ann@example.com", const std::string& password = "secret1") {
        flow->startWithEmail(email, password);
        // Checked before any waiting, so the overlay has to be up, filling the root view, by the
        // time startWithEmail returns.
        EXPECT_EQ(flow->loadingView().superview(), root->view().get());
        EXPECT_EQ(flow->loadingView().frame(), root->view()->bounds());
        // An entry in the log, an open alert or a presented screen ends the wait. Leftovers from
        // an earlier round would end it at once, so callers that loop must reset the recorder and
        // close old alerts first.
        ASSERT_TRUE(waitFor([&] {
            return !recorder.log.empty() || ui::AlertBox::current() || root->presentedViewController();
        }));
        driver.settle();
    }
    // The count is a running total, so tests note it beforehand and compare the difference.
    std::size_t listRequests() { return api.requestCount("backups.json"); }
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }

    ui::Driver driver;
    Recorder recorder;
    std::shared_ptr<MNLoginFlow> flow;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> root;
};

// ---- Successful log-ins ---------------------------------------------------------------------

TEST_F(LoginFlowTest, AStandardAccountSwitchesBackupsOnAndFinishesByItsOptions) {
    struct Case {
        const char* name;
        bool list;
        bool empty;
        bool backups;
        bool listAsked;
        bool listFlag; // shouldShowBackupList afterwards
        bool covered;  // the overlay is still up when the screen hears the finish
    };
    // The row order matters: emptying the device is not undone, so the empty row must come after
    // the one that needs data. For example, row two wants the list but the device holds data, so
    // no request goes out; row three is empty, so the server is asked, has no backups, and the
    // flow finishes without an alert.
    const Case cases[] = {
        {"no options", false, false, false, false, true, false},
        {"list, device holds data", true, false, false, false, false, true},
        {"list, empty device, no backups", true, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        defaults().removeObjectForKey(shouldShowBackupListKey);
        // Seeded with true so that the false expected below has to be written by the log-in
        // itself.
        defaults().setBool(onlineBackupScheduleKey, true);
        if (c.empty) emptyDevice();
        const auto before = listRequests();
        makeFlow(c.list, false);
        start();
        EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
        EXPECT_EQ(recorder.coveredAtFinish, c.covered);
        EXPECT_EQ(alert(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(listRequests() > before, c.listAsked);
        EXPECT_EQ(defaults().boolForKey(shouldShowBackupListKey), c.listFlag);
        EXPECT_FALSE(defaults().boolForKey(onlineBackupScheduleKey));
        // Removes the account this round logged in with, so the next row starts without it.
        account().clearAllAccountInfo();
    }
}

TEST_F(LoginFlowTest, ACompanionAccountGoesToThePartnerFlowAndWritesNoDefaults) {
    // Both options are switched on below, yet neither the schedule nor the list may appear,
    // because the companion status sends this account down the other path.
    api.addAccount({"bob@example.com", "secret2", 200, 7, json{{"companion_status", 2}}});
    makeFlow(true, true);
    start("bob@example.com", "secret2");
    EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Testing the object for null tells a key that was never written from a stored false, which
    // boolForKey could not.
    EXPECT_TRUE(defaults().objectForKey(shouldShowBackupListKey).is_null());
    EXPECT_TRUE(defaults().objectForKey(onlineBackupScheduleKey).is_null());
}

TEST_F(LoginFlowTest, TheScheduleComesFirstThenTheOfferOfTheBackups) {
    emptyDevice();
    api.addBackup("ann@example.com", "first", 1200, "Ann's old phone");
    const auto before = listRequests();
    makeFlow(true, true);
    start();
    ASSERT_NE(root->presentedViewController(), nullptr);
    // The list must not be requested while the schedule is still open; the request comes after
    // Done, and exactly once.
    EXPECT_EQ(listRequests(), before);
    EXPECT_TRUE(defaults().boolForKey(shouldShowBackupListKey));

    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(listRequests(), before + 1);
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "Would you like to view a list of your online backups?");
    EXPECT_EQ(alert()->buttonTitle(0), "Cancel");
    EXPECT_EQ(alert()->buttonTitle(1), "OK");
    // The offer is still unanswered, so the screen must not have heard a finish yet.
    EXPECT_TRUE(recorder.log.empty());

    ASSERT_TRUE(driver.pressAlertButton("OK"));
    driver.settle();
    // The list sits inside its own navigation controller, so two casts are needed. Each gives null
    // for another type and is asserted before use.
    auto* presented = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* list = dynamic_cast<RestoreViewController*>(presented->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(recorder.log.empty());
    // Stands in for the user closing the list: the test calls the flow's delegate method directly,
    // and that both dismisses the sheet and reports the finish.
    flow->restoreViewControllerDidFinish(*list);
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
}

TEST_F(LoginFlowTest, CancellingTheOfferFinishesAtOnce) {
    emptyDevice();
    api.addBackup("ann@example.com", "first", 1200, "Ann's old phone");
    // With the schedule off, the offer is the first thing to appear, so start returns with the
    // alert already open.
    makeFlow(true, false);
    start();
    ASSERT_NE(alert(), nullptr);
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    driver.settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
}

// ---- Failures ---------------------------------------------------------------------------

TEST_F(LoginFlowTest, EachFailureShowsItsAlertAndTellsTheScreen) {
    struct Case {
        const char* name;
        std::string email;
        std::string password;
        bool offline;
        bool serverFault;
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        std::string told;
    };
    const std::string serverProblem = "There was a problem communicating with the server.  Please try again.\n\n" +
                                      MNServiceConfiguration::installedOrProduction()->statusPageSentence();
    api.addAccount({"cat@example.com", "secret3", 403});
    // An inactive account shows an alert but still reports finish, unlike the other rows. The
    // offline row also sets the server fault, so its message proves that missing internet takes
    // precedence: otherwise the server problem text would appear.
    const Case cases[] = {
        {"unregistered", "zed@example.com", "x", false, false, "Login Error",
         "This email does not have an account associated with it.", {"Help", "OK"}, "fail"},
        {"wrong password", "ann@example.com", "wrong", false, false, "Login Error", "Wrong Password", {"OK"}, "fail"},
        {"inactive", "cat@example.com", "secret3", false, false, "Inactive Account",
         "Account not yet activated. Go to your email to activate.", {"OK"}, "finish"},
        {"offline", "ann@example.com", "secret1", true, true, "Error", "No internet connection.", {"OK"}, "fail"},
        {"server fault", "ann@example.com", "secret1", false, true, "Error", serverProblem, {"OK"}, "fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        foundation::Reachability::setInternetStatus(c.offline ? foundation::Reachability::Status::NotReachable
                                                              : foundation::Reachability::Status::ViaWiFi);
        api.setFault("sessions.json", c.serverFault ? Fault::Http500 : Fault::None);
        makeFlow(true, true);
        start(c.email, c.password);
        EXPECT_EQ(recorder.log, std::vector<std::string>{c.told});
        EXPECT_EQ(flow->loadingView().superview(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        // Collecting the titles into a vector checks their number and order in one comparison.
        std::vector<std::string> buttons;
        for (int i = 0; i < alert()->numberOfButtons(); ++i) buttons.push_back(alert()->buttonTitle(i));
        EXPECT_EQ(buttons, c.buttons);
        // An alert left open would satisfy the wait in the next start before that log-in had
        // produced anything.
        ui::AlertBox::dismissAllForTests();
        account().clearAllAccountInfo();
    }
    api.setFault("sessions.json", Fault::None);
}

TEST_F(LoginFlowTest, HelpOnAnUnregisteredAddressPushesTheHelpPageAndOkShowsNothing) {
    // OK has to come before Help: Help pushes a page that stays on the shared navigation stack,
    // and the OK round expects the root on top.
    for (const std::string button : {"OK", "Help"}) {
        SCOPED_TRACE(button);
        recorder = {};
        makeFlow(false, false);
        start("zed@example.com", "x");
        ASSERT_TRUE(driver.pressAlertButton(button));
        driver.settle();
        EXPECT_EQ(recorder.log, std::vector<std::string>{"fail"});
        EXPECT_EQ(alert(), nullptr);
        if (button == "OK") {
            EXPECT_EQ(nav->topViewController(), root.get());
            continue;
        }
        auto* help = dynamic_cast<LoginHelpViewController*>(nav->topViewController());
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->title(), "Help");
        const auto inset = help->textView()->textContainerInset();
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::vector<double>{inset.top, inset.left, inset.bottom, inset.right}),
                  (std::vector<double>{10, 10, 10, 10}));
        EXPECT_FALSE(help->textView()->isEditable());
        const auto& text = help->textView()->text();
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with this phrase.
        EXPECT_EQ(text.rfind("If you do not have a backup account", 0), 0u);
        EXPECT_NE(text.find(MNServiceConfiguration::installedOrProduction()->webSite()), std::string::npos);
        EXPECT_NE(text.find("stores it on our secure servers for you to restore from."), std::string::npos);
    }
}

TEST_F(LoginFlowTest, CancelSilencesARunningLogin) {
    api.setFault("sessions.json", Fault::Held);
    makeFlow(false, false);
    // Calls the flow directly because start waits for an outcome, and a held request gives none.
    flow->startWithEmail("ann@example.com", "secret1");
    flow->cancel();
    EXPECT_EQ(flow->loadingView().superview(), nullptr);
    api.setFault("sessions.json", Fault::None);
    // Lets the held answer go after the cancel, and the settle gives it time to arrive. Without
    // both, the empty log would prove nothing about late replies.
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(alert(), nullptr);
}

// ---- Partner flow -----------------------------------------------------------------------

TEST_F(LoginFlowTest, EveryPartnerReportReachesTheScreen) {
    makeFlow(false, false);
    auto& partner = flow->partnerLoginFlow();
    EXPECT_EQ(partner.navigationController(), nav.get());
    // No log-in runs here; the reports are sent straight through the partner's delegate to check
    // that the flow passes them on in the same order.
    partner.delegate()->partnerLoginFlowDidFinish(partner);
    partner.delegate()->partnerLoginFlowDidDeclineInvitation(partner);
    partner.delegate()->partnerLoginFlowDidCancelDeclineInvitation(partner);
    partner.delegate()->partnerLoginFlowDidCancel(partner);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"finish", "decline", "cancel decline", "cancel"}));
}

TEST_F(LoginFlowTest, ThePartnerFlowFinishesLaterAndNotAfterCancel) {
    struct Partner : MNPartnerLoginFlowDelegate {
        int finished = 0;
        void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) override { ++finished; }
    } heard;
    // Declared after heard, so it is destroyed first and its delegate pointer stays valid
    // throughout.
    MNPartnerLoginFlow partner;
    partner.setDelegate(&heard);
    partner.start();
    // start must return before reporting; the finish arrives once the run loop turns.
    EXPECT_EQ(heard.finished, 0);
    runLoop();
    EXPECT_EQ(heard.finished, 1);
    partner.start();
    // Cancelling before the loop runs must drop the pending report, so the count stays at 1
    // instead of reaching 2.
    partner.cancel();
    runLoop();
    EXPECT_EQ(heard.finished, 1);
}

} // namespace
