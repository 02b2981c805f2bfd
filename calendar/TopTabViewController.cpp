/*
 * Hosts several child controllers and shows the view of one at a time in contentView_. A header
 * touch arrives as a notification in selectionChanged, which updates the header and calls
 * selectViewControllerWithIndex to swap the child; setViewControllers starts the same swap for
 * index 0 after a delay. Subclasses must call the base viewDidLoad, since it registers the
 * observer.
 */
#include "calendar/TopTabViewController.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

void TopTabViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    const ui::Rect b = root->bounds();
    // Header and content share this inner view, so viewWillLayoutSubviews can move both below the
    // top bar by setting one frame.
    contentSubview_ = std::make_shared<ui::View>(b);
    contentSubview_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->addSubview(contentSubview_);
    headerView_ = std::make_shared<TopTabHeaderView>(ui::Rect{0, 0, b.width, kHeaderHeight});
    headerView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentSubview_->addSubview(headerView_);
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, kHeaderHeight, b.width, b.height - kHeaderHeight});
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    contentView_->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_->addSubview(contentView_);
    setView(root);
}

void TopTabViewController::viewDidLoad() {
    selectionObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        TopTabHeaderSelectionChangedNotification,
        [weak = ui::Weak<TopTabViewController>(this)](const foundation::Notification& n) {
            if (auto* self = weak.get()) self->selectionChanged(n);
        });
}

void TopTabViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    // In a view 480 high with a top of 64, this gets 416, and the flexible content shrinks to 416
    // - 35 = 381 under the header.
    contentSubview_->setFrame({0, top, b.width, b.height - top});
}

void TopTabViewController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers) {
    viewControllers_ = std::move(controllers);
    std::vector<std::string> titles;
    for (auto& c : viewControllers_) titles.push_back(c->title());
    // The titles are copied, so a child retitled later shows its old title until the children are
    // set again. headerView() also loads the view, which makes the direct use of headerView_ below
    // valid.
    headerView().setTitles(std::move(titles));
    headerView_->redraw();
    // The first tab, unless the person chose one meanwhile.
    foundation::dispatchAfter(kDefaultSelectionDelay, [weak = ui::Weak<TopTabViewController>(this)] {
        if (auto* self = weak.get())
            if (!self->viewControllers_.empty() && !self->selectedViewController_) self->selectViewControllerWithIndex(0);
    });
}

void TopTabViewController::selectViewControllerWithIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= viewControllers_.size()) return;
    view();
    // Appearance calls are made by hand only while the container is in a window; off screen a
    // child has not appeared.
    const bool onScreen = contentView_->window() != nullptr;
    // A child leaves the window with its view.
    for (auto& c : viewControllers_) {
        if (c->parentViewController() != this) continue;
        const bool shown = c->isViewLoaded() && c->view()->superview() == contentView_.get();
        if (shown && onScreen) c->beginAppearanceTransition(false, false);
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
        if (shown && onScreen) c->endAppearanceTransition();
        c->removeFromParentViewController();
    }
    // Walks a copy, because removing a subview changes the list.
    for (auto& sub : std::vector<std::shared_ptr<ui::View>>(contentView_->subviews())) sub->removeFromSuperview();
    selectedViewController_ = viewControllers_[static_cast<std::size_t>(index)];
    auto child = selectedViewController_;
    addChildViewController(child);
    child->view()->setFrame({0, 0, contentView_->bounds().width, contentView_->bounds().height});
    child->view()->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    if (onScreen) child->beginAppearanceTransition(true, false);
    contentView_->addSubview(child->view());
    if (onScreen) child->endAppearanceTransition();
}

// Forgets the selection but leaves the view in place; the next select finds the old child by its
// parent, not by selectedViewController_.
void TopTabViewController::deselectViewControllerWithIndex(int) { selectedViewController_.reset(); }

void TopTabViewController::selectionChanged(const foundation::Notification& notification) {
    const nlohmann::json& info = notification.userInfo.json();
    // contains() must come before the lookup: operator[] on a const json object needs the key to
    // exist.
    if (!info.is_object() || !info.contains(TopTabHeaderIndexKey) || !info[TopTabHeaderIndexKey].is_number_integer())
        return;
    deselectViewControllerWithIndex(selectedIndex_);
    selectedIndex_ = info[TopTabHeaderIndexKey].get<int>();
    headerView().setSelectedIndex(selectedIndex_);
    headerView_->redraw();
    selectViewControllerWithIndex(selectedIndex_);
}
