/*
 * Builds a tab bar and a content area, and moves one child controller at a time into that area.
 * loadView creates the views, viewDidLoad fills the bar, and the first appearance selects the
 * default tab unless one was chosen before. Taps and direct calls both go through
 * setSelectedIndex, which takes out the old child before adding the new one. Items and children
 * are matched by index, so updateTabBarView has to run again after the children are replaced on a
 * loaded screen.
 */
#include "views/MNTabBarViewController.h"

#include "model/TextFunctions.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

// A picture with nothing in it: the bar then shows its own colour, without the line under it.
ui::ImageRef emptyPicture() {
    // Drawn once, on first use, and then shared by all callers.
    static ui::ImageRef picture = ui::Image::draw({1, 1}, 1, [](ui::DrawingContext&) {});
    return picture;
}

} // namespace

MNTabBarViewController::MNTabBarViewController() = default;

void MNTabBarViewController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers) {
    // Only stores the children; the bar and the current selection are left as they are.
    viewControllers_ = std::move(controllers);
}

void MNTabBarViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    contentSubview_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->addSubview(contentSubview_);

    tabBarView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, root->bounds().width, kBarHeight});
    tabBarView_->setShowsHorizontalScrollIndicator(false);
    tabBarView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    std::optional<ui::Color> barColour;
    // The navigation bar's own tint wins, then the app-wide appearance, then clear.
    // updateTabBarView reads the result back from the bar to choose the title colour, so it has to
    // be set before the items are made.
    if (auto* nav = navigationController()) barColour = nav->navigationBar().barTintColor();
    if (!barColour) barColour = ui::Appearance::navigationBar().barTintColor;
    tabBarView_->setBackgroundColor(barColour.value_or(ui::Color::clear()));
    contentSubview_->addSubview(tabBarView_);

    contentView_ = std::make_shared<ui::View>(ui::Rect{0, kBarHeight, root->bounds().width,
                                                       root->bounds().height - kBarHeight});
    contentView_->setBackgroundColor(ui::Color::whiteColor());
    contentView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    contentSubview_->addSubview(contentView_);
    setView(root);
}

void MNTabBarViewController::viewDidLoad() {
    if (auto* nav = navigationController()) {
        ui::NavigationBar& bar = nav->navigationBar();
        bar.setTranslucent(false);
        bar.setBackgroundImage(emptyPicture());
        bar.setShadowImage(emptyPicture());
    }
    updateTabBarView();
}

void MNTabBarViewController::viewWillAppear(bool) {
    // -1 means nothing has been selected yet, so coming back to this screen keeps the tab the user
    // left.
    if (selectedIndex_ == -1 && !viewControllers_.empty()) setSelectedIndex(defaultSelectedIndex_);
}

void MNTabBarViewController::viewWillLayoutSubviews() {
    ui::Rect b = view()->bounds();
    double top = topLayoutGuideLength();
    // Everything starts below the top layout guide. In a view 480 high with a guide of 64, the
    // area is 416 high, of which the children get 374 under the bar, or all 416 when it is hidden.
    contentSubview_->setFrame({0, top, b.width, b.height - top});
    ui::Rect content = contentSubview_->bounds();
    double barHeight = hiddenTabBar_ ? 0 : kBarHeight;
    tabBarView_->setFrame({0, 0, content.width, barHeight});
    contentView_->setFrame({0, barHeight, content.width, content.height - barHeight});
}

void MNTabBarViewController::updateTabBarView() {
    // Before the view is loaded there is no bar to fill; viewDidLoad calls this again.
    if (!tabBarView_) return;
    ui::Color bar = tabBarView_->backgroundColor();
    // On the light blue bar the titles are white whether selected or not.
    bool white = IsNearlyEqual(bar.red, 0.2, 0.001) && IsNearlyEqual(bar.green, 0.6863, 0.001) &&
                 IsNearlyEqual(bar.blue, 0.8941, 0.001);
    // Clearing the list alone would leave the old items in the bar as subviews.
    for (auto& item : items_) item->removeFromSuperview();
    items_.clear();

    float x = kFirstItemX;
    for (size_t i = 0; i < viewControllers_.size(); ++i) {
        auto item = std::make_shared<MNTabBarItemControl>(viewControllers_[i]->title());
        if (white) item->setDeselectedTextColor(ui::Color::whiteColor());
        item->setTag(static_cast<long>(i) + 1);
        item->addTarget(this, &MNTabBarViewController::tappedTabBarItemControl, ui::ControlEvent::TouchUpInside);
        ui::Rect f = item->frame();
        f.x = static_cast<double>(x);
        item->setFrame(f);
        tabBarView_->addSubview(item);
        items_.push_back(item);
        // Items stand side by side with no gap. Two of widths 55 and 72 start at 6 and 61, and the
        // content width becomes 133; the bar scrolls once that exceeds its own width.
        x += static_cast<float>(f.width);
    }
    tabBarView_->setContentSize({static_cast<double>(x), tabBarView_->frame().height});
    // Items made afresh show the current tab again.
    if (selectedIndex_ >= 0 && static_cast<size_t>(selectedIndex_) < items_.size())
        items_[static_cast<size_t>(selectedIndex_)]->setSelected(true);
}

void MNTabBarViewController::tappedTabBarItemControl(ui::Control& sender) {
    // Undoes the offset given in updateTabBarView: tag 3 is the child at index 2.
    long index = sender.tag() - 1;
    // A tap on the current tab does nothing. setSelectedIndex makes no such check itself, so a
    // direct call with the same index takes the child out and adds it again.
    if (index != selectedIndex_) setSelectedIndex(index);
}

void MNTabBarViewController::setSelectedIndex(long index) {
    // Only the tab of an existing child; with no children there is none to select.
    if (index < 0 || static_cast<size_t>(index) >= viewControllers_.size()) return;
    // Asking for the view loads it if needed, so that contentView_ exists when it is used below,
    // even if a tab is chosen before the screen is shown.
    view(); // the tabs and the content view
    if (selectedIndex_ >= 0 && static_cast<size_t>(selectedIndex_) < viewControllers_.size()) {
        // The items are checked apart from the children, as the two lists can differ in length
        // until the bar is rebuilt.
        if (static_cast<size_t>(selectedIndex_) < items_.size()) items_[static_cast<size_t>(selectedIndex_)]->setSelected(false);
        auto& old = viewControllers_[static_cast<size_t>(selectedIndex_)];
        old->removeFromParentViewController();
        old->view()->removeFromSuperview();
    }
    // Changed only now, because the steps above use the old value to find what to remove.
    selectedIndex_ = index;
    auto i = static_cast<size_t>(index);
    if (i < items_.size()) items_[i]->setSelected(true);
    auto& child = viewControllers_[i];
    addChildViewController(child);
    child->view()->setFrame(contentView_->bounds());
    // Lets the child follow later size changes of the content view, such as those made in
    // viewWillLayoutSubviews.
    child->view()->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    contentView_->addSubview(child->view());
}
