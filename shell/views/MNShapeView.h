#pragma once
// A path in view coordinates, and a view that fills and strokes one (the stand-in for a shape
// layer). The path may reach outside the view's bounds; it is drawn there too.

#include <vector>

#include "platform/ui/View.h"

class MNPath {
public:
    struct Element {
        enum class Kind { Move, Line, Arc, Close };
        Kind kind;
        ui::Point point;           // Move, Line; the centre of an Arc
        double radius = 0;         // Arc
        double startAngle = 0;     // Arc
        double endAngle = 0;       // Arc
        bool clockwise = false;    // Arc, as seen on the screen
    };

    void moveTo(ui::Point p);
    void lineTo(ui::Point p);
    // An arc of a circle, joined to the current point by a line.
    void addArc(ui::Point centre, double radius, double startAngle, double endAngle, bool clockwise);
    // A line towards `corner`, turning there onto the line towards `next` with a rounded corner
    // of `radius` (the corner itself is not reached). The radius shrinks where the line to the
    // corner, or half the line after it, is shorter than the rounding needs.
    void lineToRoundedCorner(ui::Point corner, ui::Point next, double radius);
    void close();

    bool empty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The current point (the last point reached).
    ui::Point currentPoint() const { return current_; }
    // Adds the path to the context's current path.
    void addTo(ui::DrawingContext& ctx) const;

private:
    std::vector<Element> elements_;
    ui::Point current_;
    ui::Point start_;
};

class MNShapeView : public ui::View {
public:
    explicit MNShapeView(const ui::Rect& frame = {});

    const MNPath& path() const { return path_; }
    void setPath(MNPath path);
    std::optional<ui::Color> fillColor() const { return fill_; }
    void setFillColor(std::optional<ui::Color> color);
    std::optional<ui::Color> strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<ui::Color> color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
    std::string describe() const override { return {}; }

private:
    MNPath path_;
    std::optional<ui::Color> fill_;
    std::optional<ui::Color> stroke_;
    double lineWidth_ = 1;
};
