/*
 * Records figures as a list of elements and replays that list into a drawing context. Each
 * building call appends to elements_ and moves current_, from which rounded corners and quadratic
 * curves work out their geometry, so the order of calls matters. start_ changes on a move alone,
 * and closing takes current_ back to it. A shape replays its path between a save and a restore of
 * the context, then fills, strokes or does both in one step.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Control points at this fraction of the radius make four cubic curves a close ellipse.
constexpr double kKappa = 0.5522847498307936;
} // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({Element::Kind::Move, p});
    current_ = start_ = p;
}

void Path::lineTo(Point p) {
    elements_.push_back({Element::Kind::Line, p});
    current_ = p;
}

// Only the arc itself is stored; the joining line is left to the context at replay. The end point
// follows from the end angle alone, whichever way the arc runs.
void Path::addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise) {
    elements_.push_back({Element::Kind::Arc, centre, radius, startAngle, endAngle, clockwise});
    current_ = {centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle)};
}

// From (0, 0) with corner (10, 0), next (10, 10) and radius 2, the turn is a quarter circle and d
// is 2: a line to (8, 0), then a clockwise arc about (8, 2) that ends at (10, 2).
void Path::lineToRoundedCorner(Point corner, Point next, double radius) {
    auto unit = [](double dx, double dy) {
        double len = std::hypot(dx, dy);
        return len > 0 ? Point{dx / len, dy / len} : Point{0, 0};
    };
    Point in = unit(corner.x - current_.x, corner.y - current_.y);
    Point out = unit(next.x - corner.x, next.y - corner.y);
    double cross = in.x * out.y - in.y * out.x;
    double dot = in.x * out.x + in.y * out.y;
    // Lines that run straight on or double back, and sides of no length (whose unit vector is
    // zero), have a cross product near zero and so no side to put a centre on.
    if (radius <= 0 || std::fabs(cross) < 1e-9) {
        lineTo(corner);
        return;
    }
    // The turn angle between the two lines; the arc touches both at `d` from the corner. Short
    // sides take a smaller radius, so that neighbouring corners never overlap.
    double turn = std::atan2(std::fabs(cross), dot);
    double d = radius * std::tan(turn / 2);
    double before = std::hypot(corner.x - current_.x, corner.y - current_.y);
    // Half of the next side is left for the corner at its far end. In the example above a radius
    // of 8 would need d = 8, but only 5 is there, so d and the radius both become 5.
    double after = std::hypot(next.x - corner.x, next.y - corner.y) / 2;
    if (d > before || d > after) {
        d = std::min(before, after);
        radius = d / std::tan(turn / 2);
    }
    Point t1{corner.x - in.x * d, corner.y - in.y * d};
    // The centre lies `radius` from t1, on the side the path turns to.
    bool clockwise = cross > 0;
    // The incoming direction turned by a quarter towards the centre: (1, 0) becomes (0, 1),
    // downwards on the screen, for a clockwise turn.
    Point normal = clockwise ? Point{-in.y, in.x} : Point{in.y, -in.x};
    Point c{t1.x + normal.x * radius, t1.y + normal.y * radius};
    Point t2{corner.x + out.x * d, corner.y + out.y * d};
    lineTo(t1);
    addArc(c, radius, std::atan2(t1.y - c.y, t1.x - c.x), std::atan2(t2.y - c.y, t2.x - c.x), clockwise);
}

void Path::addCurveTo(Point control1, Point control2, Point end) {
    Element e{Element::Kind::Curve, end};
    e.control1 = control1;
    e.control2 = control2;
    elements_.push_back(e);
    current_ = end;
}

void Path::addQuadCurveTo(Point control, Point end) {
    // The same curve as a cubic one.
    Point c1{current_.x + 2.0 / 3 * (control.x - current_.x), current_.y + 2.0 / 3 * (control.y - current_.y)};
    // From (0, 0) with control (3, 3) and end (6, 0) the cubic's control points are (2, 2) and (4,
    // 2).
    Point c2{end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)};
    addCurveTo(c1, c2, end);
}

void Path::addRect(const Rect& r) {
    moveTo({r.x, r.y});
    lineTo({r.maxX(), r.y});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.x, r.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double radius) {
    // A 10 by 6 rectangle asked for radius 8 gets 3, and its short sides shrink to nothing. A
    // negative radius or side gives 0, a plain rectangle.
    double rad = std::max(0.0, std::min(radius, std::min(r.width, r.height) / 2));
    if (rad <= 0) {
        addRect(r);
        return;
    }
    // Clockwise from just after the top left corner. With y downwards -pi/2 points up and pi/2
    // down, and each line ends where the next arc starts.
    moveTo({r.x + rad, r.y});
    lineTo({r.maxX() - rad, r.y});
    addArc({r.maxX() - rad, r.y + rad}, rad, -kPi / 2, 0, true);
    lineTo({r.maxX(), r.maxY() - rad});
    addArc({r.maxX() - rad, r.maxY() - rad}, rad, 0, kPi / 2, true);
    lineTo({r.x + rad, r.maxY()});
    addArc({r.x + rad, r.maxY() - rad}, rad, kPi / 2, kPi, true);
    lineTo({r.x, r.y + rad});
    addArc({r.x + rad, r.y + rad}, rad, kPi, 3 * kPi / 2, true);
    close();
}

void Path::addEllipse(const Rect& r) {
    double rx = r.width / 2, ry = r.height / 2;
    double cx = r.midX(), cy = r.midY();
    // How far the control points lie from the ends of each quarter: about 5.52 for a radius of 10.
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({r.maxX(), cy});
    addCurveTo({r.maxX(), cy + ky}, {cx + kx, r.maxY()}, {cx, r.maxY()});
    addCurveTo({cx - kx, r.maxY()}, {r.x, cy + ky}, {r.x, cy});
    addCurveTo({r.x, cy - ky}, {cx - kx, r.y}, {cx, r.y});
    addCurveTo({cx + kx, r.y}, {r.maxX(), cy - ky}, {r.maxX(), cy});
    close();
}

// The start is kept in the element too, though replay does not read it; a line added next
// continues from there.
void Path::close() {
    elements_.push_back({Element::Kind::Close, start_});
    current_ = start_;
}

// Does not begin a new path, so several paths can be gathered before one fill.
void Path::addTo(DrawingContext& ctx) const {
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Element::Kind::Move: ctx.moveTo(e.point); break;
        case Element::Kind::Line: ctx.lineTo(e.point); break;
        case Element::Kind::Arc: ctx.addArc(e.point, e.radius, e.startAngle, e.endAngle, e.clockwise); break;
        case Element::Kind::Curve: ctx.addCurveTo(e.control1, e.control2, e.point); break;
        case Element::Kind::Close: ctx.closePath(); break;
        }
    }
}

void Shape::draw(DrawingContext& ctx) const {
    if (path.empty()) return;
    bool fill = fillColor && !fillColor->isClear();
    bool stroke = strokeColor && !strokeColor->isClear() && lineWidth > 0;
    if (!fill && !stroke) return;
    ctx.save();
    ctx.beginPath();
    path.addTo(ctx);
    if (fill) ctx.setFillColor(*fillColor);
    if (stroke) {
        ctx.setStrokeColor(*strokeColor);
        ctx.setLineWidth(lineWidth);
        ctx.setLineCap(lineCap);
        ctx.setLineJoin(lineJoin);
        // A pattern of nothing but zeros would draw nothing at all; it means a solid line.
        bool dashed = std::any_of(lineDashPattern.begin(), lineDashPattern.end(), [](double v) { return v > 0; }) &&
                      std::none_of(lineDashPattern.begin(), lineDashPattern.end(), [](double v) { return v < 0; });
        // Set for solid lines as well, so that a dash left in the context does not show through.
        ctx.setLineDash(dashed ? lineDashPattern : std::vector<double>{}, lineDashPhase);
    }
    if (fill && stroke) ctx.fillAndStrokePath();
    else if (fill) ctx.fillPath();
    else ctx.strokePath();
    ctx.restore();
}

} // namespace gfx
