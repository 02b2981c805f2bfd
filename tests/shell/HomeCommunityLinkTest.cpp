// The home screen's community link on a screen of its own: who gets the community, the heartbeat
// that runs only while it shows for an active account, and the messages it stops answering once
// the screen that owns it is gone.

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "community/web/WebSocialNotifications.h"
#include "community/WebSocialController.h"
#include "online/MNAccountService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "shell/HomeCommunityLink.h"
#include "shell/HomeServices.h"
#include "tests/support/UITest.h"

namespace {

// Drives a HomeCommunityLink on a bare navigation stack with a fake web engine, a counted
// heartbeat and the shared account service standing for the signed-in user. Each test sets the
// account first, then loads the community or posts a message, lets the loop settle, and looks at
// three things together: what the navigation controller presents, what the link holds and whether
// it beats. The account service, the engine factory, the notification handler and the application
// outlive a test, so the fixture puts them back at its end, the link going first because it works
// on the screen.
class HomeCommunityLinkTest : public testsupport::UITest {
protected:
    // The engine factory is in place before the link exists, so a web view made later gets the
    // fake. The account is reset here as well as in the destructor, so the starting state does not
    // depend on what ran earlier in the process.
    HomeCommunityLinkTest() {
        resetAccount();
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        HomeServiceCalls calls;
        calls.sendHeartBeat = [this] {
            // Only the count matters here. The null result means that no request was made, and the
            // link has to accept that.
            ++heartBeats;
            return nullptr;
        };
        screen = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(screen);
        window = show(nav);
        link = std::make_unique<HomeCommunityLink>(*screen, calls);
        driver.settle();
    }
    // The link was built on a reference to the screen, so it is destroyed by hand before the
    // application state is torn down.
    ~HomeCommunityLinkTest() override {
        link.reset();
        ui::WebView::setEngineFactory(nullptr);
        MNRemoteNotificationHandler::sharedHandler().resetForTesting();
        resetAccount();
        ui::Application::resetForTests();
    }
    static void resetAccount() {
        auto& account = MNAccountService::sharedService();
        account.setAccountStatusForTesting(MNAccountStatusNotStarted);
        account.setCurrentUserInfo(std::nullopt);
    }
    // The cast of a null pointer gives null, so this is false both when nothing is presented and
    // when some other controller is.
    bool communityShown() const {
        return dynamic_cast<WebSocialNavigationController*>(nav->presentedViewController()) != nullptr;
    }

    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<HomeCommunityLink> link;
    int heartBeats = 0;
};

// The cases run one after another on the same link, so each must also leave it ready for the next.
// An invitation keeps the community away altogether, while an account that is merely not active
// still gets it, but without a heartbeat.
TEST_F(HomeCommunityLinkTest, TheCommunityComesUpUnlessAnInvitationWaitsAndBeatsOnlyForAnActiveAccount) {
    const struct {
        const char* name;
        std::uint64_t status;
        bool invited;
        bool shown;
        bool beating;
    } cases[] = {
        {"active", MNAccountStatusActive, false, true, true},
        {"active with an invitation to answer", MNAccountStatusActive, true, false, false},
        {"not signed in", MNAccountStatusNotStarted, false, true, false},
        {"waiting for its activation", MNAccountStatusWaitingForActivation, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heartBeats = 0;
        auto& account = MNAccountService::sharedService();
        account.setAccountStatusForTesting(c.status);
        if (c.invited) {
            MNUserInfo user;
            // A companion status of 1 on the current user is what makes this the case with an
            // invitation: the community is withheld even though the account is active.
            user.companionStatus = 1;
            account.setCurrentUserInfo(user);
        } else {
            account.setCurrentUserInfo(std::nullopt);
        }
        link->loadWebBasedSocialWithOpenPageData(std::nullopt);
        driver.settle();
        EXPECT_EQ(communityShown(), c.shown);
        EXPECT_EQ(link->webSocialController() != nullptr, c.shown);
        EXPECT_EQ(link->heartBeatRunning(), c.beating);
        // Exactly one beat is expected straight after loading: the first comes at the start, not
        // after a full interval.
        EXPECT_EQ(heartBeats, c.beating ? 1 : 0);

        // Closed, it stops beating and is forgotten.
        foundation::NotificationCenter::defaultCenter().post(MNWebSocialDismissedNotification);
        // Checked before the loop turns again, so the link has to let go while the notification is
        // being posted.
        EXPECT_FALSE(link->heartBeatRunning());
        EXPECT_EQ(link->webSocialController(), nullptr);
        // The notification only makes the link forget its controller. The presented screen is
        // closed here, or communityShown() would still be true in the invitation case that
        // follows.
        nav->dismissViewController(false);
        driver.settle();
    }
}

// The test calls accountStatusChanged() itself after each change of status. The community stays
// presented throughout the second half, so only the status decides whether the beat runs.
TEST_F(HomeCommunityLinkTest, AStatusChangeStartsOrStopsTheBeatOnlyWhileTheCommunityShows) {
    auto& account = MNAccountService::sharedService();
    account.setAccountStatusForTesting(MNAccountStatusActive);
    // Nothing to beat for without the community.
    link->accountStatusChanged();
    EXPECT_FALSE(link->heartBeatRunning());

    link->loadWebBasedSocialWithOpenPageData(std::nullopt);
    driver.settle();
    ASSERT_TRUE(link->heartBeatRunning());
    account.setAccountStatusForTesting(MNAccountStatusLoggedOut);
    link->accountStatusChanged();
    EXPECT_FALSE(link->heartBeatRunning());
    account.setAccountStatusForTesting(MNAccountStatusActive);
    link->accountStatusChanged();
    EXPECT_TRUE(link->heartBeatRunning());
    // One beat from loading the community and one from the restart. Logging out adds none, and
    // neither did the call made before the community was up.
    EXPECT_EQ(heartBeats, 2);
}

// The first half proves that the same message does open the community while the link lives;
// without it, the silence after the reset would prove nothing.
TEST_F(HomeCommunityLinkTest, ALinkThatIsGoneAnswersNoCommunityMessage) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    const nlohmann::json opened = {{"data", {{"type", "post"}, {"post_id", 12}}}};
    // The link answers a push message itself, with the page it names.
    center.post(MNWebSocialOpenedNotification, opened);
    driver.settle();
    ASSERT_TRUE(communityShown());
    // Asserted rather than expected, because the next line dereferences it.
    ASSERT_NE(link->webSocialController(), nullptr);
    EXPECT_TRUE(link->webSocialController()->openPageData);
    center.post(MNWebSocialDismissedNotification);
    nav->dismissViewController(false);
    driver.settle();

    // The screen and its navigation controller stay alive, so an observer left behind by the link
    // could still present something and be caught below.
    link.reset();
    center.post(MNWebSocialOpenedNotification, opened);
    center.post(MNWebSocialUpdateNameOrAgeRequiredNotification);
    // The loop is settled before the check, so that a presentation put off to a later turn would
    // show too.
    driver.settle();
    EXPECT_FALSE(communityShown());
}

} // namespace
