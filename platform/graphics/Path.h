#pragma once
// A path kept as data, so that it can be built once, compared, looked at in tests and drawn
// later (what a shape view draws), and a shape: a path with its fill and stroke.

#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Geometry.h"

namespace gfx {

// Angles are in radians; `clockwise` is as seen on the screen (y grows downwards).
class Path {
public:
    struct Element {
        enum class Kind { Move, Line, Arc, Curve, Close };
        Kind kind;
        Point point;               // Move, Line, the end of a Curve; the centre of an Arc
        double radius = 0;         // Arc
        double startAngle = 0;     // Arc
        double endAngle = 0;       // Arc
        bool clockwise = false;    // Arc
        Point control1{};          // Curve
        Point control2{};          // Curve
        bool operator==(const Element&) const = default;
    };

    static Path rect(const Rect& r);
    // A rectangle with corners of `radius` (at most half the shorter side).
    static Path roundedRect(const Rect& r, double radius);
    static Path ellipse(const Rect& r);

    void moveTo(Point p);
    void lineTo(Point p);
    // An arc of a circle, joined to the current point by a line.
    void addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise);
    // A line towards `corner`, turning there onto the line towards `next` with a rounded corner
    // of `radius` (the corner itself is not reached). The radius shrinks where the line to the
    // corner, or half the line after it, is shorter than the rounding needs.
    void lineToRoundedCorner(Point corner, Point next, double radius);
    void addCurveTo(Point control1, Point control2, Point end);
    void addQuadCurveTo(Point control, Point end);
    // Closed figures of their own (each starts a new figure).
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void close();

    bool empty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The current point (the last point reached).
    Point currentPoint() const { return current_; }
    // Adds the path to the context's current path.
    void addTo(DrawingContext& ctx) const;
    bool operator==(const Path& o) const { return elements_ == o.elements_; }

private:
    std::vector<Element> elements_;
    Point current_;
    Point start_;
};

// A path filled and stroked as a shape layer draws it: filled black unless told otherwise, not
// stroked until given a stroke colour.
struct Shape {
    Path path;
    std::optional<Color> fillColor = Color::black();
    std::optional<Color> strokeColor;
    double lineWidth = 1;
    // Lengths of dashes and gaps in turn (empty: a solid line), starting `lineDashPhase` in.
    std::vector<double> lineDashPattern;
    double lineDashPhase = 0;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;

    // Fills, then strokes, with the context's other settings as they were before.
    void draw(DrawingContext& ctx) const;
};

} // namespace gfx
