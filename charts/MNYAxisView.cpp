/*
 * Turns a value range and a label count into evenly spaced whole-number texts and draws them in a
 * column, the maximum first. The range and count setters ask for a redraw, and draw makes the
 * texts anew each time, so no text is kept between draws.
 */
#include "charts/MNYAxisView.h"

#include <cstdio>

MNYAxisView::MNYAxisView(const ui::Rect& frame) : ui::View(frame) {}

void MNYAxisView::setMinimumValue(float value) {
    minimumValue_ = value;
    setNeedsDisplay();
}

void MNYAxisView::setMaximumValue(float value) {
    maximumValue_ = value;
    setNeedsDisplay();
}

void MNYAxisView::setCount(int count) {
    count_ = count;
    setNeedsDisplay();
}

std::vector<std::string> MNYAxisView::labelTexts() const {
    std::vector<std::string> out;
    // One label has no step to the next: it shows the maximum.
    const float step = count_ > 1 ? (maximumValue_ - minimumValue_) / static_cast<float>(count_ - 1) : 0;
    for (int k = 0; k < count_; ++k) {
        char text[64];
        // Values are rounded for display only: 0 to 100 with 5 labels has a step of 25 and reads
        // 100, 75, 50, 25, 0.
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(maximumValue_ - step * static_cast<float>(k)));
        out.emplace_back(text);
    }
    return out;
}

void MNYAxisView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    gfx::TextStyle style;
    style.font = gfx::Font::systemFont(12);
    style.color = ui::Color::black();
    style.alignment = gfx::TextAlignment::Center;
    style.lineBreak = gfx::LineBreakMode::TruncateTail;
    const auto texts = labelTexts();
    for (std::size_t k = 0; k < texts.size(); ++k)
        ctx.drawText(texts[k], ui::Rect{0, static_cast<double>(k) * height_, bounds().width, 24}, style, 1);
}
