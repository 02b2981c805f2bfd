/*
 * Manages a stack of child controllers whose last entry is the one shown. The methods that push,
 * pop or replace first complete running transitions, then edit stack_, and then usually call
 * transition(), which installs the new view, refreshes the bars and lets go of removed children.
 * Since the stack is already changed by then, whatever runs during a transition sees the new top.
 * Before the view is loaded only the stack and the parent links change, and loadView() installs
 * the top screen later.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace ui {

// Both bars exist before the view does, so callers can set them up early. The toolbar starts
// hidden to agree with toolbarHidden_.
NavigationController::NavigationController() {
    bar_ = std::make_shared<NavigationBar>();
    toolbar_ = std::make_shared<Toolbar>();
    toolbar_->setHidden(true);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    if (root) {
        addChildViewController(root);
        stack_.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

namespace {
// The container's view: the dump lists the bar before the screen under it.
class NavigationView : public View {
public:
    using View::View;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override {
        auto subs = visibleSubviews();
        // The partition is stable, so the other subviews keep their order.
        std::stable_partition(subs.begin(), subs.end(), [](auto& v) { return dynamic_cast<NavigationBar*>(v.get()) != nullptr; });
        return subs;
    }
};
} // namespace

void NavigationController::loadView() {
    auto v = std::make_shared<NavigationView>(Screen::bounds());
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    // The view must be set before install(), which does nothing while no view is loaded, and the
    // bar must be added before it too, as content is inserted below the bar.
    setView(v);
    bar_->setFrame({0, Screen::statusBarHeight(), v->bounds().width, NavigationBar::kHeight});
    // The controller owns the bar, so a strong reference here would form a cycle.
    bar_->setBackAction([weak = Weak<NavigationController>(this)] {
        if (auto nav = weak.get()) nav->popViewController(true);
    });
    v->addSubview(bar_);
    toolbar_->setFrame({0, v->bounds().height - Toolbar::kHeight, v->bounds().width, Toolbar::kHeight});
    v->addSubview(toolbar_);
    if (!stack_.empty()) install(stack_.back().get());
    updateBars();
}

// A controller still appearing counts as on screen, so a push made at that moment goes through the
// full appearance calls.
bool NavigationController::onScreen() const {
    auto s = appearanceState();
    return s == AppearanceState::Appeared || s == AppearanceState::Appearing;
}

// With a status bar of 20 and a view 667 high, an opaque bar gives a frame from 64 with height
// 603, and an opaque toolbar cuts that to 559. Translucent or hidden bars take nothing away.
Rect NavigationController::contentFrame() const {
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::bounds();
    double top = 0, bottom = b.height;
    if (!barHidden_ && !bar_->isTranslucent()) top = bar_->frame().maxY();
    if (!toolbarHidden_ && !toolbar_->isTranslucent()) bottom -= Toolbar::kHeight;
    return {0, top, b.width, bottom - top};
}

// Can be repeated for a view already in place: it then only renews the frame and the insets, which
// is how layout passes and bar visibility changes use it.
void NavigationController::install(ViewController* controller) {
    if (!controller || !isViewLoaded()) return;
    auto v = controller->view();
    v->setFrame(contentFrame());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    if (v->superview() != view().get()) view()->insertSubviewBelow(v, bar_.get());
    // The bars above and below cover this much of the screen's view.
    Rect f = v->frame();
    // Only the part of the bars that overlaps the view counts. With a status bar of 20, a view
    // starting at 0 gets a top inset of 64, and one starting at 64 below an opaque bar gets 0. The
    // bottom works alike: 44 under a translucent toolbar, 0 above an opaque one.
    double statusAndBar = Screen::statusBarHeight() + (barHidden_ ? 0 : NavigationBar::kHeight);
    double coverBottom = toolbarHidden_ ? 0 : std::max(0.0, f.maxY() - (view()->bounds().height - Toolbar::kHeight));
    v->setContainerSafeAreaInsets(EdgeInsets{std::max(0.0, statusAndBar - f.y), 0, coverBottom, 0});
}

void NavigationController::viewDidLayoutSubviews() {
    Rect b = view()->bounds();
    bar_->setFrame({0, Screen::statusBarHeight(), b.width, NavigationBar::kHeight});
    bar_->setHidden(barHidden_);
    toolbar_->setFrame({0, b.height - Toolbar::kHeight, b.width, Toolbar::kHeight});
    toolbar_->setHidden(toolbarHidden_);
    // The superview check keeps a layout pass from attaching a view that is not in place yet.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view().get())
        install(top);
}

void NavigationController::updateBars() {
    if (!bar_) return;
    ViewController* top = topViewController();
    ViewController* below = stack_.size() >= 2 ? stack_[stack_.size() - 2].get() : nullptr;
    // The controllers' titles go along as fallbacks for items that have no title of their own.
    bar_->setItems(top ? &top->navigationItem() : nullptr, below ? &below->navigationItem() : nullptr,
                   top ? top->title() : std::string(), below ? below->title() : std::string());
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemRef>{});
}

ViewController* NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

// Asks the top screen in turn, so nested containers resolve to the innermost one; an empty stack
// answers with this controller.
ViewController* NavigationController::visibleChild() {
    auto top = topViewController();
    return top ? top->visibleChild() : this;
}

std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    auto top = topViewController();
    if (top && top->isViewLoaded() && isViewLoaded() && top->view()->isDescendantOf(const_cast<NavigationController*>(this)->view().get()))
        return {top};
    return {};
}

// Expects stack_ to be updated already. There are three paths: no view yet, a view that is off
// screen, where views are swapped at once without appearance calls, and a visible one, where the
// clean-up waits for the transition's callback.
void NavigationController::transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool push, bool animated) {
    if (!isViewLoaded()) {
        for (auto& r : removed) r->removeFromParentViewController();
        updateBars();
        return;
    }
    bool visible = onScreen();
    if (to) {
        // The delegate is told before the view is installed, so a bar it hides or shows here is
        // already counted in the content frame.
        if (auto d = delegate_.get()) d->willShowViewController(*this, *to, animated && visible);
        install(to.get());
    }
    updateBars();
    if (!visible) {
        if (from && from != to && from->isViewLoaded() && from->view()->superview() == view().get())
            from->view()->removeFromSuperview();
        for (auto& r : removed) {
            if (r->isViewLoaded() && r->view()->superview() == view().get()) r->view()->removeFromSuperview();
            r->removeFromParentViewController();
        }
        if (to)
            if (auto d = delegate_.get()) d->didShowViewController(*this, *to, false);
        return;
    }
    // The moving flags are set before the appearance calls begin and cleared after they end, so
    // the screens can read them throughout.
    if (push && to) to->setMovingToParent(true);
    if (!push && from) from->setMovingFromParent(true);
    if (from && from != to) from->beginAppearanceTransition(false, animated);
    if (to && from != to) to->beginAppearanceTransition(true, animated);
    // The callback holds the screens strongly but this controller weakly. If the controller is
    // gone by then, the screens still get their closing appearance calls and lose their parent.
    std::weak_ptr<ViewController> weakSelf = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    runTransition(animated, push ? "push" : "pop", kTransitionDuration, [weakSelf, from, to, removed, push, animated] {
        auto selfRef = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        if (from && from != to) {
            if (from->isViewLoaded() && selfRef && from->view()->superview() == selfRef->view().get())
                from->view()->removeFromSuperview();
            from->endAppearanceTransition();
        }
        if (to && from != to) to->endAppearanceTransition();
        for (auto& r : removed) {
            // Covers the screens between the old and the new top in a longer pop; the view of from
            // was handled above.
            if (r != from && r->isViewLoaded() && selfRef && r->view()->superview() == selfRef->view().get())
                r->view()->removeFromSuperview();
            r->removeFromParentViewController();
        }
        if (push && to) {
            to->setMovingToParent(false);
            to->didMoveToParentViewController(selfRef.get());
        }
        if (from) from->setMovingFromParent(false);
        if (selfRef && to)
            if (auto d = selfRef->delegate_.get()) d->didShowViewController(*selfRef, *to, animated);
    });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!controller || controller.get() == this) return;
    // A screen being popped keeps its parent until the transition's callback runs, so without this
    // the parent check below would refuse to push it again.
    completeTransitions();
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    if (controller->parentViewController()) return;
    auto from = stack_.empty() ? nullptr : stack_.back();
    addChildViewController(controller);
    stack_.push_back(controller);
    // Off screen, transition() does not report the move to the new parent, so it is done here; on
    // screen its callback does it once the push ends.
    if (!isViewLoaded() || !onScreen()) {
        if (isViewLoaded()) transition(from, controller, {}, true, false);
        controller->didMoveToParentViewController(this);
        return;
    }
    transition(from, controller, {}, true, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    completeTransitions();
    // The root cannot be popped.
    if (stack_.size() < 2) return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    from->willMoveToParentViewController(nullptr);
    transition(from, stack_.back(), {from}, false, animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
    completeTransitions();
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == controller; });
    // An unknown controller, or one already on top, changes nothing.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Copied before the erase, which would otherwise release the screens. With A, B, C, D and a
    // pop to B, removed holds C and D, and from is D.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    transition(from, stack_.back(), removed, false, animated);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    completeTransitions();
    auto from = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : stack_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) removed.push_back(c);
    // New screens get their parent before the stack is replaced; null entries are skipped here and
    // erased next.
    for (auto& c : controllers)
        if (c && c->parentViewController() != this) addChildViewController(c);
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    stack_ = std::move(controllers);
    auto to = stack_.empty() ? nullptr : stack_.back();
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    // The direction depends on whether the old top survives: going from A, B to A, B, C is a push,
    // going to A alone is a pop.
    bool push = !from || std::find(stack_.begin(), stack_.end(), from) != stack_.end();
    // With the same screen on top no view changes, but the one below may have, so the back button
    // is renewed.
    if (from == to) {
        for (auto& r : removed) r->removeFromParentViewController();
        updateBars();
        return;
    }
    transition(from, to, removed, push, animated && onScreen());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // Before the view is loaded only the flag is kept, and viewDidLayoutSubviews() applies it to
    // the bar later. Otherwise the top screen is installed again, because its frame and insets
    // depend on the flag.
    barHidden_ = hidden;
    if (isViewLoaded()) {
        bar_->setHidden(hidden);
        if (auto top = topViewController(); top && top->isViewLoaded()) install(top);
        view()->setNeedsLayout();
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    if (isViewLoaded()) {
        toolbar_->setHidden(hidden);
        if (auto top = topViewController(); top && top->isViewLoaded()) install(top);
        view()->setNeedsLayout();
    }
}

} // namespace ui
