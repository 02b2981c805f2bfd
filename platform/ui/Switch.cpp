/*
 * Draws a two-state control of fixed size and turns touches and the space key into state changes.
 * User input goes through turn, which notifies the targets only on a real change, while setOn
 * stores the state and redraws without notifying.
 */
#include "platform/ui/Switch.h"

#include <cmath>

#include "platform/ui/Appearance.h"
#include "platform/ui/Keyboard.h"

namespace ui {

Switch::Switch() : Switch(Rect{0, 0, 51, 31}) {}
// Set again here because the base constructor cannot reach this class's override, which forces the
// size to 51 x 31.
Switch::Switch(const Rect& frame) : Control(frame) { setFrame(frame); }

void Switch::setFrame(const Rect& f) { Control::setFrame({f.x, f.y, 51, 31}); }

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::turn(bool on) {
    if (on == on_) return;
    on_ = on;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

void Switch::touchesBegan(const std::vector<Touch>& touches) {
    if (!touches.empty()) touchStart_ = touches.front().locationIn(*this);
    Control::touchesBegan(touches);
}

void Switch::tapped(Point p) {
    // A thumb dragged across goes where it was dragged; a tap flips.
    const double dx = p.x - touchStart_.x;
    // A quarter of the width is 12.75 points. A touch that ends 13 points to the right turns the
    // switch on, and changes nothing if it is on already; one that ends 12 points away counts as a
    // tap and flips it.
    if (std::abs(dx) > bounds().width / 4) turn(dx > 0);
    else turn(!on_);
}

bool Switch::keyPressed(const KeyStroke& key) {
    if (key.key != Key::Space || !isEnabled()) return false;
    turn(!on_);
    return true;
}

void Switch::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    Color onColor = onTint_.value_or(Appearance::switchControl().onTintColor.value_or(Color::rgb(76, 217, 100)));
    double r = b.height / 2;
    if (on_) {
        ctx.setFillColor(onColor);
        ctx.fillRoundedRect(b, r);
    } else {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRoundedRect(b, r);
        ctx.setStrokeColor(Color::white(0.9));
        ctx.setLineWidth(1.5);
        ctx.strokeRoundedRect(b.inset(0.75, 0.75), r - 0.75);
    }
    double d = b.height - 4;
    // The knob is 31 - 4 = 27 across with a margin of 2, so its left edge is at 2 when off and at
    // 51 - 2 - 27 = 22 when on.
    Rect knob{on_ ? b.maxX() - 2 - d : b.x + 2, b.y + 2, d, d};
    ctx.save();
    ctx.setShadow({0, 2}, 2, Color::white(0, 0.15));
    ctx.setFillColor(thumbTint_.value_or(Color::whiteColor()));
    ctx.fillEllipse(knob);
    ctx.restore();
    ctx.setStrokeColor(Color::white(0, 0.08));
    ctx.setLineWidth(0.5);
    ctx.strokeEllipse(knob);
    if (!isEnabled()) {
        ctx.setFillColor(Color::white(1, 0.5));
        ctx.fillRoundedRect(b, r);
    }
}

std::string Switch::describe() const {
    std::string s = std::string("Switch ") + (on_ ? "on" : "off");
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    return s + stateSuffix();
}

} // namespace ui

