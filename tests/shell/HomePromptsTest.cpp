// The home screen's prompts on a screen of their own: what an answer pushes or opens depends on
// the screen they are given, and an answer that cannot be carried out is no answer.

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "online/MNAccountSetupTableViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "online/EmailBackup.h"
#include "shell/HomePrompts.h"
#include "tests/support/UITest.h"

using testsupport::LocalDate;

namespace {

class RecordingAccountSetupDelegate : public MNAccountSetupTableViewControllerDelegate {};

// Both tests run their case tables inside a single fixture object, so host() and unhost() have to
// rebuild and tear down the whole screen for each row.
class HomePromptsTest : public testsupport::UITest {
protected:
    // A failed ASSERT leaves the test body before unhost() is reached, so the application is reset
    // here as well.
    ~HomePromptsTest() override { ui::Application::resetForTests(); }

    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    // The prompts on a plain screen, in a navigation controller or without one.
    void host(bool inNavigation) {
        screen = std::make_shared<ui::ViewController>();
        if (inNavigation) {
            nav = std::make_shared<ui::NavigationController>(screen);
            window = show(nav);
        } else {
            window = show(screen);
        }
        // The prompts get the screen by reference and the delegate by pointer, so both have to
        // outlive them; unhost() therefore drops the prompts first.
        prompts = std::make_unique<HomePrompts>(*screen, &accountSetup);
        driver.settle();
    }
    void unhost() {
        prompts.reset();
        window.reset();
        // host(false) never assigns nav, so a controller left from the row before would make the
        // next row look as if it had navigation.
        nav.reset();
        screen.reset();
        ui::Application::resetForTests();
    }
    static long alertTag() {
        auto* a = ui::AlertBox::current();
        // -1 stands for no alert on screen, which the import test relies on for its last check.
        return a ? a->tag() : -1;
    }

    RecordingAccountSetupDelegate accountSetup;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<HomePrompts> prompts;
};

TEST_F(HomePromptsTest, TheBackupOfferPushesTheAccountSetUpOntoItsScreenOrComesAgain) {
    const struct {
        const char* name;
        bool inNavigation;
        const char* button;
        bool pushed;
        // Accepting without navigation leaves the date alone, so the offer stays due; declining
        // moves it even there.
        bool moved; // the next prompt moved on a week
    } cases[] = {
        {"accepted on a screen with navigation", true, "OK", true, true},
        {"accepted on a screen without navigation", false, "OK", false, false},
        {"declined on a screen without navigation", false, "Cancel", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const foundation::Date now = LocalDate(2019, 3, 3, 9);
        foundation::Clock::setWall(now);
        defaults().setInteger(backupScheduleKey, 0);
        // 1 March is two days before the clock's 3 March, so the offer is due. A moved date is
        // counted from the clock and not from this one: 3 March plus seven days gives 10 March,
        // not 8 March.
        defaults().setDate(nextBackupDateKey, LocalDate(2019, 3, 1));
        defaults().removeObjectForKey(lastBackupDateKey);
        defaults().removeObjectForKey(donePromptingOnlineBackupKey);
        host(c.inNavigation);

        prompts->promptForBackupIfNeeded();
        ASSERT_EQ(alertTag(), HomePrompts::kSignupOfferAlertTag);
        // Asked while it is up, it does not come twice.
        prompts->promptForBackupIfNeeded();
        EXPECT_EQ(ui::AlertBox::shown().size(), 1u);
        ASSERT_TRUE(driver.pressAlertButton(c.button));
        driver.settle();

        // Without navigation nav is null, and the cast gives null for any other visible
        // controller, so setup is non-null only when the account set-up was really pushed.
        auto* setup = nav ? dynamic_cast<MNAccountSetupTableViewController*>(nav->visibleViewController()) : nullptr;
        EXPECT_EQ(setup != nullptr, c.pushed);
        if (setup) {
            EXPECT_EQ(setup->delegate(), &accountSetup);
            EXPECT_FALSE(nav->isNavigationBarHidden());
        }
        EXPECT_EQ(defaults().dateForKey(nextBackupDateKey), c.moved ? LocalDate(2019, 3, 10) : LocalDate(2019, 3, 1));
        unhost();
    }
}

TEST_F(HomePromptsTest, TheImportAnswerClosesOnlyTheGetStartedScreenBeforeOpeningTheFreeEdition) {
    const struct {
        const char* name;
        bool getStartedShown;
        const char* button;
        bool stillPresented;
        bool opened;
    } cases[] = {
        {"over the get-started screen", true, "OK", false, true},
        {"over another screen", false, "OK", true, true},
        {"declined", true, "Cancel", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The question is asked once only, so each row has to forget the answer of the row before.
        defaults().removeObjectForKey(hasPromptedImportFromLiteKey);
        ui::Application::shared().registerInstalledScheme("tovanimenolialite");
        host(true);
        // The same plain controller is presented in every row; only the flag passed to
        // setGetStartedShown() tells the prompts whether it counts as the get-started screen.
        nav->presentViewController(std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()), false);
        driver.settle();
        prompts->setGetStartedShown(c.getStartedShown);

        prompts->importFromLiteIfNeeded();
        ASSERT_EQ(alertTag(), HomePrompts::kImportFromLiteAlertTag);
        ASSERT_TRUE(driver.pressAlertButton(c.button));
        driver.settle();
        EXPECT_EQ(nav->presentedViewController() != nullptr, c.stillPresented);
        const auto& opened = ui::Application::shared().openedURLs();
        // The declined row follows two that open the URL, so it holds only if the list starts
        // empty again after unhost().
        EXPECT_EQ(std::find(opened.begin(), opened.end(), HomePrompts::kLiteURL) != opened.end(), c.opened);
        // Asked once only, whatever the answer.
        prompts->importFromLiteIfNeeded();
        EXPECT_EQ(alertTag(), -1);
        unhost();
    }
}

} // namespace
