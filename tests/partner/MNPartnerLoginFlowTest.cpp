#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNCompanionNotifications.h"
#include "online/MNNewPasswordTableViewController.h"
#include "online/MNPartnerLoginFlow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "views/MNLoadingView.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {
using Fault = testsupport::MakerApiStandIn::Fault;
using Reach = foundation::Reachability::Status;

// What the flow told its starter.
struct FlowRecorder : MNPartnerLoginFlowDelegate {
    // Kept in call order and compared as a whole, so a second or an unexpected call fails a test
    // just as a missing one does.
    std::vector<std::string> log;
    void partnerLoginFlowDidFinish(MNPartnerLoginFlow&) override { log.emplace_back("finish"); }
    void partnerLoginFlowDidDeclineInvitation(MNPartnerLoginFlow&) override { log.emplace_back("decline"); }
    void partnerLoginFlowDidCancelDeclineInvitation(MNPartnerLoginFlow&) override { log.emplace_back("cancel decline"); }
    void partnerLoginFlowDidCancel(MNPartnerLoginFlow&) override { log.emplace_back("cancel"); }
};

const std::string kStandardText =
    "You have a standard Menolia account that is able to share data with a partner but is not able to view data "
    "from another person. To share data, invite your partner on the Data Share with Partner page in Settings.";
const std::string kInvitationText =
    "You are signing in with a companion account. This will change your app into a view-only app that allows you "
    "to view your partner's data and send and receive messages from her.";

// The sharer's store and stand-ins, with an invited partner and an active companion to sign in
// as; the flow runs on a stack shown in a window.
class PartnerLoginFlowTest : public datasharetest::DataShareTest {
protected:
    // The default invitee needs no password change; tests that want one add the account again. A
    // companion_status of 2 is an active companion, 1 an invited one.
    PartnerLoginFlowTest() {
        addInvitee(false);
        api.addAccount({"viewer@example.com", "viewer1", 200, 7, {{"companion_status", 2}}, {}});
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.settle();
    }
    // The flow goes first, while the stack and the recorder it was given by raw pointer still
    // exist. Left to member destruction, root and nav would be released before it, since members
    // go in reverse order of declaration. Reachability and locale are static settings that tests
    // change, so they are put back for the next test.
    ~PartnerLoginFlowTest() override {
        flow.reset();
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(Reach::ViaWiFi);
        foundation::Locale::setCurrentIdentifier("en_US");
        window.reset();
        runLoop();
    }
    // Called again for the same email, this is relied on to replace the earlier account, which
    // resets its status to 1 and sets the password flag anew. Call it before signing in.
    void addInvitee(bool mustChangePassword) {
        api.addAccount({"invitee@example.com",
                        "invite1",
                        200,
                        7,
                        {{"companion_status", 1}, {"require_password_change", mustChangePassword}},
                        {{"companion_info", {{"email", "sharer@example.com"}, {"status", 1}}}}});
    }
    // All four callbacks end the wait, so a refused login doesn't run into the timeout; the
    // account status then tells whether it worked. A failed ASSERT leaves only this helper, and
    // the calling test carries on.
    void loginAs(const std::string& email, const std::string& password) {
        bool done = false;
        account().loginWithEmail(
            email, password, [&](const MNUserInfo&) { done = true; }, [&](const foundation::Error&) { done = true; },
            [&] { done = true; }, [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(account().accountStatus(), MNAccountStatusActive);
    }
    // Replaces the flow of an earlier round. The stack and the recorder are passed as plain
    // pointers, so the caller keeps them alive.
    void makeFlow(ui::NavigationController* on, bool withDelegate = true) {
        flow = std::make_shared<MNPartnerLoginFlow>();
        flow->setNavigationController(on);
        if (withDelegate) flow->setDelegate(&recorder);
    }
    void startAndSettle() {
        flow->start();
        runLoop();
        driver.settle();
    }
    // Waits for a request's answer to reach the flow.
    bool waitForAnswer() {
        // A missing superview means the overlay has been taken away. Call this only after a press
        // that puts the overlay up, or the condition holds at once and nothing is waited for.
        const bool answered = waitFor([&] { return flow->loadingView().superview() == nullptr; });
        driver.settle();
        return answered;
    }
    // Joins title, message and button titles with "|", so one comparison covers the whole alert.
    // An alert without a title starts with "|", as in "|Are you sure you want to decline the
    // invite?|Yes|No", while no alert at all gives an empty string.
    std::string alertText() const {
        auto* alert = ui::AlertBox::current();
        if (!alert) return "";
        std::string text = alert->title() + "|" + alert->message();
        for (int i = 0; i < alert->numberOfButtons(); ++i) text += "|" + alert->buttonTitle(i);
        return text;
    }

    ui::Driver driver;
    FlowRecorder recorder;
    std::shared_ptr<MNPartnerLoginFlow> flow;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> root;
};

// ---- Start by companion status ----------------------------------------------------------

TEST_F(PartnerLoginFlowTest, StartFinishesByCompanionStatusAndLocale) {
    struct Case {
        const char* what;
        const char* email;
        const char* password;
        const char* locale;
        std::string alert;
    };
    // Only the standard account gets an alert. The invited partner would be asked about the
    // invitation under en_US, but under de_DE the flow finishes without asking.
    const Case cases[] = {
        {"active companion", "viewer@example.com", "viewer1", "en_US", ""},
        {"invited partner under German", "invitee@example.com", "invite1", "de_DE", ""},
        {"standard account", "ann@example.com", "secret1", "en_US", "|" + kStandardText + "|OK"},
    };
    // Without a delegate the log must stay empty, yet the alert is expected just the same.
    for (bool withDelegate : {true, false}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (withDelegate ? " with a delegate" : " without one");
            ui::AlertBox::dismissAllForTests();
            recorder.log.clear();
            // Signing in happens under en_US in each round, so the locale of the case bears on the
            // flow alone.
            foundation::Locale::setCurrentIdentifier("en_US");
            loginAs(c.email, c.password);
            foundation::Locale::setCurrentIdentifier(c.locale);
            makeFlow(nav.get(), withDelegate);
            // The request count runs on through all six rounds, so it is compared with its value
            // just before the start.
            const auto accepts = api.requestCount("api/v2/companion_invitations/accept.json");
            startAndSettle();
            EXPECT_EQ(recorder.log, withDelegate ? std::vector<std::string>{"finish"} : std::vector<std::string>{}) << what;
            EXPECT_EQ(alertText(), c.alert) << what;
            EXPECT_EQ(api.requestCount("api/v2/companion_invitations/accept.json"), accepts) << what;
            // Only root is left on the stack, so no password screen was pushed.
            EXPECT_EQ(nav->viewControllers().size(), 1u) << what;
        }
    }
}

TEST_F(PartnerLoginFlowTest, ARequiredPasswordChangeComesBeforeTheInvitation) {
    addInvitee(true);
    loginAs("invitee@example.com", "invite1");
    // Hidden beforehand, so that the check below proves the flow brings the bar back for the
    // password screen.
    nav->setNavigationBarHidden(true, false);
    makeFlow(nav.get());
    startAndSettle();
    auto* screen = dynamic_cast<MNNewPasswordTableViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The back button is set on the item of the screen underneath, hence root and not the password
    // screen.
    ASSERT_NE(root->navigationItem().backBarButtonItem(), nullptr);
    EXPECT_EQ(root->navigationItem().backBarButtonItem()->title(), "Back");
    EXPECT_EQ(alertText(), "");

    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.type("newpass"));
    advance(0.3);
    ASSERT_TRUE(driver.tap("Done"));
    // The invitation alert appears only once the password change has been answered.
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    driver.settle();
    // The password screen is already off the stack when the invitation is shown, and the starter
    // has heard nothing yet.
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(alertText(), "|" + kInvitationText + "|Cancel|OK");
    EXPECT_EQ(ui::AlertBox::current()->tag(), MNPartnerLoginFlow::kInvitationAlertTag);
    EXPECT_TRUE(recorder.log.empty());

    ASSERT_TRUE(driver.pressAlertButton("OK"));
    ASSERT_TRUE(waitFor([&] { return !recorder.log.empty(); }));
    EXPECT_EQ(recorder.log, std::vector<std::string>{"finish"});
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
    // Accepting moved the account from status 1 to 2 and switched the app's mode.
    EXPECT_EQ(account().currentUserInfo()->companionStatus, 2u);
}

// ---- Declining --------------------------------------------------------------------------

TEST_F(PartnerLoginFlowTest, CancelAsksFirstAndOnlyYesDeclines) {
    loginAs("invitee@example.com", "invite1");
    makeFlow(nav.get());
    startAndSettle();
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(alertText(), "|Are you sure you want to decline the invite?|Yes|No");
    // The tag tells this second question from the invitation alert.
    EXPECT_EQ(ui::AlertBox::current()->tag(), MNPartnerLoginFlow::kDeclineConfirmationAlertTag);
    // The buttons run Yes, No, so index 0 makes "Yes", the one that declines, the alert's cancel
    // button.
    EXPECT_EQ(ui::AlertBox::current()->cancelButtonIndex(), 0);
    // Asking the question sends nothing; the request waits for "Yes".
    EXPECT_EQ(api.requestCount("api/v2/companion_invitations/decline.json"), 0u);

    // Held, so that the loading view is seen before the answer takes it away.
    api.setFault("api/v2/companion_invitations/decline.json", Fault::Held);
    ASSERT_TRUE(driver.pressAlertButton("Yes"));
    EXPECT_EQ(flow->loadingView().superview(), root->view().get());
    api.server().release();
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"decline"});
    EXPECT_EQ(api.requestCount("api/v2/companion_invitations/decline.json"), 1u);
    // Declining also signs the partner out on the device: no status, no user, standard mode and no
    // stored email.
    EXPECT_EQ(account().accountStatus(), 0u);
    EXPECT_FALSE(account().currentUserInfo());
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("onlineBackupEmailKey"), "");
}

TEST_F(PartnerLoginFlowTest, NoSignsOutAndReportsTheCancelledDeclineWhateverTheLogoutMeets) {
    // The second round has the logout request fail, and the outcome must be the same.
    for (Fault fault : {Fault::None, Fault::Http500}) {
        recorder.log.clear();
        api.setFault("logout.json", fault);
        loginAs("invitee@example.com", "invite1");
        makeFlow(nav.get());
        startAndSettle();
        ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        ASSERT_TRUE(driver.pressAlertButton("No"));
        ASSERT_TRUE(waitFor([&] { return !recorder.log.empty(); }));
        EXPECT_EQ(recorder.log, std::vector<std::string>{"cancel decline"});
        EXPECT_EQ(flow->loadingView().superview(), nullptr);
        EXPECT_EQ(api.requestCount("api/v2/companion_invitations/decline.json"), 0u);
        // The account stops being active even when the service answers the logout with a 500.
        EXPECT_NE(account().accountStatus(), MNAccountStatusActive);
    }
}

// ---- Failures ---------------------------------------------------------------------------

TEST_F(PartnerLoginFlowTest, AFailedAcceptShowsTheNetworkAlertAndTellsNothing) {
    loginAs("invitee@example.com", "invite1");
    makeFlow(nav.get());
    startAndSettle();
    // Set only after the login and the start, so that the accept request alone meets the failure.
    api.setFault("api/v2/companion_invitations/accept.json", Fault::Http500);
    foundation::Reachability::setInternetStatus(Reach::NotReachable);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(alertText(), "Error|No internet connection.|OK");
    EXPECT_TRUE(recorder.log.empty());
    // Still 1, so the account remains invited after the failure.
    EXPECT_EQ(account().currentUserInfo()->companionStatus, 1u);
    EXPECT_NE(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
}

// ---- Without a delegate the flow closes the presented stack itself -----------------------

TEST_F(PartnerLoginFlowTest, WithoutADelegateAcceptingAndDecliningDismissTheStack) {
    for (bool accept : {true, false}) {
        addInvitee(false); // accepting made it a companion
        loginAs("invitee@example.com", "invite1");
        // A presented stack of its own gives the flow something to dismiss; root stays underneath.
        auto presented = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        root->presentViewController(presented, false);
        driver.settle();
        makeFlow(presented.get(), false);
        int declined = 0;
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionDeclinedNotification, [&](const auto&) {
                ++declined;
                // Posted once the stack is gone.
                EXPECT_EQ(root->presentedViewController(), nullptr);
            });
        startAndSettle();
        if (!accept) {
            ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        }
        // Turned off before the press, so that the driver doesn't run the dismissal to its end and
        // an animated one can still be caught midway.
        driver.setSettles(false);
        ASSERT_TRUE(driver.pressAlertButton(accept ? "OK" : "Yes"));
        advance(0.3);
        ASSERT_TRUE(waitFor([&] { return flow->loadingView().superview() == nullptr; }));
        runLoop();
        // Accepting animates the dismissal; declining does not.
        EXPECT_EQ(root->presentedViewController() != nullptr, accept) << accept;
        driver.setSettles(true);
        // Runs the animation out, after which both rounds must have ended without the stack.
        driver.settle();
        EXPECT_EQ(root->presentedViewController(), nullptr) << accept;
        // The notification belongs to declining alone, and is posted once.
        EXPECT_EQ(declined, accept ? 0 : 1) << accept;
        ui::AlertBox::dismissAllForTests();
    }
}

// ---- The password screen ------------------------------------------------------------------

TEST_F(PartnerLoginFlowTest, ThePasswordScreenChecksLocallyAndSendsTheNewPassword) {
    addInvitee(true);
    loginAs("invitee@example.com", "invite1");
    makeFlow(nav.get());
    startAndSettle();
    auto* screen = dynamic_cast<MNNewPasswordTableViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    auto* field = screen->passwordTextField();
    // The field starts at 120 and leaves 20 free on the right: on a frame 320 wide it is 180 wide
    // and ends at 300.
    EXPECT_EQ(field->frame(), (ui::Rect{120, 12, ui::Screen::applicationFrame().width - 140, 21}));
    EXPECT_EQ(field->tag(), MNNewPasswordTableViewController::kPasswordTag);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(field->placeholder(), "Required");
    EXPECT_EQ(screen->title(), "Partner Log In");

    // "Done" waits 0.3 s after an edit.
    driver.setSettles(false);
    EXPECT_FALSE(screen->doneItem()->isEnabled());
    ASSERT_TRUE(driver.tapRow(0, 0));
    advance(0.3);
    ASSERT_TRUE(driver.type("a"));
    // 0.29 s falls just short of the delay; the further 0.02 s makes 0.31 and passes it.
    advance(0.29);
    EXPECT_FALSE(screen->doneItem()->isEnabled());
    advance(0.02);
    EXPECT_TRUE(screen->doneItem()->isEnabled());
    driver.setSettles(true);

    // The field now holds "abc", one character short of the minimum of four, so the screen refuses
    // it without a request.
    ASSERT_TRUE(driver.type("bc"));
    driver.settle();
    advance(0.3);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(alertText(), "|Password must be at least 4 characters long.|OK");
    EXPECT_EQ(api.requestCount("users/change_password.json"), 0u);
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // Four characters go out; the service's own rule refuses them here, which ends the flow.
    ASSERT_TRUE(driver.tapRow(0, 0));
    // The text survived the alert, so this makes "abcd".
    ASSERT_TRUE(driver.type("d"));
    advance(0.3);
    // The service's own reply waits until the screen has been looked at in flight.
    api.setFault("users/change_password.json", testsupport::MakerApiStandIn::Fault::HeldAfterHandling);
    driver.setSettles(false);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(screen->progressView().superview(), screen->view().get());
    EXPECT_FALSE(screen->doneItem()->isEnabled());
    driver.setSettles(true);
    // The request must have arrived before the fault is cleared, or its reply would not be held.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("users/change_password.json") > 0; }));
    api.setFault("users/change_password.json", testsupport::MakerApiStandIn::Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return ui::AlertBox::current() != nullptr; }));
    driver.settle();
    const auto sent = api.server().lastRequest("/users/change_password.json");
    ASSERT_TRUE(sent);
    EXPECT_EQ(testsupport::MakerApiStandIn::formFields(*sent)["user[password]"], "abcd");
    // The wording matches the local check, but the title shows that this refusal came back from
    // the service.
    EXPECT_EQ(alertText(), "Signup Error|Password must be at least 4 characters long.|OK");
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"cancel"});
}

TEST_F(PartnerLoginFlowTest, GoingBackFromThePasswordScreenCancelsAndDestroyingTheFlowSilencesIt) {
    addInvitee(true);
    loginAs("invitee@example.com", "invite1");
    makeFlow(nav.get());
    startAndSettle();
    // Leaving by the back button counts as cancelling, without any request having to be made.
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"cancel"});

    // A flow gone while its accept runs reports nothing and leaves no overlay.
    recorder.log.clear();
    // Drops the required password change, so the next flow goes straight to the invitation.
    addInvitee(false);
    loginAs("invitee@example.com", "invite1");
    makeFlow(nav.get());
    startAndSettle();
    api.setFault("api/v2/companion_invitations/accept.json", Fault::Held);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Shows that the accept is in flight when the flow is destroyed.
    EXPECT_EQ(flow->loadingView().superview(), root->view().get());
    flow.reset();
    // An overlay would be the last subview. The empty case comes first because back() must not be
    // called on an empty list.
    EXPECT_TRUE(root->view()->subviews().empty() ||
                dynamic_cast<MNLoadingView*>(root->view()->subviews().back().get()) == nullptr);
    api.server().release();
    // Gives the late answer time to arrive; the recorder still exists, so a stray report would
    // show up in its log.
    settle(0.3);
    EXPECT_TRUE(recorder.log.empty());
}

} // namespace
