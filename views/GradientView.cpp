/*
 * Paints a vertical fade from white to a slightly darker white over its whole bounds.
 */
#include "views/GradientView.h"

GradientView::GradientView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::clear()); }

void GradientView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    ui::Rect b = bounds();
    // Paired with restore, so the clip ends with this drawing.
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawLinearGradient({ui::Color::whiteColor(), ui::Color::white(0.98)}, {0, 1}, {b.midX(), b.y},
                           {b.midX(), b.maxY()});
    ctx.restore();
}
