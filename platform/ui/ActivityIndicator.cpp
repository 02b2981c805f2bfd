/*
 * Draws a ring of twelve fading spokes and ties the view's visibility to an animating flag. The
 * style picks both the fixed size and the fallback colour, while starting and stopping flip the
 * flag and show or hide the view.
 */
#include "platform/ui/ActivityIndicator.h"

#include <cmath>

namespace ui {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style) {
    setUserInteractionEnabled(false);
    sizeToFit();
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    style_ = style;
    // The centre is read before sizeToFit changes the size and put back after, so a switch from 20
    // to 37 points grows around the same middle.
    Point c = center();
    sizeToFit();
    setCenter(c);
}

void ActivityIndicator::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!animating_) setHidden(on);
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicator::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicator::draw(DrawingContext& ctx, const Rect&) {
    Color c = color_.value_or(style_ == ActivityIndicatorStyle::Gray ? Color::gray() : Color::whiteColor());
    Rect b = bounds();
    double r = std::min(b.width, b.height) / 2;
    ctx.setLineWidth(r * 0.2);
    ctx.setLineCap(gfx::LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // The fade runs from 0.25 of the colour's own alpha at i = 0 to 0.25 + 0.75 = 1 at i = 11.
        ctx.setStrokeColor(c.withAlpha(c.alpha * (0.25 + 0.75 * i / 11.0)));
        ctx.strokeLine({b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5},
                       {b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9});
    }
}

std::string ActivityIndicator::describe() const { return animating_ ? "ActivityIndicator spinning" : "ActivityIndicator"; }

} // namespace ui
