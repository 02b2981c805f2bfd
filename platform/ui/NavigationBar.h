#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/BarItems.h"
#include "platform/ui/View.h"

namespace ui {

class Button;
class Label;

enum class BarStyle { Default, Black };

// The bar at the top of a navigation controller: 44 points high under the status bar, its
// background reaching up behind it. Shows the top item's title (or title view), its left and
// right items and, for a screen that is not the first, a back button titled after the screen
// below. Colours come from the bar, else the appearance settings, else the defaults.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    // How far a title too long for the room between the items shrinks before it is cut.
    static constexpr double kTitleMinimumScale = 0.75;

    NavigationBar();

    // The items shown: the top screen's and the one below it (for the back button).
    void setItems(NavigationItem* top, NavigationItem* back, const std::string& topTitle, const std::string& backTitle);
    // The item of the screen on top; null before the bar shows one.
    NavigationItem* topItem() const { return top_; }
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) {
        translucent_ = on;
        if (superview()) superview()->setNeedsLayout();
    }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; }
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c) { barTint_ = c; }
    void setTitleColor(std::optional<Color> c) { titleColor_ = c; refresh(); }
    void setTitleFont(std::optional<Font> f) { titleFont_ = f; refresh(); }
    void setBackgroundImage(ImageRef image) { background_ = std::move(image); }
    void setShadowImage(ImageRef image) { shadow_ = std::move(image); }

    Color effectiveBarColor() const;
    Color effectiveTintColor() const;
    // Rebuilds the buttons and title from the items.
    void refresh();

    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override;

private:
    std::shared_ptr<Button> makeButton(const BarButtonItemRef& item, bool bold);
    NavigationItem* top_ = nullptr;
    NavigationItem* back_ = nullptr;
    std::string topTitle_, backTitle_;
    std::function<void()> backAction_;
    bool translucent_ = true;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> barTint_;
    std::optional<Color> titleColor_;
    std::optional<Font> titleFont_;
    ImageRef background_;
    ImageRef shadow_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<Button> backButton_;
    std::vector<std::shared_ptr<View>> left_, right_;
};

// A bar of items along the bottom (44 points); flexible spaces share the free width.
class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    Toolbar();
    explicit Toolbar(const Rect& frame);
    const std::vector<BarButtonItemRef>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemRef> items, bool animated = false);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> c) { barTint_ = c; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    void refresh();
    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override { return "Toolbar"; }

private:
    std::vector<BarButtonItemRef> items_;
    std::vector<std::shared_ptr<View>> views_;
    std::optional<Color> barTint_;
    bool translucent_ = true;
};

// Makes the button a bar shows for an item (shared by navigation bars and toolbars).
std::shared_ptr<View> makeBarItemView(const BarButtonItemRef& item, Color tint, bool bold);

} // namespace ui
