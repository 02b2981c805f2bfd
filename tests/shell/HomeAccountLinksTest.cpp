// The home screen's account and partner links on a screen of their own: where the badges stand
// and when they show, and what the account and partner screens' answers do to the screen.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/HomeAccountLinks.h"
#include "tests/support/UITest.h"

namespace {

// Gives the links a bare screen with stand-alone badges, so the tests can set account state
// directly and read the resulting frames and visibility without the real home screen.
class HomeAccountLinksTest : public testsupport::UITest {
protected:
    HomeAccountLinksTest() {
        resetAccount();
        screen = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(screen);
        window = show(nav);
        // The first callback counts how often the greeting is asked for, the second supplies the
        // inset used in placing badges above the tab bar.
        links = std::make_unique<HomeAccountLinks>(
            *screen, [this] { ++getStartedShown; }, [this] { return bottomInset; });
        const double w = screen->view()->bounds().width;
        badges.accountButton = std::make_shared<ui::Button>(ui::Rect{w - 44, 7, 34, 30});
        badges.messagesButton = std::make_shared<ui::Button>(ui::Rect{10, 7, 34, 30});
        badges.unreadCount = std::make_shared<MNBadgeLabel>(ui::Rect{w - 22, 2, 20, 20});
        badges.accountNotification = std::make_shared<MNBadgeLabel>(ui::Rect{w - 22, 2, 20, 20});
        badges.progress = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
        badges.firstTab = std::make_shared<ui::Button>(ui::Rect{0, 500, 75, 30});
        badges.settingsTab = std::make_shared<ui::Button>(ui::Rect{300, 500, 75, 30});
        // The views start hidden, so one that is visible later was shown by the links. The list
        // names the base pointer type because buttons and badge labels are different types. The
        // two tabs are not added to the screen; they serve through their frames.
        for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
                 badges.accountButton, badges.messagesButton, badges.unreadCount, badges.accountNotification}) {
            v->setHidden(true);
            screen->view()->addSubview(v);
        }
        links->setBadges(badges);
        driver.settle();
    }
    // The mode, the backup schedule and the account service outlive the fixture, so they are put
    // back for the next test.
    ~HomeAccountLinksTest() override {
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        foundation::UserDefaults::standard().removeObjectForKey(backupScheduleKey);
        resetAccount();
        ui::Application::resetForTests();
    }
    // Runs before the links are built and again at the end, so neither an earlier test nor this
    // one leaves a status, unread count or user behind.
    static void resetAccount() {
        auto& account = MNAccountService::sharedService();
        account.setAccountStatusForTesting(MNAccountStatusNotStarted);
        account.setLastAccountStatus(MNAccountStatusNotStarted);
        account.setWasInactiveBeforeInvalid(false);
        account.setCompanionMessagesUnreadCount(0);
        account.setCurrentUserInfo(std::nullopt);
    }
    // The height of the badges' row above the tab bar, as the links place them.
    double overTabsY(const MNBadgeLabel& badge) const {
        // Counts up from the bottom of the screen. With a badge 20 high the sum is 46 + 10 + 2 +
        // 34, so its top stands 92 points above the bottom edge.
        return ApplicationFrameSize().height - 46 - std::rint(badge.frame().height * 0.5) - 2 - bottomInset;
    }

    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    // Holds shared pointers, so the tests see the same views the links change.
    HomeAccountLinks::Badges badges;
    // Declared after the screen, which it receives by reference, so it is destroyed before it.
    std::unique_ptr<HomeAccountLinks> links;
    int getStartedShown = 0;
    float bottomInset = 34;
};

TEST_F(HomeAccountLinksTest, ThePartnerUnreadCountStandsByTheMessagesButtonOrOverTheMessagesTab) {
    enum class Place { Hidden, ByButton, OverTab };
    const struct {
        const char* name;
        long mode;
        long unread;
        Place place;
    } cases[] = {
        {"not sharing", MNApplicationModeStandard, 3, Place::Hidden},
        {"sharing, nothing unread", MNApplicationModeSharing, 0, Place::Hidden},
        {"sharing", MNApplicationModeSharing, 3, Place::ByButton},
        {"the partner's own installation", MNApplicationModeCompanion, 12, Place::OverTab},
    };
    // One set of links goes through all the cases, so each case also has to undo what the one
    // before it showed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MNApplicationConfiguration::setMode(c.mode);
        MNAccountService::sharedService().setCompanionMessagesUnreadCount(c.unread);
        links->updateCompanionMessageAlert();
        links->updateCompanionMessagesUnreadCountLabel();
        // The button depends on the mode alone: it shows while sharing even with nothing unread,
        // and is hidden on the partner's installation, where the count goes over the tab.
        EXPECT_EQ(badges.messagesButton->isHidden(), c.mode != MNApplicationModeSharing);
        const MNBadgeLabel& badge = *badges.unreadCount;
        EXPECT_EQ(badge.isHidden(), c.place == Place::Hidden);
        if (c.place == Place::Hidden) continue;
        EXPECT_EQ(badge.text(), std::to_string(c.unread));
        if (c.place == Place::ByButton) {
            // The badge is centred on x equal to the button's width: 34 − 10 = 24 if it is 20
            // wide. The button's own x is not added.
            EXPECT_EQ(badge.frame().x, badges.messagesButton->frame().width - badge.frame().width / 2);
            EXPECT_EQ(badge.frame().y, 0);
        } else {
            EXPECT_EQ(badge.frame().y, overTabsY(badge));
        }
        // A message from the partner counts at once.
        links->companionMessageReceived();
        // The call raises the service's count and refreshes the label by itself, 3 to 4 and 12 to
        // 13, with no separate update.
        EXPECT_EQ(badge.text(), std::to_string(c.unread + 1));
        EXPECT_EQ(MNAccountService::sharedService().companionMessagesUnreadCount(), c.unread + 1);
    }
}

TEST_F(HomeAccountLinksTest, TheAccountBadgeFollowsTheActivationAndTheMissingBackup) {
    enum class Place { Hidden, Corner, OverSettings };
    // An invalid account gets the button and badge only if it was inactive beforehand; the second
    // and third cases differ in nothing else. The last case has no button, but its backup schedule
    // moves the badge over the settings tab.
    const struct {
        const char* name;
        std::uint64_t lastStatus;
        bool inactiveBeforeInvalid;
        long backupSchedule;
        bool button;
        Place badge;
    } cases[] = {
        {"waiting for its activation", MNAccountStatusWaitingForActivation, false, 0, true, Place::Corner},
        {"expired before it was activated", MNAccountStatusInvalidAccount, true, 0, true, Place::Corner},
        {"invalid once active", MNAccountStatusInvalidAccount, false, 0, false, Place::Hidden},
        {"active", MNAccountStatusActive, false, 0, false, Place::Hidden},
        {"logged out with no backup at all", MNAccountStatusLoggedOut, false, 2, false, Place::OverSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& account = MNAccountService::sharedService();
        account.setLastAccountStatus(c.lastStatus);
        account.setWasInactiveBeforeInvalid(c.inactiveBeforeInvalid);
        foundation::UserDefaults::standard().setInteger(backupScheduleKey, c.backupSchedule);
        // The status, flag and schedule are all set before this call, which is what makes the
        // links look at them.
        links->accountStatusChanged();
        EXPECT_EQ(!badges.accountButton->isHidden(), c.button);
        const MNBadgeLabel& badge = *badges.accountNotification;
        EXPECT_EQ(badge.isHidden(), c.badge == Place::Hidden);
        if (c.badge == Place::Corner) {
            EXPECT_EQ(badge.frame().x, screen->view()->bounds().width - badge.frame().width - 2);
            EXPECT_EQ(badge.frame().y, 0);
        } else if (c.badge == Place::OverSettings) {
            // Only the side is checked here, right of the tab's left edge at 300; the height is
            // exact.
            EXPECT_GT(badge.frame().x, badges.settingsTab->frame().x);
            EXPECT_EQ(badge.frame().y, overTabsY(badge));
        }
    }
}

TEST_F(HomeAccountLinksTest, TheAnswersOfTheAccountAndPartnerScreensHideTheBarOrGreetAgain) {
    auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    MNPartnerLoginFlow flow;
    // Declining from the set-up is the one answer that leaves the bar visible and greets again.
    // Declining in the partner login hides the bar and does not greet.
    const struct {
        const char* name;
        std::function<void()> answer;
        bool barHidden;
        int greeted;
    } cases[] = {
        {"set-up finished", [&] { EXPECT_TRUE(links->accountSetupTableViewControllerDidFinish(*setup)); }, true, 0},
        {"set-up cancelled", [&] { EXPECT_TRUE(links->accountSetupTableViewControllerDidCancel(*setup)); }, true, 0},
        {"invitation declined in the set-up",
         [&] { EXPECT_TRUE(links->accountSetupTableViewControllerDidDeclineInvitation(*setup)); }, false, 1},
        {"partner login finished", [&] { links->partnerLoginFlowDidFinish(flow); }, true, 0},
        {"partner login cancelled", [&] { links->partnerLoginFlowDidCancel(flow); }, true, 0},
        {"invitation declined", [&] { links->partnerLoginFlowDidDeclineInvitation(flow); }, true, 0},
        {"decline cancelled", [&] { links->partnerLoginFlowDidCancelDeclineInvitation(flow); }, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter and the bar are reset for each answer, so a result cannot carry over from
        // the previous case.
        getStartedShown = 0;
        nav->setNavigationBarHidden(false);
        c.answer();
        driver.settle();
        EXPECT_EQ(nav->isNavigationBarHidden(), c.barHidden);
        EXPECT_EQ(getStartedShown, c.greeted);
        // None of the answers may leave a partner login marked as started.
        EXPECT_FALSE(links->startedPartnerLoginFlow());
    }
}

} // namespace
