/*
 * Fits the text first, then adds padding and applies the width limits, and last takes the corner
 * radius from the final height.
 */
#include "views/MNBadgeLabel.h"

#include <cmath>

MNBadgeLabel::MNBadgeLabel(const ui::Rect& frame) : ui::Label(frame) {
    setBackgroundColor(ui::Color::redColor());
    setTextColor(ui::Color::whiteColor());
    setHighlightedTextColor(ui::Color::black());
    setTextAlignment(ui::TextAlignment::Center);
    setFont(ui::Font::systemFont(fontSize_));
    setAdjustsFontSizeToFitWidth(true);
}

void MNBadgeLabel::resize() {
    setFont(ui::Font::systemFont(fontSize_));
    sizeToFit();
    ui::Rect f = frame();
    f = {f.x - 6, f.y - 2, f.width + 12, f.height + 4};
    // A short text measured at 9 by 18 is 21 by 22 after padding; raising the width to 22 makes
    // the rounded shape a circle.
    if (f.width < f.height) f.width = f.height;
    if (maxWidth_ > 0 && f.width > maxWidth_) {
        f.width = maxWidth_;
        setFont(ui::Font::systemFont(fontSize_ - 1));
    }
    setFrame(f);
    setCornerRadius(std::round(f.height / 2));
    setClipsToBounds(true);
}
