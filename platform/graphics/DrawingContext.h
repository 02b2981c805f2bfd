#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"

typedef struct _cairo cairo_t;

namespace gfx {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// How a picture fills a rectangle.
enum class ContentMode {
    ScaleToFill, AspectFit, AspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};
// Where a picture of `imageSize` lands in `bounds` under `mode`.
Rect placeImage(Size imageSize, const Rect& bounds, ContentMode mode);

// Benchmarks: told what a frame draws as it is drawn, so that a plain Cairo/Pango program can
// draw the same pictures and texts. Pictures come with their rectangle on the surface in pixels.
class DrawRecorder {
public:
    virtual ~DrawRecorder() = default;
    virtual void picture(cairo_surface_t* pixels, const Rect& onSurface) = 0;
    virtual void text(const std::string& text, const Font& font, double width, int maxLines) = 0;
};
// None (the default) records nothing. Main thread only.
void setDrawRecorder(DrawRecorder* recorder);

// Told where each text drawn on this thread is laid out: its text and the rectangle its lines
// take on the surface, in pixels. None (the default) tells nothing; answers the one before.
using TextPlacement = std::function<void(const std::string& text, const Rect& onSurface)>;
const TextPlacement* setTextPlacement(const TextPlacement* placement);

// Drawing in points over a Cairo context: a current path, fill and stroke colours, line
// settings, an optional shadow (drawn as an offset copy, without blur), gradients, pictures and
// text. Angles are in radians; `clockwise` is as seen on the screen (y grows downwards).
class DrawingContext {
public:
    explicit DrawingContext(cairo_t* cr);
    ~DrawingContext();
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    cairo_t* cairo() const { return cr_; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double angle);
    void concat(const Transform& t);
    void clipToRect(const Rect& r);
    void clipToRoundedRect(const Rect& r, double radius);
    void clipToPath(); // the current path, which is then cleared

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setLineWidth(double w);
    void setLineDash(const std::vector<double>& lengths, double phase = 0); // empty: solid
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setAlpha(double alpha); // multiplies fill and stroke colours
    void setShadow(Size offset, double blur, const Color& color);
    void clearShadow();

    // Path building.
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void addCurveTo(Point control1, Point control2, Point end);
    void addQuadCurveTo(Point control, Point end);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void closePath();
    bool hasPath() const;

    // These consume the current path.
    void fillPath();
    void strokePath();
    void fillAndStrokePath();

    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillRoundedRect(const Rect& r, double radius);
    void strokeRoundedRect(const Rect& r, double radius);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    void strokeLine(Point a, Point b);

    // Gradients over the clip (or the current path when one is set, which is consumed).
    void drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point start, Point end);
    void drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations, Point center,
                            double radius);

    void drawImage(const Image& image, const Rect& r, double alpha = 1);
    void drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha = 1);

    // Text laid out in `r` from its top left corner (wrapping at its width, `maxLines` 0 = any).
    void drawText(const std::string& text, const Rect& r, const TextStyle& style, int maxLines = 0);
    void drawText(const AttributedString& text, const Rect& r, const TextStyle& style, int maxLines = 0);
    // One line of text with its top left corner at `p`.
    void drawText(const std::string& text, Point p, const Font& font, const Color& color);

private:
    void shadowPass(bool fill, bool stroke);
    void setSource(const Color& c);
    cairo_t* cr_;
    Color fill_ = Color::black();
    Color stroke_ = Color::black();
    double alpha_ = 1;
    struct Shadow {
        Size offset;
        double blur = 0;
        Color color;
    };
    std::optional<Shadow> shadow_;
    std::vector<std::pair<std::tuple<Color, Color, double, std::optional<Shadow>>, int>> stack_;
};

} // namespace gfx
