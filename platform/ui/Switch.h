#pragma once
#include "platform/ui/Control.h"

namespace ui {

// An on/off switch, 51 x 31 points. A tap flips it and sends value-changed; so do a drag of
// its thumb across (rightwards on, leftwards off) and, on the desktop, Space once it was touched.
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
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    bool tracksDrag(bool horizontal) const override { return horizontal; }
    bool keyPressed(const KeyStroke& key) override;
    void tapped(Point location) override;

private:
    void turn(bool on);
    bool on_ = false;
    Point touchStart_;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

} // namespace ui
