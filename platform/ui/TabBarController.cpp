/*
 * Shows one child controller's view at a time above a bar of buttons. A press runs from the button
 * through the bar's onSelect to userSelect, which consults the delegate and then calls
 * setSelectedIndex; calls from code enter at setSelectedIndex and bypass the delegate. The show
 * method brings the bar and the view hierarchy in line with selected_, so selected_ must be set
 * before it runs.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace ui {

TabBar::TabBar() : View(Rect{0, 0, 375, kHeight}) {
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

// Rebuilds all the buttons, because the title colour and image of each are chosen here for the
// given selection. The item pointers are used only during the call; the button actions keep just
// an index.
void TabBar::setItems(std::vector<TabBarItem*> items, int selected) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    Color tint = Appearance::tabBar().tintColor.value_or(tintColor());
    for (size_t i = 0; i < items.size(); ++i) {
        auto b = Button::make(ButtonType::Custom);
        b->setTitle(items[i]->title);
        if (items[i]->image) b->setImage(static_cast<int>(i) == selected && items[i]->selectedImage ? items[i]->selectedImage : items[i]->image);
        b->setTitleColor(static_cast<int>(i) == selected ? tint : Color::rgb(146, 146, 146));
        b->titleLabel().setFont(Font::systemFont(10));
        b->setSelected(static_cast<int>(i) == selected);
        int index = static_cast<int>(i);
        // Weak, since the bar owns the button that holds this action and a strong reference would
        // keep the bar alive in a cycle.
        Weak<TabBar> self(this);
        b->addAction(ControlEvent::TouchUpInside, [self, index](Control&) {
            if (auto bar = self.get(); bar && bar->onSelect) bar->onSelect(index);
        });
        addSubview(b);
        buttons_.push_back(b);
    }
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    // Equal shares of the width: four buttons on a bar 375 wide get 93.75 each and start at 0,
    // 93.75, 187.5 and 281.25.
    double w = bounds().width / buttons_.size();
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({w * i, 0, w, bounds().height});
}

void TabBar::draw(DrawingContext& ctx, const Rect&) {
    // The bar's own colour comes first, then the application-wide appearance, then a light grey.
    ctx.setFillColor(barTintColor.value_or(Appearance::tabBar().barTintColor.value_or(Color::rgb(247, 247, 247))));
    ctx.fillRect(bounds());
    ctx.setFillColor(Color::white(0, 0.3));
    ctx.fillRect({0, 0, bounds().width, 0.5});
}

TabBarController::TabBarController() : bar_(std::make_shared<TabBar>()) {}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    // Set before show is called, which sizes the child from this view and inserts the child's view
    // into it.
    setView(v);
    bar_->setFrame({0, v->bounds().height - TabBar::kHeight, v->bounds().width, TabBar::kHeight});
    bar_->onSelect = [weak = Weak<TabBarController>(this)](int i) {
        if (auto t = weak.get()) t->userSelect(i);
    };
    v->addSubview(bar_);
    show(selected_);
}

void TabBarController::viewDidLayoutSubviews() {
    Rect b = view()->bounds();
    bar_->setFrame({0, b.height - TabBar::kHeight, b.width, TabBar::kHeight});
    // A child whose view is not loaded is skipped, so that layout alone does not load it; show
    // gives it the same frame later.
    if (auto s = selectedViewController(); s && s->isViewLoaded()) s->view()->setFrame({0, 0, b.width, b.height - TabBar::kHeight});
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    ViewController* old = selectedViewController();
    bool visible = appearanceState() == AppearanceState::Appeared;
    // The old child is taken through its disappearance while tabs_ still holds it; replacing the
    // list first could leave this plain pointer dangling.
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    for (auto& t : tabs_) t->removeFromParentViewController();
    tabs_ = std::move(controllers);
    for (auto& t : tabs_) {
        addChildViewController(t);
        t->didMoveToParentViewController(this);
    }
    // Keeps the selected position where it still exists: with tab 3 selected, a new list of two
    // selects tab 1, and an empty list resets it to 0.
    selected_ = tabs_.empty() ? 0 : std::min(selected_, static_cast<int>(tabs_.size()) - 1);
    if (isViewLoaded()) show(selected_);
    if (visible)
        if (auto s = selectedViewController()) {
            s->beginAppearanceTransition(true, false);
            s->endAppearanceTransition();
        }
}

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[selected_].get() : nullptr;
}

void TabBarController::show(int index) {
    std::vector<TabBarItem*> items;
    for (auto& t : tabs_) items.push_back(&t->tabBarItem());
    bar_->setItems(items, index);
    if (auto s = selectedViewController()) {
        Rect b = view()->bounds();
        auto v = s->view();
        v->setFrame({0, 0, b.width, b.height - TabBar::kHeight});
        // Only the status bar is reserved, as the child's frame already ends where the bar begins.
        v->setContainerSafeAreaInsets(EdgeInsets{Screen::statusBarHeight(), 0, 0, 0});
        // Inserted below the bar so that the bar stays on top; a view already in place is not
        // moved.
        if (v->superview() != view().get()) view()->insertSubviewBelow(v, bar_.get());
    }
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
    completeTransitions();
    ViewController* old = selectedViewController();
    ViewController* next = tabs_[index].get();
    bool visible = appearanceState() == AppearanceState::Appeared;
    // Both transitions begin before the views are swapped and end after it, so each child gets its
    // "will" and "did" calls around the change. A controller that is not on screen swaps without
    // them.
    if (visible) {
        old->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    selected_ = index;
    if (isViewLoaded()) show(index);
    if (visible) {
        old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
}

void TabBarController::userSelect(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    auto d = delegate_.get();
    if (d && !d->shouldSelectViewController(*this, *tabs_[index])) return;
    setSelectedIndex(index);
    // The delegate is fetched again because the switch may run code that releases it. It is also
    // told when the tab already selected is pressed, though setSelectedIndex then does nothing.
    if ((d = delegate_.get())) d->didSelectViewController(*this, *tabs_[index]);
}

// Children that are not selected are left out, so appearance changes of this controller do not
// reach them.
std::vector<ViewController*> TabBarController::childrenForAppearance() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

ViewController* TabBarController::visibleChild() {
    auto s = selectedViewController();
    // Asks the selected child in turn, so nested containers are searched down to the innermost;
    // without tabs the answer is this controller.
    return s ? s->visibleChild() : this;
}

} // namespace ui
