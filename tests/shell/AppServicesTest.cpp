// What a screen gets from AppServices::current(): the running application, or, while none runs,
// services that take every request and do nothing, so that no screen has to check.

#include <memory>

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "tests/shell/ShellFixture.h"
#include "views/AppServices.h"

namespace {

using AppServicesTest = shelltest::ShellTest;

TEST_F(AppServicesTest, ScreensAlwaysGetServicesThatDoNothingUntilTheApplicationRuns) {
    // A delegate that is set but has nothing of AppServices in it, so a check for null alone would
    // not be enough to pass the second case.
    struct NotTheApplication : ui::ApplicationDelegate {};
    const struct {
        const char* name;
        std::shared_ptr<ui::ApplicationDelegate> delegate;
    } cases[] = {
        {"no delegate", nullptr},
        {"a delegate that is not the application", std::make_shared<NotTheApplication>()},
    };
    for (const auto& c : cases) {
        ui::Application::shared().setDelegate(c.delegate);
        AppServices* app = AppServices::current();
        // Stops the test here on null, since the calls below go through this pointer.
        ASSERT_NE(app, nullptr) << c.name;
        // The stack starts with its root controller alone, so a size of 1 after the four calls
        // below means that none of them pushed.
        auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        app->showMainScreen(*nav);
        app->showGeneralSettings(*nav);
        app->showPasscodeSetup(*nav);
        app->openLinkByPushing("menolia://settings", nav.get());
        EXPECT_EQ(nav->viewControllers().size(), 1u) << c.name << ": no screen is pushed";
        // Hands over a real controller first, so that the null read back next shows the request
        // was dropped and not merely that nothing was ever set.
        app->setCurrentNavController(nav.get());
        EXPECT_EQ(app->currentNavController(), nullptr) << c.name;
        EXPECT_FALSE(app->passcodeLockOn()) << c.name;
        EXPECT_FALSE(app->backupDBFromViewController(nav.get())) << c.name;
        EXPECT_FALSE(app->objectManager()) << c.name;
        EXPECT_FALSE(app->contactManager()) << c.name;
        EXPECT_EQ(app->mailComposeDelegate(), nullptr) << c.name;
    }
    // Comes after the loop because the cases need a delegate that is not the application; from
    // here on current() must answer with the fixture's own application object.
    launch();
    EXPECT_EQ(AppServices::current(), static_cast<AppServices*>(&app()));
}

} // namespace
