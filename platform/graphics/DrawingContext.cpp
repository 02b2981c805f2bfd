/*
 * Draws shapes, gradients, images and text on a cairo context. Colours, alpha and shadow are kept
 * in the object and applied when something is painted, while the matrix, clip, line settings and
 * current path live in cairo. Path methods add to the current path; filling, stroking, clipping or
 * a gradient uses it up. When the context has a trace, a paint is first summed up in a digest of
 * what it depends on, and the trace answers whether to carry it out. A fill, stroke or gradient
 * that is turned down still consumes its path, so what follows starts from the same state.
 */
#include "platform/graphics/DrawingContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/MainThread.h"
#include "platform/graphics/FrameTrace.h"

namespace gfx {

Rect placeImage(Size s, const Rect& b, ContentMode mode) {
    // An image without area has no proportions to keep, and the scale factors below would divide
    // by zero.
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::AspectFit:
    case ContentMode::AspectFill: {
        // A 200x100 image in a 100x100 box has the ratios 0.5 and 1. Fit takes 0.5 and gives
        // 100x50, 25 down from the top; fill takes 1 and gives 200x100, starting 50 left of the
        // box.
        double k = mode == ContentMode::AspectFit ? std::min(b.width / s.width, b.height / s.height)
                                                  : std::max(b.width / s.width, b.height / s.height);
        double w = s.width * k, h = s.height * k;
        return {b.x + (b.width - w) / 2, b.y + (b.height - h) / 2, w, h};
    }
    case ContentMode::Center: return {b.x + (b.width - s.width) / 2, b.y + (b.height - s.height) / 2, s.width, s.height};
    case ContentMode::Top: return {b.x + (b.width - s.width) / 2, b.y, s.width, s.height};
    case ContentMode::Bottom: return {b.x + (b.width - s.width) / 2, b.maxY() - s.height, s.width, s.height};
    case ContentMode::Left: return {b.x, b.y + (b.height - s.height) / 2, s.width, s.height};
    case ContentMode::Right: return {b.maxX() - s.width, b.y + (b.height - s.height) / 2, s.width, s.height};
    case ContentMode::TopLeft: return {b.x, b.y, s.width, s.height};
    case ContentMode::TopRight: return {b.maxX() - s.width, b.y, s.width, s.height};
    case ContentMode::BottomLeft: return {b.x, b.maxY() - s.height, s.width, s.height};
    case ContentMode::BottomRight: return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    return b;
}

namespace {

using detail::Digest;

// What a fill or stroke of the current path paints with, besides its colours.
Digest pathOperation(cairo_t* cr, std::uint64_t kind) {
    Digest d;
    // The kind keeps different uses of one path apart, so a clip and a fill of the same rectangle
    // do not share a digest.
    d.add(kind).addPath(cr).addMatrix(cr);
    d.add(static_cast<std::uint64_t>(cairo_get_fill_rule(cr)))
        .add(static_cast<std::uint64_t>(cairo_get_operator(cr)))
        .add(static_cast<std::uint64_t>(cairo_get_antialias(cr)))
        .add(cairo_get_tolerance(cr));
    return d;
}

// Added only for strokes: a changed line width or dash must not make a plain fill look different.
Digest strokeSettings(Digest d, cairo_t* cr) {
    d.add(cairo_get_line_width(cr))
        .add(static_cast<std::uint64_t>(cairo_get_line_cap(cr)))
        .add(static_cast<std::uint64_t>(cairo_get_line_join(cr)))
        .add(cairo_get_miter_limit(cr));
    const int dashes = cairo_get_dash_count(cr);
    std::vector<double> dash(static_cast<std::size_t>(dashes));
    double offset = 0;
    if (dashes > 0) cairo_get_dash(cr, dash.data(), &offset);
    // The count goes in ahead of the lengths, so it is settled how many of the numbers that follow
    // belong to the dash.
    d.add(static_cast<std::uint64_t>(dashes)).add(offset);
    for (double v : dash) d.add(v);
    return d;
}

} // namespace

// This save is paired with the restore in the destructor, so the caller gets back its matrix, clip
// and line settings. The current path is not part of what cairo saves.
DrawingContext::DrawingContext(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
DrawingContext::~DrawingContext() { cairo_restore(cr_); }

void DrawingContext::save() {
    detail::traceState(cr_, Digest().add(std::uint64_t{'S'}));
    cairo_save(cr_);
    // cairo_save knows nothing of the colours, alpha and shadow held here, so they are stacked
    // beside it and the two must be pushed and popped together.
    stack_.push_back({{fill_, stroke_, alpha_, shadow_}, 0});
}

void DrawingContext::restore() {
    // An unmatched call is ignored. It would otherwise undo the constructor's save and leave the
    // destructor with nothing to restore.
    if (stack_.empty()) return;
    detail::traceState(cr_, Digest().add(std::uint64_t{'R'}));
    cairo_restore(cr_);
    std::tie(fill_, stroke_, alpha_, shadow_) = stack_.back().first;
    stack_.pop_back();
}

void DrawingContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void DrawingContext::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void DrawingContext::rotate(double angle) { cairo_rotate(cr_, angle); }
void DrawingContext::concat(const Transform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void DrawingContext::clipToRect(const Rect& r) {
    // Drops a path still being built, which would otherwise become part of the clip.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    clipToPath();
}

void DrawingContext::clipToRoundedRect(const Rect& r, double radius) {
    cairo_new_path(cr_);
    addRoundedRect(r, radius);
    clipToPath();
}

void DrawingContext::clipToPath() {
    // Recorded before the clip is set, because cairo_clip consumes the path the digest is made
    // from.
    detail::traceState(cr_, pathOperation(cr_, 'C'));
    cairo_clip(cr_);
}

void DrawingContext::setFillColor(const Color& c) { fill_ = c; }
void DrawingContext::setStrokeColor(const Color& c) { stroke_ = c; }
void DrawingContext::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
void DrawingContext::setLineDash(const std::vector<double>& lengths, double phase) {
    // An empty list passes a count of 0, which turns dashing off and gives a solid line.
    cairo_set_dash(cr_, lengths.empty() ? nullptr : lengths.data(), static_cast<int>(lengths.size()), phase);
}
void DrawingContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
}
void DrawingContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
}
void DrawingContext::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }
void DrawingContext::setShadow(Size offset, double blur, const Color& color) { shadow_ = Shadow{offset, blur, color}; }
void DrawingContext::clearShadow() { shadow_.reset(); }

// The context's alpha multiplies the colour's own: a colour of alpha 0.5 under setAlpha(0.5) is
// painted at 0.25. It is read at this moment, so setAlpha also affects colours set before it.
void DrawingContext::setSource(const Color& c) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * alpha_); }

void DrawingContext::beginPath() { cairo_new_path(cr_); }
void DrawingContext::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void DrawingContext::lineTo(Point p) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, p.x, p.y);
    else cairo_line_to(cr_, p.x, p.y);
}
void DrawingContext::addCurveTo(Point c1, Point c2, Point e) { cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, e.x, e.y); }
void DrawingContext::addQuadCurveTo(Point c, Point e) {
    double x0 = 0, y0 = 0;
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
    // Cairo has only cubic curves. The same curve comes from control points two thirds of the way
    // from each end towards the single one: with x going from 0 over 30 to 60, they lie at 20 and
    // 40.
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), e.x + 2.0 / 3 * (c.x - e.x),
                   e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
}
void DrawingContext::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
    // cairo_arc runs towards growing angles, which is clockwise on a surface whose y axis points
    // down.
    if (clockwise) cairo_arc(cr_, c.x, c.y, radius, a0, a1);
    else cairo_arc_negative(cr_, c.x, c.y, radius, a0, a1);
}
void DrawingContext::addRect(const Rect& r) { cairo_rectangle(cr_, r.x, r.y, r.width, r.height); }
void DrawingContext::addRoundedRect(const Rect& r, double radius) {
    // The radius is held to half the shorter side, so opposite corners never overlap: a radius of
    // 20 on a 100x10 rectangle becomes 5. A negative radius becomes 0 and gives a plain rectangle.
    double rad = std::max(0.0, std::min(radius, std::min(r.width, r.height) / 2));
    if (rad <= 0) {
        addRect(r);
        return;
    }
    // Without a new sub-path, cairo would draw a line from the current point to the start of the
    // first arc.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, r.maxX() - rad, r.y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, r.maxX() - rad, r.maxY() - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, r.x + rad, r.maxY() - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, r.x + rad, r.y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}
void DrawingContext::addEllipse(const Rect& r) {
    // Scaling by zero would put the cairo context into an error state, after which it draws
    // nothing more.
    if (r.width <= 0 || r.height <= 0) return;
    // The ellipse is a unit circle under a scaled matrix. Cairo transforms points as they are
    // added, so the path keeps its shape after the restore, and a later stroke has an even width
    // because the scale is gone by then.
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width / 2, r.height / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}
void DrawingContext::closePath() { cairo_close_path(cr_); }
bool DrawingContext::hasPath() const {
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    // The extents of a lone point have no area, so the current point is asked as well: a path with
    // just a moveTo counts as one.
    return x2 > x1 || y2 > y1 || cairo_has_current_point(cr_);
}

// Paints the current path in the shadow's colour, moved by its offset, and then puts the path back
// for the caller's own fill or stroke. It has to run before that paint, so that the shadow lies
// underneath.
void DrawingContext::shadowPass(bool fill, bool stroke) {
    if (!shadow_ || shadow_->color.isClear()) return;
    // Painting below consumes the path, so a copy is kept. It holds user-space coordinates, which
    // are read again under whatever matrix is set when it is appended.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, shadow_->offset.width, shadow_->offset.height);
    // Appended after the translation, so the same coordinates land shifted by the offset.
    cairo_append_path(cr_, path);
    setSource(shadow_->color);
    if (fill && stroke) {
        cairo_fill_preserve(cr_);
        cairo_stroke(cr_);
    } else if (fill) {
        cairo_fill(cr_);
    } else {
        cairo_stroke(cr_);
    }
    cairo_restore(cr_);
    cairo_new_path(cr_);
    // The matrix is restored by now, so the copy lands where the path was at first.
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
}

namespace {
// A fill or stroke of the current path with its colours and shadow: answers whether to paint it
// (else the path is consumed unpainted).
template <class Shadow>
bool paints(cairo_t* cr, bool fill, bool stroke, double alpha, const Color& fillColor, const Color& strokeColor,
            const std::optional<Shadow>& shadow) {
    // Without a trace there is nobody to ask, and the cost of a digest is saved.
    if (!detail::traceOf(cr)) return true;
    Digest d = pathOperation(cr, fill && stroke ? 'B' : fill ? 'F' : 'K');
    if (stroke) d = strokeSettings(d, cr);
    d.add(alpha);
    if (fill) d.add(fillColor);
    if (stroke) d.add(strokeColor);
    // A fully transparent shadow counts as none, the same test shadowPass makes, so it does not
    // change the digest of a paint that looks the same.
    const bool shaded = shadow && !shadow->color.isClear();
    d.add(std::uint64_t{shaded});
    if (shaded) d.add(shadow->offset.width).add(shadow->offset.height).add(shadow->blur).add(shadow->color);
    if (detail::tracePaint(cr, d)) return true;
    // Does what the fill or stroke would have done to the path; left in place, it would be joined
    // to the next one.
    cairo_new_path(cr);
    return false;
}
} // namespace

void DrawingContext::fillPath() {
    // Asked before the shadow is painted, since the digest covers the shape and its shadow as one
    // operation.
    if (!paints(cr_, true, false, alpha_, fill_, stroke_, shadow_)) return;
    shadowPass(true, false);
    setSource(fill_);
    cairo_fill(cr_);
}
void DrawingContext::strokePath() {
    if (!paints(cr_, false, true, alpha_, fill_, stroke_, shadow_)) return;
    shadowPass(false, true);
    setSource(stroke_);
    cairo_stroke(cr_);
}
void DrawingContext::fillAndStrokePath() {
    if (!paints(cr_, true, true, alpha_, fill_, stroke_, shadow_)) return;
    shadowPass(true, true);
    setSource(fill_);
    // The path is kept for the stroke, which comes second so that the fill does not cover the
    // inner half of the line.
    cairo_fill_preserve(cr_);
    setSource(stroke_);
    cairo_stroke(cr_);
}

void DrawingContext::fillRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}
void DrawingContext::strokeRect(const Rect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}
void DrawingContext::fillRoundedRect(const Rect& r, double radius) {
    cairo_new_path(cr_);
    addRoundedRect(r, radius);
    fillPath();
}
void DrawingContext::strokeRoundedRect(const Rect& r, double radius) {
    cairo_new_path(cr_);
    addRoundedRect(r, radius);
    strokePath();
}
void DrawingContext::fillEllipse(const Rect& r) {
    cairo_new_path(cr_);
    addEllipse(r);
    fillPath();
}
void DrawingContext::strokeEllipse(const Rect& r) {
    cairo_new_path(cr_);
    addEllipse(r);
    strokePath();
}
void DrawingContext::strokeLine(Point a, Point b) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    strokePath();
}

namespace {
// A gradient over the current path, or over the clip without one: whether to paint it.
bool paintsGradient(cairo_t* cr, bool hasPath, Digest d, const std::vector<Color>& colors,
                    const std::vector<double>& locations, double alpha) {
    if (!detail::traceOf(cr)) return true;
    // Both counts go in before the values, so colours and locations cannot run into one another in
    // the digest.
    d.add(alpha).add(static_cast<std::uint64_t>(colors.size())).add(static_cast<std::uint64_t>(locations.size()));
    for (const Color& c : colors) d.add(c);
    for (double l : locations) d.add(l);
    d.add(std::uint64_t{hasPath});
    // The path's digest already includes the matrix. Without a path the matrix is added alone,
    // because the gradient's points are in user space and move with it.
    if (hasPath) d.add(pathOperation(cr, 'P').value());
    else d.addMatrix(cr);
    if (detail::tracePaint(cr, d)) return true;
    // Without a path there is nothing to consume, as cairo_paint would leave it alone too.
    if (hasPath) cairo_new_path(cr);
    return false;
}

void addStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& locations, double alpha) {
    for (size_t i = 0; i < colors.size(); ++i) {
        // Colours without a location are spread evenly by their index: three of them fall at 0,
        // 0.5 and 1. A single colour sits at 0, which also avoids dividing by zero.
        double at = i < locations.size() ? locations[i] : (colors.size() > 1 ? double(i) / (colors.size() - 1) : 0);
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(p, at, c.red, c.green, c.blue, c.alpha * alpha);
    }
}
} // namespace

void DrawingContext::drawLinearGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                                        Point start, Point end) {
    if (colors.empty()) return;
    if (!paintsGradient(cr_, hasPath(), Digest().add(std::uint64_t{'L'}).add(start).add(end), colors, locations, alpha_))
        return;
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(p, colors, locations, alpha_);
    cairo_set_source(cr_, p);
    // With a path the gradient fills it and uses it up; without one it covers the whole clip.
    if (hasPath()) cairo_fill(cr_);
    else cairo_paint(cr_);
    // The context holds its own reference to the pattern as its source, so this one can be
    // released at once.
    cairo_pattern_destroy(p);
}

void DrawingContext::drawRadialGradient(const std::vector<Color>& colors, const std::vector<double>& locations,
                                        Point center, double radius) {
    if (colors.empty()) return;
    if (!paintsGradient(cr_, hasPath(), Digest().add(std::uint64_t{'Q'}).add(center).add(radius), colors, locations,
                        alpha_))
        return;
    // The inner circle has radius 0, so location 0 is the centre and 1 the edge. Beyond the edge
    // the last colour goes on, which is cairo's default for gradients.
    cairo_pattern_t* p = cairo_pattern_create_radial(center.x, center.y, 0, center.x, center.y, radius);
    addStops(p, colors, locations, alpha_);
    cairo_set_source(cr_, p);
    if (hasPath()) cairo_fill(cr_);
    else cairo_paint(cr_);
    cairo_pattern_destroy(p);
}

namespace {
// One recorder serves the drawing of all contexts; null means nothing is recorded. It is not
// owned, so it must stay alive until it is replaced.
DrawRecorder* recorder = nullptr;
}

void setDrawRecorder(DrawRecorder* r) {
    MENOLIA_ASSERT_MAIN_THREAD();
    recorder = r;
}

namespace {
// Set for each thread separately and not owned: what it points to must live until another
// placement or null is set on that thread.
thread_local const TextPlacement* placementOfTexts = nullptr;

// The box a rectangle of user space covers on the surface.
Rect onDevice(cairo_t* cr, const Rect& r) {
    // All four corners are mapped, because under a rotation two are not enough. A unit square
    // turned by 45 degrees has two opposite corners straight above each other, which alone would
    // give a box of no width.
    double xs[4] = {r.x, r.maxX(), r.x, r.maxX()}, ys[4] = {r.y, r.y, r.maxY(), r.maxY()};
    for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
    const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return {x0, y0, x1 - x0, y1 - y0};
}
} // namespace

// Hands back the previous placement, so a caller can put it back when done.
const TextPlacement* setTextPlacement(const TextPlacement* placement) { return std::exchange(placementOfTexts, placement); }

bool detail::recordingDraws() { return recorder != nullptr; }

void detail::recordText(const std::string& text, const Font& font, double width, int maxLines) {
    if (recorder) recorder->text(text, font, width, maxLines);
}

void DrawingContext::drawImage(const Image& image, const Rect& r, double alpha) {
    Size s = image.size();
    // Leaves before anything is traced or recorded; an empty image would also mean a division by
    // zero in the scale below.
    if (s.width <= 0 || s.height <= 0 || r.width <= 0 || r.height <= 0) return;
    if (detail::traceOf(cr_)) {
        Digest d;
        d.add(std::uint64_t{'I'}).addSurface(image.surface()).add(r).add(alpha * alpha_).addMatrix(cr_);
        // An image the trace turns down returns here, so the recorder is not told of it either.
        if (!detail::tracePaint(cr_, d)) return;
    }
    if (recorder) {
        double x0 = r.x, y0 = r.y, x1 = r.maxX(), y1 = r.maxY();
        cairo_user_to_device(cr_, &x0, &y0);
        cairo_user_to_device(cr_, &x1, &y1);
        recorder->picture(image.surface(), {x0, y0, x1 - x0, y1 - y0});
    }
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    // Needed together with the padding below, which would otherwise spread the edge colour over
    // everything outside the rectangle.
    cairo_clip(cr_);
    cairo_translate(cr_, r.x, r.y);
    // From here one unit is one pixel of the image: 200 pixels across a width of 100 give a scale
    // of 0.5.
    cairo_scale(cr_, r.width / image.pixelWidth(), r.height / image.pixelHeight());
    cairo_set_source_surface(cr_, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // A stretched picture keeps its edge colour out to the rectangle's edge instead of fading
    // into transparency there, so pieces laid side by side meet without a seam.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, alpha * alpha_);
    cairo_restore(cr_);
}

void DrawingContext::drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    // In these two modes a picture larger than the bounds is cut off at them; the other modes draw
    // the rectangle from placeImage as it is.
    if (mode == ContentMode::AspectFill || mode == ContentMode::Center) {
        cairo_rectangle(cr_, bounds.x, bounds.y, bounds.width, bounds.height);
        detail::traceState(cr_, pathOperation(cr_, 'C'));
        cairo_clip(cr_);
    }
    drawImage(image, placeImage(image.size(), bounds, mode), alpha);
    // Cairo is restored directly and not through restore(), so the trace is told separately that
    // the clip has ended, and only where one was set.
    cairo_restore(cr_);
    if (mode == ContentMode::AspectFill || mode == ContentMode::Center)
        detail::traceState(cr_, Digest().add(std::uint64_t{'U'}));
}

void DrawingContext::drawText(const std::string& text, const Rect& r, const TextStyle& style, int maxLines) {
    drawText(AttributedString(text), r, style, maxLines);
}

void DrawingContext::drawText(const AttributedString& text, const Rect& r, const TextStyle& style, int maxLines) {
    if (text.empty()) return;
    TextStyle s = style;
    // The context's alpha is folded into the style's colour here, so the digest and the layout
    // both see the colour as it will be drawn.
    s.color = style.color.withAlpha(style.color.alpha * alpha_);
    const bool shadow = shadow_ && !shadow_->color.isClear();
    // One operation for the text and its shadow, told before either is laid out.
    if (detail::traceOf(cr_)) {
        Digest d = detail::textOperation(detail::textDigest(text, s, r.width, maxLines), r.origin(), cr_);
        d.add(std::uint64_t{shadow});
        if (shadow) d.add(shadow_->offset.width).add(shadow_->offset.height).add(shadow_->color);
        if (!detail::tracePaint(cr_, d)) return;
    }
    // Lives until the end of the call, so it spans the drawing of the shadow as well as that of
    // the text.
    const detail::Untraced untraced(cr_);
    if (shadow) {
        TextStyle shadowStyle = s;
        shadowStyle.color = shadow_->color;
        // The shadow is laid out from the bare characters, without the attributes of the text, in
        // the one shadow colour.
        AttributedString plain(text.text());
        TextLayout(plain, shadowStyle, r.width, maxLines).draw(cr_, {r.x + shadow_->offset.width, r.y + shadow_->offset.height});
    }
    const TextLayout layout(text, s, r.width, maxLines);
    // Told after the layout exists, because the box uses the size the text really takes and not
    // the rectangle asked for.
    if (placementOfTexts) {
        // What of the text the clip lets through, on the surface.
        const Size size = layout.size();
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        // Cairo gives the clip in user space, so it goes through onDevice like the text's box
        // before the two are intersected.
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        const Rect clip = onDevice(cr_, {cx0, cy0, cx1 - cx0, cy1 - cy0});
        (*placementOfTexts)(text.text(), onDevice(cr_, {r.x, r.y, size.width, size.height}).intersection(clip));
    }
    layout.draw(cr_, r.origin());
}

void DrawingContext::drawText(const std::string& text, Point p, const Font& font, const Color& color) {
    TextStyle s;
    s.font = font;
    s.color = color;
    // Takes the same way as the other overloads, so alpha, shadow and tracing apply here too; of
    // the rectangle only the origin carries a position.
    drawText(AttributedString(text), Rect{p.x, p.y, 0, 0}, s, 0);
}

} // namespace gfx
