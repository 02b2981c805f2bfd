/*
 * Draws count_ hairlines across the view's full width, height_ points apart, as one path through
 * the positions from lineOffsets().
 */
#include "views/MNGridView.h"

#include <cmath>

#include "platform/ui/Screen.h"

MNGridView::MNGridView(const ui::Rect& frame) : ui::View(frame) {}

std::vector<double> MNGridView::lineOffsets() const {
    double pixel = 1 / ui::Screen::scale();
    std::vector<double> ys;
    float y = 0;
    for (int k = 0; k < count_; ++k) {
        // Half a pixel centres the hairline on a pixel row and keeps it sharp: at scale 2, y 44
        // gives 44.25. Only the stored value is rounded, so rounding errors do not add up in y.
        ys.push_back(std::round(static_cast<double>(y)) + pixel / 2);
        y += height_;
    }
    return ys;
}

void MNGridView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    ui::Rect b = bounds();
    ctx.setStrokeColor(ui::Color::rgb(158, 158, 160));
    ctx.setLineWidth(1 / ui::Screen::scale());
    ctx.beginPath();
    for (double y : lineOffsets()) {
        ctx.moveTo({b.x, y});
        ctx.lineTo({b.maxX(), y});
    }
    ctx.strokePath();
}
