/*
 * Plain value types for places, sizes, rectangles and affine maps, held in doubles with no shared
 * state. A rectangle stores its origin and extent and works out its far edges when asked;
 * operations return new values and leave their operands alone. Sizes are not checked when set, so
 * a negative extent can arise and counts as empty.
 */
#pragma once
#include <algorithm>
#include <cmath>

namespace gfx {

// Points, sizes and rectangles in points, y growing downwards as on the phone's screen.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;

    static Rect of(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Half-open on the far edges, as hit testing expects.
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    // Closed on the far edges, unlike the test for a point, so a rectangle contains itself.
    bool contains(const Rect& r) const {
        return r.x >= x && r.y >= y && r.maxX() <= maxX() && r.maxY() <= maxY();
    }
    // Touching edges do not count: a rectangle ending at x 10 and one starting at 10 fail 10 < 10.
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && r.x < maxX() && x < r.maxX() && r.y < maxY() && y < r.maxY();
    }
    // Without overlap the result is the zero rectangle at the origin, not an empty one at the
    // shared edge.
    Rect intersection(const Rect& r) const {
        double nx = std::max(x, r.x), ny = std::max(y, r.y);
        double mx = std::min(maxX(), r.maxX()), my = std::min(maxY(), r.maxY());
        if (mx <= nx || my <= ny) return {};
        return {nx, ny, mx - nx, my - ny};
    }
    // Negative amounts enlarge. Too large ones leave a negative size: width 10 inset by 6 gives
    // -2, which isEmpty reports.
    Rect inset(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect inset(const EdgeInsets& e) const {
        return {x + e.left, y + e.top, width - e.left - e.right, height - e.top - e.bottom};
    }
    Rect offset(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    // Rounds outwards so the result covers the whole rectangle: x 0.5 and width 1 give 0 to 2.
    Rect integral() const {
        double nx = std::floor(x), ny = std::floor(y);
        return {nx, ny, std::ceil(maxX()) - nx, std::ceil(maxY()) - ny};
    }
};

// A 2-D affine transform (a b c d tx ty), applied around a view's centre.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const Transform&) const = default;
    static Transform identity() { return {}; }
    // Takes radians. With y growing downwards, a positive angle turns clockwise on the screen.
    static Transform rotation(double angle) {
        return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    bool isIdentity() const { return *this == Transform{}; }
    // Applies this transform first and `t` second, so order matters: a scale by 2 followed by a
    // move of 10 takes x 1 to 12, the reverse to 22.
    Transform concat(const Transform& t) const {
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
                tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Reads the angle from where the x axis lands, between -pi and pi; a uniform positive scale
    // cancels out.
    double rotationAngle() const { return std::atan2(b, a); }
};

} // namespace gfx
