/*
 * Draws a dashed horizontal bar by stroking one line through the middle of the view, with the
 * stroke as thick as the view is high. The dash geometry is fixed when the bar is built, so a new
 * size or start replaces the shape view, while a new colour just restrokes the existing one.
 */
#include "calendar/MNPossiblePeriodDayView.h"

MNPossiblePeriodDayView::MNPossiblePeriodDayView(const ui::Rect& frame) : ui::View(frame) {
    setAccessibilityLabel("possible period day");
    setup();
}

ui::Color MNPossiblePeriodDayView::color() const { return color_.value_or(defaultColor()); }

void MNPossiblePeriodDayView::setColor(std::optional<ui::Color> color) {
    color_ = color;
    if (dottedBorder_) dottedBorder_->setStrokeColor(this->color());
}

void MNPossiblePeriodDayView::setRemovedInitialSpacing(bool on) {
    if (on == removedInitialSpacing_) return;
    removedInitialSpacing_ = on;
    setup();
}

void MNPossiblePeriodDayView::setFrame(const ui::Rect& frame) {
    const ui::Rect old = this->frame();
    ui::View::setFrame(frame);
    if (dottedBorder_ && (old.width != frame.width || old.height != frame.height)) setup();
}

void MNPossiblePeriodDayView::setup() {
    if (dottedBorder_) dottedBorder_->removeFromSuperview();
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::clear());
    const ui::Rect b = bounds();
    const double dash = b.width / 6;
    dottedBorder_ = std::make_shared<ui::ShapeView>(b);
    dottedBorder_->setUserInteractionEnabled(false);
    dottedBorder_->setStrokeColor(color());
    dottedBorder_->setFillColor(std::nullopt);
    dottedBorder_->setLineWidth(b.height);
    dottedBorder_->setLineDashPattern({dash, dash});
    ui::Path path;
    // Width 60 gives dashes of 10: starting at 5 they cover 5 to 15, 25 to 35 and 45 to 55, and
    // starting at 0 they cover 0 to 10, 20 to 30 and 40 to 50.
    path.moveTo({removedInitialSpacing_ ? 0 : dash / 2, b.height / 2});
    path.lineTo({b.width, b.height / 2});
    dottedBorder_->setPath(path);
    addSubview(dottedBorder_);
}
