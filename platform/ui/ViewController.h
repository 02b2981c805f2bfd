#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationController;
class TabBarController;

enum class ModalPresentationStyle {
    FullScreen,     // covers the presenter, which disappears
    OverFullScreen, // drawn over the presenter, which stays on screen
};

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// A screen. Its view loads on first use (loadView, then viewDidLoad). Appearance hooks run in
// the platform's order:
//  - push: the covered screen will-disappear, the new one will-appear; after the transition the
//    covered one did-disappear, the new one did-appear; a pop the reverse;
//  - full-screen presentation: the presenter will-disappear, the presented will-appear, then
//    the presenter did-disappear and the presented did-appear; dismissal the reverse.
// Animated transitions take kTransitionDuration on the run loop's clock; unanimated ones
// complete at once.
class ViewController : public virtual Object, public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kTransitionDuration = 0.35;

    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Builds the view (what an interface file would). The default makes a plain white view of
    // the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // Touches that reach the root view and are not taken by it.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);

    // Title and bar items. Setting the title also titles the navigation item.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    const std::vector<BarButtonItemRef>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<BarButtonItemRef> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }

    // Containment.
    ViewController* parentViewController() const { return parent_.get(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Presentation. Presenting from a child presents from its outermost container; presenting
    // while already presenting, or from a screen not in a window, does nothing (as on the
    // phone). dismiss on a presenting screen dismisses what it presents (and all above it); on
    // a presented screen (or a child of one) it dismisses that screen. The completion runs after
    // the transition; with nothing to dismiss it runs at once.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    virtual void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }

    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingTo_; }
    bool isMovingFromParentViewController() const { return movingFrom_; }

    AppearanceState appearanceState() const { return appearance_; }
    // Did-appear has run and did-disappear has not.
    bool isVisible() const { return appearance_ == AppearanceState::Appeared; }

    // The part of the view covered by the status bar and a navigation bar above it, and at the
    // bottom by a toolbar or tab bar.
    double topLayoutGuideLength();
    double bottomLayoutGuideLength();


    std::string className() const;

    // The screen on top: the last presented controller over the key window's root, and inside
    // containers their visible child.
    static ViewController* topMost();
    // The visible leaf of this controller (top of a navigation stack, selected tab, ...).
    virtual ViewController* visibleChild() { return this; }

    // Appearance as containers drive it: begin sends will-appear or will-disappear (and
    // forwards to the children that are on screen), end sends the matching did-.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The children that get the appearance calls of this controller.
    virtual std::vector<ViewController*> childrenForAppearance() const;

    // Internal: completes every transition in flight at once.
    static void completeTransitions();
    static bool transitionsInFlight();
    static void dropTransitions(); // tests
    // Internal: runs `finish` after an animated transition (or at once).
    static void runTransition(bool animated, const std::string& name, double duration, std::function<void()> finish);

protected:
    void setMovingToParent(bool on) { movingTo_ = on; }
    void setMovingFromParent(bool on) { movingFrom_ = on; }
    // The root of this controller's containment tree.
    ViewController* rootAncestor();

private:
    friend class NavigationController;
    friend class TabBarController;
    void dismissFrom(ViewController* target, bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    std::vector<BarButtonItemRef> toolbarItems_;
    bool hidesBottomBar_ = false;
    Weak<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    Weak<ViewController> presenting_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingTo_ = false;
    bool movingFrom_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool lastAnimated_ = false;
};

} // namespace ui
