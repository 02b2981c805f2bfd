// The community page screen on the fake engine: its visit gate, loading view, resume report
// and revisit reload, one event script per case.
#include <gtest/gtest.h>

#include <sstream>

#include "community/web/Reachability.h"
#include "community/web/WebSocialNotifications.h"
#include "community/web/WebSocialVisitableViewController.h"
#include "online/MNAccountService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageNavigator.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

// Pages are made by appending a file name, as in kRoot + "following.php", so the trailing slash
// has to stay.
constexpr const char* kRoot = "https://community.example/";

// Request starts the navigator reported: each one is a page the screen let load.
struct NavigatorLog : web::PageNavigatorDelegate {
    // Counts for the whole navigator, not for one screen: a page pushed on top of the tested
    // screen adds to the same number.
    int starts = 0;
    void pageNavigatorRequestDidStart(web::PageNavigator&) override { ++starts; }
};

class WebSocialVisitableViewControllerTest : public testsupport::UITest {
protected:
    // Each web view that asks for an engine gets a new one, and the fixture keeps hold of it. With
    // finishesLoadsItself off, a page stays in its loading state until a test calls finishLoad(),
    // which lets a case put events between the start and the end of a load. The title is set up
    // front, yet the screen is expected to show it only after that finish.
    void SetUp() override {
        ui::WebView::setEngineFactory([this](ui::Size) {
            engine = std::make_shared<web::FakeWebView>();
            engine->finishesLoadsItself = false;
            engine->setTitle("Following");
            return engine;
        });
    }
    // The factory lambda captures this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { ui::WebView::setEngineFactory(nullptr); }

    // The engine made last, null until a web view asks for one. A "finish" step therefore needs an
    // earlier step in its case that starts a load; otherwise it would act on a leftover engine or
    // on null.
    std::shared_ptr<web::FakeWebView> engine;
};

struct Step {
    std::string event;    // what happens
    std::string expected; // the screen afterwards, as describe() prints it
};

// One script with the account state the screen starts from. Going by the case names, status 1 is
// logging in, 2 is active and 0 is logged out.
struct Case {
    std::string name;
    std::uint64_t status;
    bool hasAuthenticated;
    std::vector<Step> steps;
};

// Each case builds its own navigator, navigation stack, window and screen, then plays its steps in
// order. After each step the run loop is drained and the whole state is compared as one string, so
// an unexpected side effect on another field fails too.
TEST_F(WebSocialVisitableViewControllerTest, GateLoadingViewResumeAndRevisit) {
    // In the first case the visit of "push" is held back: skipped turns 1 and starts stays 0.
    // "auth" then opens the gate, clears skipped and goingIn, and starts becomes 1. Throughout the
    // table "auth" opens the gate while goingIn is still 1. In the last step of the fourth case
    // goingIn is already 0, and the gate stays closed.
    std::vector<Case> cases = {
        {"active, not signed in: held back until the session signs in", 2, false,
         {{"load", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"auth", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"},
          {"finish", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0 title=Following"}}},
        {"active and signed in: goes through", 2, true,
         {{"load", "no-cover gate=open skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"}}},
        {"logging in, then logged out: only the authentication opens the gate", 1, false,
         {{"load", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"status 0", "no-cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"auth", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"}}},
        {"active again after the authentication, before render: the gate closes; render hides the cover", 2, false,
         {{"load", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"auth", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"},
          {"status 2", "cover gate=closed skipped=0 goingIn=0 starts=1 resumes=0"},
          {"finish", "no-cover gate=closed skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"status 2", "no-cover gate=closed skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"auth", "no-cover gate=closed skipped=0 goingIn=0 starts=1 resumes=0 title=Following"}}},
        {"authenticated before the first appearance, then active again: held back anew", 2, false,
         {{"load", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"auth", "no-cover gate=open skipped=0 goingIn=1 starts=0 resumes=0"},
          {"status 2", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"auth", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"}}},
        {"covered in the background: one resume, then appearances pass on", 0, false,
         {{"push", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"},
          {"finish", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"background", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"cover-push", "no-cover gate=open skipped=0 goingIn=0 starts=2 resumes=0 title=Following"},
          {"foreground", "no-cover gate=open skipped=0 goingIn=0 starts=2 resumes=0 title=Following"},
          {"pop", "no-cover gate=open skipped=0 goingIn=0 starts=2 resumes=1 title=Following"},
          {"cover-push", "no-cover gate=open skipped=0 goingIn=0 starts=3 resumes=1 title=Following"},
          {"pop", "no-cover gate=open skipped=0 goingIn=0 starts=4 resumes=1 title=Following"}}},
        {"a disappearance while covered opens the gate and hides the cover", 2, false,
         {{"load", "cover gate=closed skipped=0 goingIn=1 starts=0 resumes=0"},
          {"push", "cover gate=closed skipped=1 goingIn=1 starts=0 resumes=0"},
          {"cover-push", "no-cover gate=open skipped=1 goingIn=0 starts=1 resumes=0"}}},
        {"one revisit registration, two revisit posts: one reload", 0, false,
         {{"push", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"},
          {"finish", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"revisit-observer", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0 title=Following"},
          {"revisit", "no-cover gate=open skipped=0 goingIn=0 starts=2 resumes=0 title=Following"},
          {"revisit", "no-cover gate=open skipped=0 goingIn=0 starts=2 resumes=0 title=Following"}}},
    };
    // The table above covers the held-back statuses 1 and 2. These others must pass at once
    // although hasAuthenticated is false, so starts is 1 right after the push.
    for (std::uint64_t status : {0, 3, 4, 5, 6, 7})
        cases.push_back({"status " + std::to_string(status) + ": goes through", status, false,
                         {{"load", "no-cover gate=open skipped=0 goingIn=1 starts=0 resumes=0"},
                          {"push", "no-cover gate=open skipped=0 goingIn=0 starts=1 resumes=0"}}});

    auto& center = foundation::NotificationCenter::defaultCenter();
    auto& app = ui::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The application object is shared by all cases, so each one begins from the foreground
        // whatever the one before it did.
        app.enterForeground();
        auto log = std::make_shared<NavigatorLog>();
        auto navigator = web::PageNavigator::make(nullptr, kRoot);
        navigator->setDelegate(log);
        // The plain root controller gives the screen something to be pushed onto.
        auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        auto window = show(nav);
        auto screen = std::make_shared<WebSocialVisitableViewController>(std::string(kRoot) + "following.php");
        // The starting state is set directly, before any view loads; later changes arrive as
        // notifications through the "status" and "auth" steps.
        screen->setAccountStatus(c.status);
        screen->setHasAuthenticated(c.hasAuthenticated);
        int resumes = 0;
        // The center is shared, so the sender is checked as well as the count. The callback refers
        // to this iteration's resumes and screen and must not run after they are gone.
        auto resumeObservation = center.addObserver(MNWebSocialVisitableViewControllerDidResumeNotification,
                                                    [&](const foundation::Notification& n) {
                                                        // The pointer form of any_cast gives null on another
                                                        // type instead of throwing, so a wrong sender shows
                                                        // up as a failed expectation.
                                                        auto* object = std::any_cast<WebSocialVisitableViewController*>(&n.object);
                                                        EXPECT_TRUE(object && *object == screen.get());
                                                        ++resumes;
                                                    });
        // Asks isViewLoaded() first, so that an unloaded screen reads as "no-cover" without its
        // loading view being touched. The flags print as 0 or 1, and title= is left out while the
        // title is empty.
        auto describe = [&] {
            std::ostringstream out;
            out << (screen->isViewLoaded() && !screen->loadingView()->isHidden() ? "cover" : "no-cover")
                << " gate=" << (screen->allowVisit() ? "open" : "closed") << " skipped=" << screen->skippedVisit()
                << " goingIn=" << screen->goingIn() << " starts=" << log->starts << " resumes=" << resumes;
            if (!screen->title().empty()) out << " title=" << screen->title();
            return out.str();
        };
        for (const auto& step : c.steps) {
            const std::string& e = step.event;
            if (e == "load") {
                // Asking for the view loads it without an appearance, which is why goingIn is
                // still 1 after this step even with the gate open.
                screen->view();
            } else if (e == "push") {
                // The push brings the appearance and the visit brings the page request; a
                // held-back screen has to stop the page although both have happened.
                nav->pushViewController(screen, false);
                navigator->visit(screen);
            } else if (e == "auth") {
                center.post(MNWebSocialHasAuthenticated);
            } else if (e.rfind("status ", 0) == 0) {
                // "status " is seven characters long, so "status 2" leaves "2", which is posted as
                // an int.
                center.post(MNAccountStatusChangedNotification, {{"accountStatus", std::stoi(e.substr(7))}});
            } else if (e == "finish") {
                engine->finishLoad();
            } else if (e == "background") {
                app.enterBackground();
            } else if (e == "foreground") {
                app.enterForeground();
            } else if (e == "cover-push") {
                // The second screen keeps its default account state, and its visit is counted in
                // the same log: in the background case starts goes from 1 to 2 here.
                auto other = std::make_shared<WebSocialVisitableViewController>(std::string(kRoot) + "chats.php");
                nav->pushViewController(other, false);
                navigator->visit(other);
            } else if (e == "pop") {
                // No visit is made by hand. After a background spell the pop gives one resume and
                // no new start; the next pop, without such a spell, takes starts from 3 to 4
                // through the appearance alone.
                nav->popViewController(false);
            } else if (e == "revisit-observer") {
                // One registration answers one post: the first "revisit" takes starts from 1 to 2,
                // the second leaves it at 2.
                screen->addRevisitObserver();
            } else if (e == "revisit") {
                center.post(MNWebSocialRevisitLink);
            } else {
                // FAIL returns from the test body, so a misspelt event also ends all the cases
                // after it.
                FAIL() << "unknown event " << e;
            }
            // Lets queued work run before the state is read.
            driver.runLoop();
            EXPECT_EQ(describe(), step.expected) << "after " << e;
        }
        // Picks the cases by their last step or by the word "render" in their name, so renaming a
        // case can drop this check.
        if (c.steps.back().event == "finish" || c.name.find("render") != std::string::npos) {
            // The title reaches the bar's top item too.
            EXPECT_EQ(nav->navigationBar().topItem()->title(), "Following");
        }
        window->setHidden(true);
    }
}

// The appearances a held-back screen hears: the animated ones of the push, held, then both
// replayed without animation when the session signs in, and only then the page loads.
TEST_F(WebSocialVisitableViewControllerTest, HeldBackAppearancesAreReplayedWithoutAnimation) {
    // Notes each call before handing it to the base class, which must still get it because the
    // holding and replaying happen there. The replay is expected to come through these same
    // overrides.
    struct Screen : WebSocialVisitableViewController {
        using WebSocialVisitableViewController::WebSocialVisitableViewController;
        std::vector<std::string> heard;
        void viewWillAppear(bool animated) override {
            heard.push_back(animated ? "will animated" : "will");
            WebSocialVisitableViewController::viewWillAppear(animated);
        }
        void viewDidAppear(bool animated) override {
            heard.push_back(animated ? "did animated" : "did");
            WebSocialVisitableViewController::viewDidAppear(animated);
        }
    };
    auto log = std::make_shared<NavigatorLog>();
    auto navigator = web::PageNavigator::make(nullptr, kRoot);
    navigator->setDelegate(log);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = show(nav);
    auto screen = std::make_shared<Screen>(std::string(kRoot) + "following.php");
    screen->setAccountStatus(MNAccountStatusActive);
    nav->pushViewController(screen, true);
    navigator->visit(screen);
    // The push is animated, so it has to play out before "did animated" can be expected.
    driver.settle();
    using Heard = std::vector<std::string>;
    EXPECT_EQ(screen->heard, (Heard{"will animated", "did animated"}));
    EXPECT_TRUE(screen->skippedVisit());
    EXPECT_EQ(log->starts, 0);

    foundation::NotificationCenter::defaultCenter().post(MNWebSocialHasAuthenticated);
    driver.runLoop();
    // The list is never cleared, so the two replayed calls follow the two animated ones, and a
    // repeated or missing call would fail as well.
    EXPECT_EQ(screen->heard, (Heard{"will animated", "did animated", "will", "did"}));
    EXPECT_EQ(log->starts, 1);
    EXPECT_FALSE(screen->goingIn());
    EXPECT_TRUE(screen->loadingView()->isHidden());
}

TEST_F(WebSocialVisitableViewControllerTest, LoadingViewCoversTheScreenWithSpinnerAndLabelAbove) {
    auto screen = std::make_shared<WebSocialVisitableViewController>(std::string(kRoot) + "following.php");
    screen->setAccountStatus(MNAccountStatusActive);
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    auto window = show(nav);
    nav->pushViewController(screen, false);
    driver.runLoop();
    auto cover = screen->loadingView();
    ASSERT_FALSE(cover->isHidden());
    // A frame is measured in the parent's coordinates, so being equal to the parent's bounds means
    // the whole view is covered.
    EXPECT_EQ(cover->frame(), screen->view()->bounds());
    EXPECT_EQ(cover->superview(), screen->view().get());
    EXPECT_EQ(screen->view()->subviews().back(), cover); // above the page view
    auto label = screen->loadingTitleLabel();
    EXPECT_EQ(label->text(), "");
    EXPECT_TRUE(label->font().isBold());
    EXPECT_EQ(label->font().pointSize(), 17);
    // The spinner is found as the subview that is not the label; were there several others, the
    // last would be taken.
    std::shared_ptr<ui::View> spinner;
    for (auto& sub : cover->subviews())
        if (sub != label) spinner = sub;
    // Stops here when nothing was found, since the lines below dereference it.
    ASSERT_TRUE(spinner);
    EXPECT_DOUBLE_EQ(spinner->frame().midY(), cover->bounds().midY());
    // y grows downwards: the label's bottom edge sits 10 above the spinner's top, so a spinner at
    // y 300 would put it at 290.
    EXPECT_DOUBLE_EQ(label->frame().maxY(), spinner->frame().y - 10);
    EXPECT_EQ(label->frame().width, cover->bounds().width);
    ASSERT_TRUE(driver.snapshot(folder_.path() / "loading.png"));
    // An extra copy for looking at, written only when the variable is set; its result does not
    // affect the test.
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) driver.snapshot(std::filesystem::path(shots) / "community-loading.png");
}

TEST(ReachabilityTest, ConnectedOnlyWhenReachableWithoutAConnectionToSetUp) {
    using Flags = foundation::ReachabilityFlags;
    // A missing value stands for a failed read. 6 is 2 plus 4: the reachable bit is set, but the
    // connection-required bit beside it makes the answer false. Bit 18 beside the 2 changes
    // nothing.
    struct Row {
        const char* name;
        std::optional<std::uint32_t> flags;
        bool connected;
    } rows[] = {
        {"reachable", 2u, true},
        {"reachable, connection required", 6u, false},
        {"no flags", 0u, false},
        {"reachable over the cellular network", 2u | (1u << 18), true},
        {"a failed read", std::nullopt, false},
    };
    for (auto& row : rows) {
        // The flags set here replace the real reading until reset() is called.
        Flags::setFlags(row.flags);
        EXPECT_EQ(Reachability::isConnectedToNetwork(), row.connected) << row.name;
    }
    // The headless host follows the monitor.
    Flags::reset();
    // The last row left a failed read in place, so the reset has to come first. From then on the
    // flags follow this status: NotReachable reads as 0 and ViaWiFi as Reachable.
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    EXPECT_EQ(Flags::read(), 0u);
    EXPECT_FALSE(Reachability::isConnectedToNetwork());
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    EXPECT_EQ(Flags::read(), Flags::Reachable);
    EXPECT_TRUE(Reachability::isConnectedToNetwork());
}

} // namespace
