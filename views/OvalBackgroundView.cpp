/*
 * Draws a filled, outlined box and a horizontally centred label, all in draw; setLabel only stores
 * the text and asks for a redraw.
 */
#include "views/OvalBackgroundView.h"

OvalBackgroundView::OvalBackgroundView(const ui::Rect& frame) : ui::View(frame) {}

void OvalBackgroundView::setLabel(const std::string& label) {
    label_ = label;
    setNeedsDisplay();
}

void OvalBackgroundView::draw(ui::DrawingContext& ctx, const ui::Rect& rect) {
    ctx.setFillColor(ui::Color::greenColor());
    ctx.setStrokeColor(ui::Color::blueColor());
    ctx.setLineWidth(15);
    ctx.setLineJoin(gfx::LineJoin::Round);
    ctx.beginPath();
    // The 15-point line lies half on each side of the path, 7.5 points, so an inset of 8 keeps it
    // inside the rectangle.
    ctx.addRect(rect.inset(8, 8));
    ctx.fillAndStrokePath();
    ui::Font font = ui::Font::boldSystemFont(14);
    ui::Size size = gfx::measureText(label_, font);
    double centre = (bounds().width + 1) / 2;
    ctx.drawText(label_, {centre - size.width / 2, 0}, font, ui::Color::whiteColor());
}
