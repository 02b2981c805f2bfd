/*
 * Keeps the geometry and paint of one shape in a single value, which draw hands the context to.
 * Each setter changes one field and then asks for a redraw, without which the old picture could
 * stay on screen.
 */
#include "platform/ui/ShapeView.h"

namespace ui {

ShapeView::ShapeView(const Rect& frame) : View(frame) {
    // Clear, so that only the shape is painted and what lies behind the view shows around it.
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
}

void ShapeView::setPath(Path path) {
    shape_.path = std::move(path);
    setNeedsDisplay();
}

void ShapeView::setFillColor(std::optional<Color> color) {
    shape_.fillColor = color;
    setNeedsDisplay();
}

void ShapeView::setStrokeColor(std::optional<Color> color) {
    shape_.strokeColor = color;
    setNeedsDisplay();
}

void ShapeView::setLineWidth(double width) {
    shape_.lineWidth = width;
    setNeedsDisplay();
}

void ShapeView::setLineDashPattern(std::vector<double> pattern) {
    shape_.lineDashPattern = std::move(pattern);
    setNeedsDisplay();
}

void ShapeView::setLineDashPhase(double phase) {
    shape_.lineDashPhase = phase;
    setNeedsDisplay();
}

void ShapeView::setLineCap(LineCap cap) {
    shape_.lineCap = cap;
    setNeedsDisplay();
}

void ShapeView::setLineJoin(LineJoin join) {
    shape_.lineJoin = join;
    setNeedsDisplay();
}

void ShapeView::draw(DrawingContext& ctx, const Rect&) { shape_.draw(ctx); }

} // namespace ui
