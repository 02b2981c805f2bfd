#pragma once
#include "platform/ui/Control.h"

namespace ui {

// An on/off switch, 51 x 31 points. A tap flips it and sends value-changed.
class Switch : public Control {
public:
    Switch();
    explicit Switch(const Rect& frame);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color) { onTint_ = color; }
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTint_ = color; }

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size size) const override { return {51, 31}; }
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

protected:
    void tapped(Point location) override;

private:
    bool on_ = false;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

} // namespace ui
