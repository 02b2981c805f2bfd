/*
 * Records a path as a list of elements and replays it into a drawing context when the view draws.
 * While elements are added, MNPath tracks the current point and the subpath's start, from which
 * rounded corners are computed, so a path should begin with moveTo. MNShapeView holds one path
 * with optional colours, and its setters request the redraw that shows a change.
 */
#include "shell/views/MNShapeView.h"

#include <algorithm>
#include <cmath>

void MNPath::moveTo(ui::Point p) {
    elements_.push_back({Element::Kind::Move, p});
    current_ = start_ = p;
}

void MNPath::lineTo(ui::Point p) {
    elements_.push_back({Element::Kind::Line, p});
    current_ = p;
}

void MNPath::addArc(ui::Point centre, double radius, double startAngle, double endAngle, bool clockwise) {
    elements_.push_back({Element::Kind::Arc, centre, radius, startAngle, endAngle, clockwise});
    // The arc's end becomes the current point, so a following rounded corner takes its incoming
    // direction from here.
    current_ = {centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle)};
}

void MNPath::lineToRoundedCorner(ui::Point corner, ui::Point next, double radius) {
    auto unit = [](double dx, double dy) {
        double len = std::hypot(dx, dy);
        return len > 0 ? ui::Point{dx / len, dy / len} : ui::Point{0, 0};
    };
    ui::Point in = unit(corner.x - current_.x, corner.y - current_.y);
    ui::Point out = unit(next.x - corner.x, next.y - corner.y);
    double cross = in.x * out.y - in.y * out.x;
    double dot = in.x * out.x + in.y * out.y;
    // A cross product near zero means the path runs straight on, doubles back or has a side
    // without length. No arc fits there, and the tangent below would be zero or unbounded.
    if (radius <= 0 || std::fabs(cross) < 1e-9) {
        lineTo(corner);
        return;
    }
    // The turn angle between the two lines; the arc touches both at `d` from the corner. Short
    // sides take a smaller radius, so that neighbouring corners never overlap.
    double turn = std::atan2(std::fabs(cross), dot);
    double d = radius * std::tan(turn / 2);
    double before = std::hypot(corner.x - current_.x, corner.y - current_.y);
    // Only the side after the corner is halved, leaving the other half to the next corner; the
    // current point already lies past the previous rounding. At a right angle d equals the radius,
    // so a radius of 10 before a side of 12 shrinks to 6.
    double after = std::hypot(next.x - corner.x, next.y - corner.y) / 2;
    if (d > before || d > after) {
        d = std::min(before, after);
        radius = d / std::tan(turn / 2);
    }
    ui::Point t1{corner.x - in.x * d, corner.y - in.y * d};
    // The centre lies `radius` from t1, on the side the path turns to.
    bool clockwise = cross > 0;
    // The incoming direction turned by a quarter towards the bend: with y growing downwards, going
    // right (1, 0) and turning clockwise gives (0, 1), a centre below the line.
    ui::Point normal = clockwise ? ui::Point{-in.y, in.x} : ui::Point{in.y, -in.x};
    ui::Point c{t1.x + normal.x * radius, t1.y + normal.y * radius};
    ui::Point t2{corner.x + out.x * d, corner.y + out.y * d};
    lineTo(t1);
    addArc(c, radius, std::atan2(t1.y - c.y, t1.x - c.x), std::atan2(t2.y - c.y, t2.x - c.x), clockwise);
}

void MNPath::close() {
    elements_.push_back({Element::Kind::Close, start_});
    current_ = start_;
}

void MNPath::addTo(ui::DrawingContext& ctx) const {
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Element::Kind::Move: ctx.moveTo(e.point); break;
        case Element::Kind::Line: ctx.lineTo(e.point); break;
        case Element::Kind::Arc: ctx.addArc(e.point, e.radius, e.startAngle, e.endAngle, e.clockwise); break;
        case Element::Kind::Close: ctx.closePath(); break;
        }
    }
}

MNShapeView::MNShapeView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
}

void MNShapeView::setPath(MNPath path) {
    path_ = std::move(path);
    setNeedsDisplay();
}

void MNShapeView::setFillColor(std::optional<ui::Color> color) {
    fill_ = color;
    setNeedsDisplay();
}

void MNShapeView::setStrokeColor(std::optional<ui::Color> color) {
    stroke_ = color;
    setNeedsDisplay();
}

void MNShapeView::setLineWidth(double width) {
    lineWidth_ = width;
    setNeedsDisplay();
}

void MNShapeView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    if (path_.empty()) return;
    // A missing or clear colour switches its part off, and a stroke also needs a positive width.
    bool fill = fill_ && !fill_->isClear();
    bool stroke = stroke_ && !stroke_->isClear() && lineWidth_ > 0;
    if (!fill && !stroke) return;
    ctx.beginPath();
    path_.addTo(ctx);
    if (fill) ctx.setFillColor(*fill_);
    if (stroke) {
        ctx.setStrokeColor(*stroke_);
        ctx.setLineWidth(lineWidth_);
    }
    if (fill && stroke) ctx.fillAndStrokePath();
    else if (fill) ctx.fillPath();
    else ctx.strokePath();
}
