#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate : public virtual Object {
public:
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// The bar of tabs along the bottom (49 points), one per screen, titled from their tab items.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    TabBar();
    void setItems(std::vector<TabBarItem*> items, int selected);
    std::function<void(int)> onSelect;
    std::optional<Color> barTintColor;
    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override { return "TabBar"; }

private:
    std::vector<std::shared_ptr<View>> buttons_;
};

// Screens side by side behind a tab bar; one is shown at a time.
class TabBarController : public ViewController {
public:
    TabBarController();
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    TabBar& tabBar() { return *bar_; }
    void setDelegate(Weak<TabBarControllerDelegate> d) { delegate_ = d; }
    // A tap on a tab, through the delegate.
    void userSelect(int index);

    void loadView() override;
    void viewDidLayoutSubviews() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    ViewController* visibleChild() override;

private:
    void show(int index);
    std::vector<std::shared_ptr<ViewController>> tabs_;
    std::shared_ptr<TabBar> bar_;
    int selected_ = 0;
    Weak<TabBarControllerDelegate> delegate_;
};

} // namespace ui
