/*
 * Checks how view controllers move on and off screen: navigation stacks, modal presentation, tabs
 * and the top layout guide. Most tests put a controller in a window, act on it and compare the
 * appearance hooks written to a shared log with an exact, ordered list. The log is emptied at each
 * reading, so a list covers only what happened since the last one. Animated transitions run on a
 * clock the tests move by hand, which lets them look at the hooks before and after a transition
 * ends.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;
using uitest::LoggingController;

namespace {

class ControllerTest : public uitest::UITest {
protected:
    // Each controller from make() gets this same vector, so the log shows the order of hooks
    // across screens and not just within one.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LoggingController> make(const std::string& name) { return std::make_shared<LoggingController>(name, log); }
    // Reading also empties the log. Tests call it without using the result to drop the hooks of
    // their setup.
    std::vector<std::string> take() {
        auto out = *log;
        log->clear();
        return out;
    }
};

TEST_F(ControllerTest, PushAndPopCallTheAppearanceMethodsInThePlatformsOrder) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    EXPECT_EQ(take(), (std::vector<std::string>{"A load", "A will-appear", "A did-appear"}));

    auto b = make("B");
    nav->pushViewController(b, true);
    // B's view is loaded before A is told to leave. The did- hooks are absent because they wait
    // for the end of the transition.
    EXPECT_EQ(take(), (std::vector<std::string>{"B load", "A will-disappear", "B will-appear"}));
    // The transition runs on the virtual clock: nothing more until it has passed.
    advance(ViewController::kTransitionDuration / 2);
    EXPECT_TRUE(log->empty());
    // With the half already passed this makes one and a half durations, so the end is crossed with
    // room to spare.
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(take(), (std::vector<std::string>{"A did-disappear", "B did-appear"}));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());

    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(take(), (std::vector<std::string>{"B will-disappear (leaving)", "A will-appear"}));
    // Has to be longer than the transition, or the did- hooks below would not be in the log yet.
    advance(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"B did-disappear", "A did-appear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewController(true), nullptr); // the root stays
}

TEST_F(ControllerTest, PopToRootSendsOnlyTheVisibleScreensHooks) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();
    auto removed = nav->popToRootViewController(false);
    // Both b and c are handed back, though only c was visible. B was already covered, so it must
    // add no hooks to the list below.
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(take(), (std::vector<std::string>{"C will-disappear (leaving)", "A will-appear", "C did-disappear", "A did-appear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, ReplacingTheStackShowsTheNewTopAndReleasesTheOldScreens) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    nav->pushViewController(b, false);
    take();
    // Watches B without owning it. The test's own reference is dropped further down, before the
    // check, since it alone would keep B alive.
    std::weak_ptr<ViewController> weakB = b;
    auto c = make("C");
    // A is in the old stack and the new one but on top in neither, so it gets no hooks.
    nav->setViewControllers({a, c}, false);
    b.reset();
    EXPECT_EQ(take(), (std::vector<std::string>{"C load", "B will-disappear (leaving)", "C will-appear", "B did-disappear",
                                                "C did-appear"}));
    EXPECT_TRUE(weakB.expired()) << "a screen taken off the stack must not be kept";
    EXPECT_EQ(nav->topViewController(), c.get());
    // Untitled screens: the back button says "Back".
    EXPECT_NE(driver.dump().find("NavigationBar\n      Button \"Back\""), std::string::npos) << driver.dump();
    // Pushing a screen that is already on the stack does nothing.
    nav->pushViewController(a, false);
    // Still a and c: the push neither adds a second entry for a nor pops back to it.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(ControllerTest, FullScreenPresentationMakesThePresenterDisappearAndReappear) {
    auto a = make("A");
    show(a);
    take();
    auto b = make("B");
    bool presented = false, dismissed = false;
    a->presentViewController(b, true, [&] { presented = true; });
    EXPECT_EQ(take(), (std::vector<std::string>{"B load", "A will-disappear", "B will-appear"}));
    // The completion belongs to the end of the transition, so it must not have run while only the
    // will- hooks are out.
    EXPECT_FALSE(presented);
    advance(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"A did-disappear", "B did-appear"}));
    EXPECT_TRUE(presented);
    EXPECT_EQ(a->presentedViewController(), b.get());
    EXPECT_EQ(ViewController::topMost(), b.get());

    // Dismissed from the presented screen itself.
    b->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_EQ(take(), (std::vector<std::string>{"B will-disappear (dismissed)", "A will-appear"}));
    advance(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"B did-disappear", "A did-appear"}));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(ViewController::topMost(), a.get());
}

TEST_F(ControllerTest, PresentingFromAChildPresentsFromItsContainerAndOverFullScreenKeepsThePresenter) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    take();
    auto b = make("B");
    b->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    a->presentViewController(b, false);
    // A stays visible under this style, so it gets no disappearance hooks. Unanimated, both of B's
    // appearance hooks come without moving the clock.
    EXPECT_EQ(take(), (std::vector<std::string>{"B load", "B will-appear", "B did-appear"}));
    // The call was made on a, but the container nav becomes the presenter.
    EXPECT_EQ(nav->presentedViewController(), b.get());
    EXPECT_EQ(b->presentingViewController(), nav.get());
    // A second presentation while one is up is refused, as on the phone.
    auto c = make("C");
    a->presentViewController(c, false);
    EXPECT_EQ(b->presentedViewController(), nullptr);
    // The refusal comes before c's view is touched, so a refused screen is never loaded.
    EXPECT_FALSE(c->isViewLoaded());
    // dismiss on the presenter dismisses what it presents.
    a->dismissViewController(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"B will-disappear (dismissed)", "B did-disappear"}));
}

TEST_F(ControllerTest, AbsentTargetsAreNormal) {
    auto a = make("A");
    bool called = false;
    a->dismissViewController(true, [&] { called = true; }); // nothing presented
    // The completion runs even with nothing to dismiss, so a caller waiting on it is not left
    // hanging.
    EXPECT_TRUE(called);
    auto b = make("B");
    a->presentViewController(b, false); // not in a window: refused, no crash
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->navigationController(), nullptr);
}

TEST_F(ControllerTest, ThePresentedNavigationStackAppearsWithItsTopScreen) {
    auto a = make("A");
    show(a);
    auto editor = make("Editor");
    auto nav = std::make_shared<NavigationController>(editor);
    take();
    a->presentViewController(nav, true);
    advance(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"Editor load", "A will-disappear", "Editor will-appear", "A did-disappear",
                                                "Editor did-appear"}));
    // A child dismissing its presented container.
    editor->dismissViewController(true);
    // The mark is on the container being dismissed, although its child made the call. The child's
    // own hook below therefore carries no "(dismissed)".
    EXPECT_TRUE(nav->isBeingDismissed());
    advance(1);
    EXPECT_EQ(take(), (std::vector<std::string>{"Editor will-disappear", "A will-appear", "Editor did-disappear", "A did-appear"}));
}

// Each full-screen screen takes the one under it out of the window; dismissing the whole chain
// from the bottom must put the bottom screen back, whatever the depth, so that it can present
// again.
TEST_F(ControllerTest, DismissingAChainPutsTheBottomScreenBackInItsWindow) {
    struct Case {
        const char* what;
        int depth; // screens presented above the bottom one
        bool animated;
        bool fromNavigation; // the bottom screen is the root of a navigation controller
    };
    const Case cases[] = {
        {"one screen", 1, false, false},
        {"two screens", 2, false, false},
        {"three screens", 3, false, false},
        {"three screens, animated", 3, true, false},
        {"two screens over a navigation root", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bottom = make("A");
        // The controller placed in the window. It differs from bottom, which does the presenting,
        // when a navigation controller wraps it.
        std::shared_ptr<ViewController> root = bottom;
        if (c.fromNavigation) root = std::make_shared<NavigationController>(bottom);
        auto window = show(root);
        std::vector<std::shared_ptr<ViewController>> chain;
        ViewController* presenter = bottom.get();
        for (int i = 0; i < c.depth; ++i) {
            // Each level a navigation stack, as the screens present their editors.
            auto screen = make("P" + std::to_string(i + 1));
            auto nav = std::make_shared<NavigationController>(screen);
            // The inner screen presents, not its navigation controller, so every level above the
            // first goes through a container.
            presenter->presentViewController(nav, c.animated);
            advance(1);
            ASSERT_EQ(presenter->presentedViewController(), nav.get());
            chain.push_back(screen);
            presenter = screen.get();
        }
        // Without this the later check that the view is back in its window could pass on a view
        // that never left.
        ASSERT_EQ(root->view()->window(), nullptr) << "covered by the first presented screen";
        take();

        bool finished = false;
        // One call on the bottom screen takes down every level: at depth 3, P1, P2 and P3 go
        // together.
        bottom->dismissViewController(c.animated, [&] { finished = true; });
        advance(1);
        EXPECT_TRUE(finished);
        EXPECT_EQ(root->view()->window(), window.get()) << "the bottom screen is back in its window";
        EXPECT_EQ(root->view()->superview(), window.get());
        for (auto& screen : chain) EXPECT_EQ(screen->view()->window(), nullptr);
        EXPECT_EQ(ViewController::topMost(), root.get());
        const auto hooks = take();
        // Searched for instead of compared as a whole list, because the cases differ in depth and
        // animation.
        EXPECT_NE(std::find(hooks.begin(), hooks.end(), "A did-appear"), hooks.end()) << testing::PrintToString(hooks);

        // And it presents again.
        auto next = make("Next");
        bottom->presentViewController(next, false);
        EXPECT_EQ(bottom->presentedViewController(), next.get());
        EXPECT_EQ(next->view()->window(), window.get());
        bottom->dismissViewController(false);
        // Each case shows a window of its own, so this one is put away before the next.
        window->setHidden(true);
    }
}

TEST_F(ControllerTest, TopLayoutGuideCountsTheStatusBarAndAVisibleNavigationBar) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    runLoop();
    // 20 for the status bar plus 44 for the navigation bar. The translucent bar lies over the
    // view, which keeps the full 667 height.
    EXPECT_EQ(a->topLayoutGuideLength(), 64);
    EXPECT_EQ(a->view()->frame(), (Rect{0, 0, 375, 667}));
    nav->navigationBar().setTranslucent(false);
    runLoop();
    // Under an opaque bar the view starts at 64 and is 667 - 64 = 603 high. Nothing covers its top
    // any more, so the guide drops to 0.
    EXPECT_EQ(a->view()->frame(), (Rect{0, 64, 375, 603}));
    EXPECT_EQ(a->topLayoutGuideLength(), 0);
    nav->setNavigationBarHidden(true);
    runLoop();
    EXPECT_EQ(a->topLayoutGuideLength(), 20);
    auto plain = make("P");
    auto other = std::make_shared<Window>();
    other->setRootViewController(plain);
    EXPECT_EQ(plain->topLayoutGuideLength(), 20);
}

TEST_F(ControllerTest, TabsSwitchAppearance) {
    auto a = make("A"), b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    a->tabBarItem().title = "First";
    b->tabBarItem().title = "Second";
    tabs->setViewControllers({a, b});
    show(tabs);
    take();
    ASSERT_TRUE(driver.tap("Second"));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // B's view loads on its first selection, after A has been told to leave. In a navigation push
    // the load comes first.
    EXPECT_EQ(take(), (std::vector<std::string>{"A will-disappear", "B load", "B will-appear", "A did-disappear", "B did-appear"}));
}

} // namespace
