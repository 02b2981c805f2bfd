#pragma once
// A container screen with a sideways-scrolling bar of text tabs, one per child screen (titled by
// the child's title), above the selected child's view. Subclasses set the children (and, when
// wanted, defaultSelectedIndex and hiddenTabBar) before the screen is shown.

#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "views/MNTabBarItemControl.h"

class MNTabBarViewController : public ui::ViewController {
public:
    static constexpr double kBarHeight = 42;
    static constexpr double kFirstItemX = 6;

    MNTabBarViewController();

    const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const { return viewControllers_; }
    void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers);
    // -1 until a tab is selected.
    long selectedIndex() const { return selectedIndex_; }
    // Selects the tab of an existing child; any other index is ignored.
    void setSelectedIndex(long index);
    long defaultSelectedIndex() const { return defaultSelectedIndex_; }
    void setDefaultSelectedIndex(long index) { defaultSelectedIndex_ = index; }
    // The bar takes no height from the next layout on.
    bool hiddenTabBar() const { return hiddenTabBar_; }
    void setHiddenTabBar(bool hidden) { hiddenTabBar_ = hidden; }

    std::shared_ptr<ui::View> contentSubview() const { return contentSubview_; }
    std::shared_ptr<ui::ScrollView> tabBarView() const { return tabBarView_; }
    std::shared_ptr<ui::View> contentView() const { return contentView_; }
    // The bar's items, in the children's order.
    const std::vector<std::shared_ptr<MNTabBarItemControl>>& items() const { return items_; }

    // Rebuilds the bar's items from the children.
    void updateTabBarView();
    // The action of every item (the sender carries the item's tag, index + 1).
    void tappedTabBarItemControl(ui::Control& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers_;
    long selectedIndex_ = -1;
    long defaultSelectedIndex_ = 0;
    bool hiddenTabBar_ = false;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::ScrollView> tabBarView_;
    std::shared_ptr<ui::View> contentView_;
    std::vector<std::shared_ptr<MNTabBarItemControl>> items_;
};
