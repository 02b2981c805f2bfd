/*
 * Loads a screen's view on demand, keeps the parent and child tree, and shows or removes modal
 * screens in a window. Modal links sit on the outermost container of each tree, so a call on an
 * inner controller first climbs to its root. Presenting and dismissing link the controllers,
 * arrange their views, begin the appearance callbacks and pass the rest to runTransition as a
 * finishing closure. Those closures wait in one list shared by all controllers, and a new present
 * or dismiss runs the waiting ones first, so that it starts from settled links.
 */
#include "platform/ui/ViewController.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// A started transition whose closing work is still owed. The id lets the animation's callback find
// its own entry after others have gone from the list.
struct PendingTransition {
    long id;
    std::function<void()> finish;
};
// In order of starting. An entry is taken out before its closure runs, so a closure may start
// another transition.
std::vector<PendingTransition> gPending;
long gNextTransition = 1;

void warn(const std::string& what) { std::fprintf(stderr, "ui: %s\n", what.c_str()); }

// With a covering style the presenter gets disappearance callbacks and its view leaves the window;
// with other styles it stays in place beneath the new screen.
bool covers(ModalPresentationStyle style) { return style == ModalPresentationStyle::FullScreen; }

// The outermost container of the raised shield, if one is up.
const ViewController* shieldRoot() {
    // Modal chains link outermost containers, so a shield nested in a container has to be traced
    // to its root before it can be compared with a chain's members.
    const ViewController* v = Application::shared().shield();
    while (v && v->parentViewController()) v = v->parentViewController();
    return v;
}

} // namespace

ViewController::ViewController() = default;

// Children and a presented controller can outlive this one through other owners, so their pointers
// back to it are cleared here.
ViewController::~ViewController() {
    for (auto& c : children_) c->parent_.reset();
    if (presented_) presented_->presenting_.reset();
}

std::shared_ptr<View> ViewController::view() {
    // While loadView runs, a nested call returns view_ as it stands, possibly null, instead of
    // starting the load again.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // An override of loadView may leave view_ empty; a plain screen-sized view then stands in.
        if (!view_) view_ = std::make_shared<View>(Screen::bounds());
        view_->setViewController(this);
        // Cleared before viewDidLoad, which may call view() and gets the finished view.
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is unlinked before the new one is linked, so passing the same view again still
    // leaves it pointing here.
    if (view_) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    setView(v);
}

// A view with a controller hands its touches to that controller, so they continue at the view's
// superview; giving them to the view itself would bring them back here. The other three touch
// handlers do the same.
void ViewController::touchesBegan(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) ViewEvents::touchesBegan(*view_->superview(), t);
}
void ViewController::touchesMoved(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) ViewEvents::touchesMoved(*view_->superview(), t);
}
void ViewController::touchesEnded(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) ViewEvents::touchesEnded(*view_->superview(), t);
}
void ViewController::touchesCancelled(const std::vector<Touch>& t) {
    if (view_ && view_->superview()) ViewEvents::touchesCancelled(*view_->superview(), t);
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem_.setTitle(title);
}

void ViewController::setToolbarItems(std::vector<BarButtonItemRef> items, bool) {
    toolbarItems_ = std::move(items);
    // The bars belong to the enclosing navigation controller, so a change of items has to be
    // pushed to it.
    if (auto nav = navigationController()) nav->updateBars();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parent_.get() == this) return;
    // A controller has one parent at most: it leaves the old one before the new one is told and
    // takes it into its list.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_.get();
    if (!parent) return;
    // The parent's list may hold the last reference; this one keeps the object alive through the
    // erase and the callback below.
    auto keep = weak_from_this().lock();
    auto& list = parent->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; }), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller asked for its own gets an outer
    // one or null.
    for (ViewController* p = parent_.get(); p; p = p->parent_.get())
        if (auto nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_.get(); p; p = p->parent_.get())
        if (auto tab = dynamic_cast<TabBarController*>(p)) return tab;
    return nullptr;
}

ViewController* ViewController::rootAncestor() {
    ViewController* v = this;
    while (v->parent_.get()) v = v->parent_.get();
    return v;
}

// Answers for the whole container tree: a child deep in a navigation stack reports the screen
// presented by its outermost container.
ViewController* ViewController::presentedViewController() const {
    const ViewController* v = this;
    while (v->parent_.get()) v = v->parent_.get();
    return v->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
    const ViewController* v = this;
    while (v->parent_.get()) v = v->parent_.get();
    return v->presenting_.get();
}

bool ViewController::transitionsInFlight() { return !gPending.empty(); }

// Runs `finish` at once when nothing is to be animated, otherwise when the animation ends or
// completeTransitions gets there first, whichever is earlier.
void ViewController::runTransition(bool animated, const std::string& name, double duration, std::function<void()> finish) {
    if (!animated || !Animation::enabled()) {
        if (finish) finish();
        return;
    }
    long id = gNextTransition++;
    gPending.push_back({id, std::move(finish)});
    Animation::animate(duration, {}, [id](bool) {
        auto it = std::find_if(gPending.begin(), gPending.end(), [&](auto& p) { return p.id == id; });
        // completeTransitions or dropTransitions has already removed the entry, so the closure
        // does not run a second time.
        if (it == gPending.end()) return;
        // Moved out and erased before the call, because the closure may change the list and make
        // the iterator invalid.
        auto f = std::move(it->finish);
        gPending.erase(it);
        if (f) f();
    }, 0, name);
}

void ViewController::completeTransitions() {
    // The front is read afresh each round, so transitions added by a closure are finished as well.
    while (!gPending.empty()) {
        auto f = std::move(gPending.front().finish);
        gPending.erase(gPending.begin());
        if (f) f();
    }
}

// Discards the closures without running them; animations still under way then find no entry and do
// nothing.
void ViewController::dropTransitions() { gPending.clear(); }

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!controller) return;
    // A dismissal still animating keeps presented_ set until its closure runs; without this a
    // present right after it would be refused below.
    completeTransitions();
    ViewController* presenter = rootAncestor();
    if (shieldRoot()) {
        // Nothing goes over a lock screen, and nothing beneath it is seen.
        warn("present " + controller->className() + " ignored: a shield is up");
        return;
    }
    if (presenter->presented_) {
        warn("present " + controller->className() + " ignored: " + presenter->className() + " is already presenting");
        return;
    }
    if (controller->parent_.get() || controller->presenting_.get() || controller.get() == presenter) {
        warn("present " + controller->className() + " ignored: it is already shown");
        return;
    }
    // The presenter's view is not loaded just to ask for its window: an unloaded view cannot be in
    // one.
    Window* window = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
    if (!window) {
        warn("present " + controller->className() + " ignored: " + presenter->className() + " is not in a window");
        return;
    }
    auto presenterRef = presenter->weak_from_this().lock();
    if (!presenterRef) {
        warn("present " + controller->className() + " ignored: " + presenter->className() + " is not held by a std::shared_ptr");
        return;
    }
    // Linked before view() is called, so a viewDidLoad triggered there can already see who
    // presents it.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    auto v = controller->view();
    v->setFrame(window->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    window->addSubview(v);
    bool cover = covers(controller->presentationStyle_);
    controller->beingPresented_ = true;
    if (cover) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Weak references, so a waiting transition does not keep either controller alive; the closure
    // checks each one before use.
    std::weak_ptr<ViewController> weakPresenter = presenterRef;
    std::weak_ptr<ViewController> weakPresented = controller;
    runTransition(animated, "present", kTransitionDuration, [weakPresenter, weakPresented, cover, completion] {
        auto presented = weakPresented.lock();
        auto presenter = weakPresenter.lock();
        if (presenter && cover) {
            presenter->endAppearanceTransition();
            // The covered view leaves the window only if this presentation still stands and the
            // new screen is really in a window; otherwise nothing would be left to see.
            if (presenter->presented_ == presented && presenter->view_ && presented && presented->view_ &&
                presented->view_->window())
                presenter->view_->removeFromSuperview();
        }
        if (presented) {
            presented->endAppearanceTransition();
            presented->beingPresented_ = false;
        }
        if (completion) completion();
    });
}

// What the root presents goes first, and only without that the root itself. If A presents B and B
// presents C, a call on A removes B and C, while a call on B or on C removes C alone.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    completeTransitions();
    ViewController* root = rootAncestor();
    if (root->presented_) return dismissFrom(root->presented_.get(), animated, std::move(completion));
    if (root->presenting_.get()) return dismissFrom(root, animated, std::move(completion));
    if (completion) completion();
}

void ViewController::dismissFrom(ViewController* target, bool animated, std::function<void()> completion) {
    ViewController* presenter = target->presenting_.get();
    if (!presenter) {
        if (completion) completion();
        return;
    }
    // Runs from the target up to the topmost screen: dismissing B, which presents C, gives {B, C}.
    // The strong references keep them alive until the closure has finished.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (ViewController* v = target; v; v = v->presented_.get())
        if (auto ref = v->weak_from_this().lock()) chain.push_back(ref);
    // A raised shield goes only once its owner has taken it down.
    if (const ViewController* shield = shieldRoot()) {
        for (auto& v : chain) {
            if (v.get() != shield) continue;
            warn("dismiss " + target->className() + " ignored: it would take a shield down");
            return;
        }
    }
    auto presenterRef = presenter->weak_from_this().lock();
    if (chain.empty() || !presenterRef) {
        if (completion) completion();
        return;
    }
    // A full-screen screen takes the one under it out of the window, so only the top of a deep
    // chain may still be there: the presenter goes back below the lowest screen that is.
    Window* window = nullptr;
    const View* lowest = nullptr;
    for (auto& v : chain) {
        if (!v->view_ || !v->view_->window()) continue;
        window = v->view_->window();
        // insertSubviewBelow needs a sibling, so this climbs to the ancestor that is a direct
        // subview of the window.
        lowest = v->view_.get();
        while (lowest->superview() && lowest->superview() != window) lowest = lowest->superview();
        break;
    }
    bool cover = covers(target->presentationStyle_);
    // If A, B and C are full screen, only C's view is still in the window when B is dismissed; A's
    // view goes in below C's, ready to be uncovered.
    if (window && presenter->view()->window() != window) window->insertSubviewBelow(presenter->view(), lowest);
    // Every screen of the chain goes, so each is being dismissed while it disappears.
    for (auto& v : chain) v->beingDismissed_ = true;
    // Topmost first. A screen already covered by a full-screen one has had its disappearance
    // callbacks and is skipped.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->appearance_ != AppearanceState::Disappeared) (*it)->beginAppearanceTransition(false, animated);
    if (cover) presenter->beginAppearanceTransition(true, animated);
    runTransition(animated, "dismiss", kTransitionDuration, [chain, presenterRef, cover, completion] {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if ((*it)->view_) (*it)->view_->removeFromSuperview();
        // Views are out by now, but the presentation links and beingDismissed_ still hold, so
        // viewDidDisappear can read them.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
        for (auto& v : chain) v->beingDismissed_ = false;
        // Cleared only if it still names this chain's first screen, leaving any other presentation
        // alone.
        if (presenterRef->presented_ == chain.front()) presenterRef->presented_.reset();
        for (auto& v : chain) {
            v->presenting_.reset();
            v->presented_.reset();
        }
        if (cover) presenterRef->endAppearanceTransition();
        if (completion) completion();
    });
}

// Only children whose loaded view lies inside this one's take part, so a container's hidden pages
// get no callbacks and no view is loaded for this.
std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    if (!view_) return out;
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = weak_from_this().lock();
    lastAnimated_ = animated;
    if (appearing) {
        // A repeated call in the same direction does nothing, but one in the opposite direction is
        // accepted midway: Appearing turns to Disappearing, and the end then reports only
        // viewDidDisappear.
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        // Loads the view if needed, so viewDidLoad comes before viewWillAppear.
        view();
        appearance_ = AppearanceState::Appearing;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) return;
        appearance_ = AppearanceState::Disappearing;
        viewWillDisappear(animated);
    }
    for (auto* c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

// Closes whichever direction was begun last, parent before children. With no transition open it
// returns, so an extra call sends no callback.
void ViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(lastAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        return;
    }
    for (auto* c : childrenForAppearance()) c->endAppearanceTransition();
}

double ViewController::topLayoutGuideLength() { return view()->safeAreaInsets().top; }
double ViewController::bottomLayoutGuideLength() { return view()->safeAreaInsets().bottom; }

std::string ViewController::className() const { return ShortClassName(typeid(*this)); }

// Follows modal links only, without descending into containers: with a navigation controller on
// top, the result is that controller and not its current page. Null without a key window or a root
// controller.
ViewController* ViewController::topMost() {
    Window* key = Application::shared().keyWindow();
    ViewController* v = key ? key->rootViewController() : nullptr;
    while (v && v->presented_) v = v->presented_.get();
    return v;
}

} // namespace ui
