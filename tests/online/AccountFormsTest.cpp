#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNAccountSetupAlertTableViewController.h"
#include "online/MNBackupSignupViewController.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/online/BackupTestSupport.h"

namespace {
using json = nlohmann::json;

// One listener for all three delegate interfaces, so the same object can be handed to whichever
// screen a test opens. Nothing of the sign-up interface is overridden, so that form gets the
// interface's default answers.
struct Heard : MNBackupSignupViewControllerDelegate,
               MNSettingsAccountSetupTableViewControllerDelegate,
               MNAccountSetupAlertTableViewControllerDelegate {
    std::vector<std::string> log;
    // What host was presenting while the sign-in callback ran. It stays null when no host is set.
    ui::ViewController* presentedAtFinish = nullptr;
    ui::ViewController* host = nullptr;
    void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) override {
        log.emplace_back("sign-in finished");
        // Read inside the callback, because a look taken afterwards could not tell whether the
        // presented stack closed before or after the delegate was told.
        if (host) presentedAtFinish = host->presentedViewController();
    }
    void accountSetupAlertTableViewControllerDidFinish(MNAccountSetupAlertTableViewController&) override {
        log.emplace_back("alert finished");
    }
};

// Owns the window, the stack and the listener for one test. The listener is a member because the
// screens are handed its plain address and it has to be there for as long as they may call it.
class AccountFormsTest : public backupservicetest::BackupServiceTest {
protected:
    // This body runs before the members and the base fixture are destroyed, so the loop can still
    // turn here. Alerts, reachability and the screen size are shared by the whole process and
    // would otherwise leak into the next test. The window goes before the screen size is restored,
    // and the last turn of the loop lets work queued by the teardown finish while the listener
    // still exists.
    ~AccountFormsTest() override {
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        window.reset();
        ui::Screen::reset();
        runLoop();
    }
    // Puts the screen on top of an empty root controller, so there is something beneath it to go
    // back to. A second call in the same test replaces root, nav and window, so controllers have
    // to be fetched from nav again afterwards.
    void open(const std::shared_ptr<ui::ViewController>& screen) {
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The stack is on display and settled before the push, so the screen arrives as it would
        // on a running stack.
        driver.settle();
        nav->pushViewController(screen, false);
        driver.settle();
    }
    // The sign-up form as its openers show it: the root of a presented stack.
    std::shared_ptr<MNBackupSignupViewController> openSignup() {
        auto form = std::make_shared<MNBackupSignupViewController>();
        form->setDelegate(&heard);
        // An empty controller plays the opener. It becomes the top of nav and presents the form,
        // so a closed form shows as that controller presenting nothing.
        open(std::make_shared<ui::ViewController>());
        nav->topViewController()->presentViewController(std::make_shared<ui::NavigationController>(form), false);
        driver.settle();
        return form;
    }
    // Rows 0, 1 and 2 are the e-mail, the password and its confirmation. The row is tapped first
    // so that the typed text goes to its field. A failed assertion in here leaves this helper
    // alone: the failure is recorded, but the calling test carries on.
    void fill(MNBackupSignupViewController& form, const std::string& email, const std::string& password,
              const std::string& confirmation) {
        // The first entry spells out std::pair, which fixes the element type of the list; the
        // other two are converted to it.
        for (auto [row, text] : {std::pair{0, email}, {1, password}, {2, confirmation}}) {
            ASSERT_TRUE(driver.tapRow(0, row));
            ASSERT_TRUE(driver.type(text));
        }
    }
    // Null while no alert shows. It is asked anew on each call, so a test should not keep the
    // pointer across a dismissal.
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }

    ui::Driver driver;
    Heard heard;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> root;
};

// ---- Sign-up form -----------------------------------------------------------------------

TEST_F(AccountFormsTest, SignupChecksThePasswordsBeforeSendingAnything) {
    // With sent true the form accepts the passwords, and title and message are not looked at.
    struct Case {
        std::string password, confirmation, title, message;
        bool sent;
    };
    // The first row is both too short and mismatched and expects the mismatch alert, so the
    // comparison comes before the length check. The euro row would pass a limit of 4 if bytes were
    // counted, so it pins the count to characters.
    const Case cases[] = {
        {"ab", "abc", "Password Mismatch", "Please re-enter your password", false},
        {"abc", "abc", "", "Password must be at least 4 characters long.", false},
        {"ab\u20ac", "ab\u20ac", "", "Password must be at least 4 characters long.", false}, // 5 bytes, 3 characters
        {"abcd", "abcd", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + "/" + c.confirmation);
        const auto before = api.requestCount("users.json");
        auto form = openSignup();
        const std::string email = "new" + std::to_string(before) + "@example.com";
        fill(*form, email, c.password, c.confirmation);
        // Next follows the fields with a delay of 0.4 seconds, so a tap made sooner would find it
        // disabled.
        driver.wait(0.5);
        ASSERT_TRUE(driver.tap("Next"));
        if (c.sent) {
            ASSERT_TRUE(waitFor([&] { return driver.shows("Almost There!"); }));
            EXPECT_EQ(api.requestCount("users.json"), before + 1);
            // The confirmation is expected on the form's own presented stack, not on nav.
            auto* confirmation = dynamic_cast<OnlineBackupConfirmationViewController*>(
                dynamic_cast<ui::NavigationController*>(form->navigationController())->topViewController());
            ASSERT_NE(confirmation, nullptr);
            EXPECT_NE(confirmation->confirmationMessageLabel()->text().find(email), std::string::npos);
            // An accepted sign-up raises no alert, so the checks below do not apply to it.
            continue;
        }
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->message(), c.message);
        // Gives a request sent by mistake the time to arrive; without the pause an unchanged count
        // would prove little.
        settle(0.2);
        EXPECT_EQ(api.requestCount("users.json"), before);
        ui::AlertBox::dismissAllForTests();
    }
}

// The confirmation typed here is "a" against the password "abcd". Next is enabled all the same, so
// it depends on the fields being filled and leaves the comparison to the tap.
TEST_F(AccountFormsTest, NextFollowsTheFieldsFourTenthsOfASecondAfterTheLastChange) {
    auto form = openSignup();
    fill(*form, "a@example.com", "abcd", "");
    ASSERT_TRUE(driver.tapRow(0, 2));
    ASSERT_TRUE(driver.type("a"));
    // The same button object is watched throughout, so the form has to switch this one on and off,
    // not put a new one in its place.
    ui::BarButtonItem* next = form->navigationItem().rightBarButtonItem().get();
    // At 0.39 seconds the delay has not run out; the further 0.01 completes the 0.4.
    driver.wait(0.39);
    EXPECT_FALSE(next->isEnabled());
    driver.wait(0.01);
    EXPECT_TRUE(next->isEnabled());
    // The backspace removes the single letter, so the confirmation is empty again and Next goes
    // off after the same delay.
    ASSERT_TRUE(driver.type("\b"));
    driver.wait(0.4);
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(AccountFormsTest, FieldErrorsBecomeTheirAlert) {
    const std::string server = "server problem";
    struct Case {
        json errors;
        std::string title, message;
    };
    // The rows fix an order of precedence. An e-mail error wins over a password error, and its
    // text is matched without regard to case. A field that is present but holds no usable string
    // still gives "Signup Error", with an empty message. With no fields at all, as an empty object
    // or array, the server's message is used under the title "Error".
    const Case cases[] = {
        {{{"email", {"HAS ALREADY BEEN TAKEN"}}, {"password", {"x"}}}, "Signup Error", "Email account has already been taken."},
        {{{"email", {"is invalid"}}}, "Signup Error", "The email is invalid."},
        {{{"email", json::array()}}, "Signup Error", ""},
        {{{"email", "not a list"}}, "Signup Error", ""},
        {{{"email", {1, 2}}}, "Signup Error", ""},
        {{{"password", {"too short"}}, {"device_id", {"x"}}}, "Signup Error", "Password must be at least 4 characters long."},
        {{{"password_confirmation", {"blank"}}}, "Signup Error", "Password confirmation can't be blank."},
        {{{"device_id", {"taken"}}}, "Signup Error", ""},
        {json::object(), "Error", server},
        {json::array(), "Error", server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors.dump());
        const auto alert = SignupErrorAlertFor(c.errors, server);
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
    }
}

// A refused sign-up has to leave the form ready for another try: the texts stay, the progress
// overlay is off the view and Next can be tapped at once.
TEST_F(AccountFormsTest, ATakenAddressKeepsTheFormAndItsTexts) {
    auto form = openSignup();
    fill(*form, "ann@example.com", "abcd", "abcd");
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Next"));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), "Signup Error");
    EXPECT_EQ(alert()->message(), "Email account has already been taken.");
    EXPECT_EQ(form->emailTextField()->text(), "ann@example.com");
    EXPECT_EQ(form->passwordTextField()->text(), "abcd");
    EXPECT_EQ(form->progressView()->superview(), nullptr);
    EXPECT_TRUE(form->navigationItem().rightBarButtonItem()->isEnabled());
    driver.settle();
    EXPECT_EQ(form->navigationController()->topViewController(), form.get());
}

TEST_F(AccountFormsTest, GoingToTheBackgroundCancelsTheRequestButKeepsTheOverlay) {
    // The reply is held back so that the request is certainly still open when the application goes
    // to the background.
    api.setFault("users.json", testsupport::MakerApiStandIn::Fault::Held);
    auto form = openSignup();
    fill(*form, "new@example.com", "abcd", "abcd");
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Next"));
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    api.setFault("users.json", testsupport::MakerApiStandIn::Fault::None);
    // Released after the notification: a request that had not been cancelled would now be answered
    // and could raise an alert within the next 0.3 seconds.
    api.server().release();
    settle(0.3);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(form->progressView()->superview(), form->view().get());
    EXPECT_FALSE(form->navigationItem().rightBarButtonItem()->isEnabled());
    // Next stays disabled under the overlay, so Cancel has to keep working as the way out.
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();
    EXPECT_EQ(nav->topViewController()->presentedViewController(), nullptr);
}

// ---- Settings sign-in form ------------------------------------------------------------------

TEST_F(AccountFormsTest, SignInNeedsBothFieldsAndBackingOutOfDecliningEmptiesThem) {
    auto form = std::make_shared<MNSettingsAccountSetupTableViewController>();
    open(form);
    ASSERT_TRUE(driver.tapRow(0, 0));
    ASSERT_TRUE(driver.type("ann@example.com"));
    // With the password still empty the tap starts no log-in, and the row does not stay selected
    // either.
    ASSERT_TRUE(driver.tapRow(1, 0));
    EXPECT_EQ(form->loginFlow(), nullptr);
    EXPECT_FALSE(form->tableView()->indexPathForSelectedRow().has_value());
    ASSERT_TRUE(driver.tapRow(0, 1));
    ASSERT_TRUE(driver.type("secret1"));
    // The sign-in row takes on its gray selection style some time after the last keystroke, so the
    // test waits before reading it.
    driver.wait(0.5);
    EXPECT_EQ(form->tableView()->cellForRow({1, 0})->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);

    // The callback is called directly with a flow made on the spot, so no log-in has to be run as
    // far as an invitation.
    MNLoginFlow flow;
    form->loginFlowDidCancelDeclineInvitation(flow);
    EXPECT_EQ(form->emailTextField()->text(), "");
    EXPECT_EQ(form->passwordTextField()->text(), "");
}

TEST_F(AccountFormsTest, TheFooterIsFiftyPointsShorterOnA480PointFrame) {
    double heights[2];
    for (int i = 0; i < 2; ++i) {
        ui::Screen::setSize({320, i == 0 ? 568.0 : 500.0});
        // Confirms that the two screen sizes fall on different sides of the 480-point limit;
        // otherwise both passes would measure the same footer.
        ASSERT_EQ(ui::Screen::applicationFrame().height > 480, i == 0);
        // Built after the screen size is set, so the footer is made for the size of this pass.
        MNSettingsAccountSetupTableViewController form;
        heights[i] = form.settingsSignInFooterView()->frame().height;
    }
    // Comparing the difference keeps the test independent of the footer's own height.
    EXPECT_EQ(heights[0] - heights[1], 50);
}

TEST_F(AccountFormsTest, AFinishedSignupReachesTheDelegateAfterItsStackIsGone) {
    auto form = std::make_shared<MNSettingsAccountSetupTableViewController>();
    // The form is the controller that presents the sign-up stack, so it is the one to be asked
    // what it presents when the delegate is told.
    heard.host = form.get();
    form->setDelegate(&heard);
    open(form);
    ASSERT_TRUE(driver.tapRow(2, 0));
    auto* stack = dynamic_cast<ui::NavigationController*>(form->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* signup = dynamic_cast<MNBackupSignupViewController*>(stack->topViewController());
    ASSERT_NE(signup, nullptr);
    OnlineBackupConfirmationViewController confirmation;
    // Stands for the confirmation screen reporting that it is done, without a sign-up having been
    // sent.
    EXPECT_TRUE(signup->onlineBackupConfirmationViewControllerDidFinish(confirmation));
    driver.settle();
    // The log is compared first: a null presentedAtFinish would also be found if the callback had
    // not come at all.
    EXPECT_EQ(heard.log, std::vector<std::string>{"sign-in finished"});
    EXPECT_EQ(heard.presentedAtFinish, nullptr);
}

// ---- Account alert screen -------------------------------------------------------------------

TEST_F(AccountFormsTest, TheAlertScreenSizesItsBannerAndLeadsToBothForms) {
    auto screen = std::make_shared<MNAccountSetupAlertTableViewController>();
    screen->setDelegate(&heard);
    open(screen);
    auto table = screen->tableView();
    auto info = std::dynamic_pointer_cast<MNAccountAlertInfoTableViewCell>(table->cellForRow({0, 0}));
    ASSERT_NE(info, nullptr);
    const double paragraphs = info->messageLabel1()->sizeThatFits({0, 0}).height +
                              info->messageLabel2()->sizeThatFits({0, 0}).height;
    // Guards the bounds below, which an unmeasured text of height 0 could also meet.
    EXPECT_GT(paragraphs, 100);
    EXPECT_GT(info->frame().height, paragraphs);
    // The banner must hold both paragraphs with some space around them but no large gap. If they
    // measure 200, the cell has to be taller than 200 and lower than 320.
    EXPECT_LT(info->frame().height, paragraphs + 120);
    EXPECT_EQ(info->messageLabel2()->preferredMaxLayoutWidth(), info->messageLabel1()->preferredMaxLayoutWidth());
    EXPECT_EQ(table->cellForRow({1, 0})->frame().height, 44);

    // The banner row is information only: tapping it neither pushes nor presents anything.
    ASSERT_TRUE(driver.tapRow(0, 0));
    driver.settle();
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    ASSERT_TRUE(driver.tap("Sign Up For a Free Account"));
    auto* stack = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* signup = dynamic_cast<MNBackupSignupViewController*>(stack->topViewController());
    ASSERT_NE(signup, nullptr);
    // The link handler is called directly. It has to close the sign-up stack and put the sign-in
    // form on the alert screen's own stack.
    signup->didSelectLinkWithURL(signup->infoLabel(), "login://");
    driver.settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    auto* signIn = dynamic_cast<MNSettingsAccountSetupTableViewController*>(nav->topViewController());
    ASSERT_NE(signIn, nullptr);
    // The alert screen listens to the sign-in form itself and passes the end on under its own
    // name. That is why the log below holds "alert finished" and no "sign-in finished", although
    // the listener could hear both.
    EXPECT_EQ(signIn->delegate(), screen.get());

    signIn->sendSettingsAccountSetupTableViewControllerDidFinish();
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_EQ(heard.log, std::vector<std::string>{"alert finished"});
}

// With the keyboard up the whole form can still be scrolled through: the footer's "Log in here."
// link comes into sight above the keyboard and takes a finger.
TEST_F(AccountFormsTest, WithTheKeyboardUpTheFootersLoginLinkCanBeReached) {
    struct LoginHeard : MNBackupSignupViewControllerDelegate {
        int logins = 0;
        bool backupSignupViewControllerDidSelectLogin(MNBackupSignupViewController&) override {
            ++logins;
            return true;
        }
    } login;
    // A tall and a short screen, since the keyboard leaves much less room on the second.
    for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
        SCOPED_TRACE(size.height);
        ui::Screen::setSize(size);
        auto form = std::make_shared<MNBackupSignupViewController>();
        form->setDelegate(&login);
        open(std::make_shared<ui::ViewController>());
        nav->topViewController()->presentViewController(std::make_shared<ui::NavigationController>(form), false);
        driver.settle();
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(ui::Keyboard::isVisible());
        // Far more than the form is long, so it comes to rest at its end whatever its exact
        // height.
        ASSERT_TRUE(driver.scroll(-2000));
        std::optional<ui::Rect> link;
        // The link's rectangle is relative to the label. It is converted so that it can be
        // compared with the keyboard's frame and used as the point of a tap.
        for (const auto& target : form->infoLabel().links())
            if (target.url == "login://") link = form->infoLabel().convert(target.rect, nullptr);
        ASSERT_TRUE(link);
        // The y axis points down, so the link is clear of the keyboard when its lower edge is not
        // below the keyboard's upper edge.
        EXPECT_LE(link->maxY(), ui::Keyboard::frame().y) << "under the keyboard";
        // The counter is shared by both screen sizes, so the tap is checked as an increase of one.
        const int before = login.logins;
        ASSERT_TRUE(driver.tapAt(link->center()));
        EXPECT_EQ(login.logins, before + 1);
        // The keyboard gone, the form shows no space scrolled past its end.
        form->view()->endEditing(true);
        driver.settle();
        EXPECT_LE(form->tableView()->contentOffset().y, form->tableView()->maxContentOffset().y);
        nav->topViewController()->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(AccountFormsTest, TheSignupLinksAreFoundWithoutRegardToCase) {
    MNBackupSignupViewController form;
    std::vector<std::string> urls;
    std::vector<std::string> shown;
    auto& label = form.infoLabel();
    // The ranges are cut back out of the label's text, which shows that they cover exactly the
    // words a reader sees. Comparing whole lists also fixes the number of links and their order.
    for (const auto& link : label.allLinks()) {
        urls.push_back(link.url);
        shown.push_back(label.text().substr(link.range.location, link.range.length));
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"terms://", "privacy://", "login://"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"terms of service", "privacy policy", "Log in here."}));
}

} // namespace
