#pragma once
// A view that draws one shape (the stand-in for a shape layer). The path is in the view's
// coordinates and may reach outside its bounds; it is drawn there too unless the view clips.

#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/View.h"

namespace ui {

using gfx::LineCap;
using gfx::LineJoin;
using gfx::Path;

class ShapeView : public View {
public:
    explicit ShapeView(const Rect& frame = {});

    const Path& path() const { return shape_.path; }
    void setPath(Path path);
    // Black unless told otherwise; none or clear: not filled.
    std::optional<Color> fillColor() const { return shape_.fillColor; }
    void setFillColor(std::optional<Color> color);
    std::optional<Color> strokeColor() const { return shape_.strokeColor; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return shape_.lineWidth; }
    void setLineWidth(double width);
    const std::vector<double>& lineDashPattern() const { return shape_.lineDashPattern; }
    void setLineDashPattern(std::vector<double> pattern);
    double lineDashPhase() const { return shape_.lineDashPhase; }
    void setLineDashPhase(double phase);
    LineCap lineCap() const { return shape_.lineCap; }
    void setLineCap(LineCap cap);
    LineJoin lineJoin() const { return shape_.lineJoin; }
    void setLineJoin(LineJoin join);
    const gfx::Shape& shape() const { return shape_; }

    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override { return {}; }

private:
    gfx::Shape shape_;
};

} // namespace ui
