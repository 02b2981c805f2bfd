#pragma once
// One text tab of MNTabBarViewController's bar: the title in capitals over a white selection
// bar. Its tag and actions go to the inner button, which receives the taps, so an action's
// sender is that button carrying the item's tag.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

class MNTabBarItemControl : public ui::Control {
public:
    static constexpr double kHeight = 42;
    static constexpr double kMinimumWidth = 55;

    explicit MNTabBarItemControl(const std::string& title);

    ui::Label& titleLabel() { return *titleLabel_; }
    ui::View& selectionIndicatorView() { return *selectionIndicatorView_; }
    ui::Button& button() { return *button_; }
    ui::Color selectedTextColor() const { return selectedTextColor_; }
    ui::Color deselectedTextColor() const { return deselectedTextColor_; }
    void setDeselectedTextColor(const ui::Color& color);

    void setTag(long tag);
    template <class T, class S>
    ActionId addTarget(T* target, void (T::*method)(S&), unsigned events) {
        return button_->addTarget(target, method, events);
    }
    template <class T>
    ActionId addTarget(T* target, void (T::*method)(), unsigned events) {
        return button_->addTarget(target, method, events);
    }

    void setSelected(bool selected) override;

private:
    void recolour();

    ui::Color selectedTextColor_ = ui::Color::whiteColor();
    ui::Color deselectedTextColor_ = ui::Color::rgb(180, 179, 179);
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> selectionIndicatorView_;
    std::shared_ptr<ui::Button> button_;
};
