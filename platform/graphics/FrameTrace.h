#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// The drawing layer's own bookkeeping for repeated frames; the screens never see it.
//
// A frame is the sequence of operations the views ask of their drawing context. Each operation
// is summarised as it comes (what it paints, with the transform, colours, line settings and
// pictures it paints with), and the summaries are chained into a running digest. The pixels of
// the frame's start, up to the first operation that differs from the frame before, are kept;
// the next frame whose operations begin with the same digest takes them back in one copy and
// paints only from there. Whatever the views draw differently (a text, a picture, a frame, a
// colour, a view added, hidden or moved, a step of an animation) changes the digest at that
// operation, so what is shown is always what drawing everything anew would show.
namespace gfx {
class AttributedString;
class Font;
struct TextStyle;
} // namespace gfx

namespace gfx::detail {

// 64-bit summaries of operations.
class Digest {
public:
    Digest& add(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001b3ULL;
        h_ ^= h_ >> 29;
        return *this;
    }
    Digest& add(double v);
    Digest& add(const std::string& s);
    Digest& add(const Color& c) { return add(c.red).add(c.green).add(c.blue).add(c.alpha); }
    Digest& add(const Rect& r) { return add(r.x).add(r.y).add(r.width).add(r.height); }
    Digest& add(Point p) { return add(p.x).add(p.y); }
    // The context's transform, and its current path in user space.
    Digest& addMatrix(cairo_t* cr);
    Digest& addPath(cairo_t* cr);
    // The pixels of a picture: one number for each surface as long as it lives (pictures do
    // not change their pixels once made).
    Digest& addSurface(cairo_surface_t* surface);
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// The frame being drawn into a cairo context, if the context draws one for the frame cache.
class FrameTrace;
FrameTrace* traceOf(cairo_t* cr);

// An operation that changes pixels: answers whether to paint it (no while the frame's start is
// being taken from the last frame).
bool tracePaint(cairo_t* cr, const Digest& d);
// An operation that changes only what later ones paint with (a clip, a saved state).
void traceState(cairo_t* cr, const Digest& d);
// Drawing through `cr` without the frame's trace (the operation is traced already).
class Untraced {
public:
    explicit Untraced(cairo_t* cr);
    ~Untraced();
    Untraced(const Untraced&) = delete;
    Untraced& operator=(const Untraced&) = delete;

private:
    cairo_t* cr_;
    FrameTrace* trace_;
};

// What a text laid out from these paints, wherever it is placed.
std::uint64_t textDigest(const AttributedString& text, const TextStyle& style, double width, int maxLines);
// A text drawn at `origin`: its layout's digest, the place and the transform.
Digest textOperation(std::uint64_t layout, Point origin, cairo_t* cr);

// A transparency group around a view, and its end painting it with `alpha`; while the frame's
// start is being taken from the last frame they keep only the state.
void pushGroup(cairo_t* cr);
void popGroup(cairo_t* cr, double alpha);

// Whether a benchmark's recorder is told of every picture and text (frames are then drawn whole).
bool recordingDraws();
void recordText(const std::string& text, const Font& font, double width, int maxLines);

// Kept pixels of the last frames drawn to surfaces of one size, and the digests of their
// operations. Main thread only.
class FrameCache {
public:
    FrameCache();
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // An image surface of `width` by `height` pixels to draw a frame on with `drawFrame`, which
    // finds it clear (or covers it whole from the kept pixels). Its memory comes
    // from the surfaces of frames gone by that no one holds any more, or from a worker that
    // touched it ahead: fresh memory of a screen's size costs more to touch than to paint.
    cairo_surface_t* frameSurface(int width, int height);
    // Draws a frame into `cr`, whose target is clear or from `frameSurface`: `draw` runs once, or
    // twice when the kept start turns out to differ (the surface is cleared in between).
    template <class Draw>
    void drawFrame(cairo_t* cr, Draw draw) {
        begin(cr, true);
        draw();
        if (end(cr)) return;
        begin(cr, false);
        draw();
        end(cr);
    }
    // Whether `draw` into `cr` would repeat the last frame drawn on surfaces of `width` by
    // `height` pixels, operation for operation. Paints nothing (`cr` may be on a surface of any
    // size) and keeps nothing.
    template <class Draw>
    bool repeatsLast(cairo_t* cr, int width, int height, Draw draw) {
        beginProbe(cr, width, height);
        draw();
        return endProbe(cr);
    }
    // Forgets the kept pixels.
    void clear();
    // How many frames took their start from the one before (tests).
    std::size_t reusedFrames() const { return reused_; }
    // How many frames were drawn through the cache.
    std::size_t framesDrawn() const { return drawn_; }

private:
    friend class FrameTrace;
    // `replay`: the frame may take its start from the kept pixels.
    void begin(cairo_t* cr, bool replay);
    // False: draw again.
    bool end(cairo_t* cr);
    void beginProbe(cairo_t* cr, int width, int height);
    bool endProbe(cairo_t* cr);
    std::uint64_t keyOf(int width, int height, int format, cairo_t* cr) const;

    std::uint64_t key_ = 0;
    std::vector<std::uint64_t> digests_;   // after each operation of the last frame
    void dropFinished();
    // Surfaces of the frames' size that no one draws on (shared with the workers filling it).
    struct Spares;
    std::shared_ptr<Spares> spares_;
    // The pixels of the target (a surface of the spares).
    cairo_surface_t* copyOf(cairo_surface_t* target, cairo_surface_t* into);
    void giveBack(cairo_surface_t*& surface);
    // Has a worker make the spares the next frames take, when there are too few.
    void prepareSpares();
    // The last surface handed out for a frame; it goes back to the spares once only we hold it.
    cairo_surface_t* lastTarget_ = nullptr;
    // A surface handed out with the pixels of an earlier frame, until its frame begins.
    cairo_surface_t* dirtyTarget_ = nullptr;

    // The surface after `at_` operations: a finished frame's own, or a copy taken on the way.
    cairo_surface_t* finished_ = nullptr;
    cairo_surface_t* pixels_ = nullptr;
    cairo_surface_t* candidate_ = nullptr; // the surface before a group that may hold the end of a likeness
    std::size_t at_ = 0;
    std::uint64_t digestAt_ = 0;
    bool valid_ = false;
    std::size_t reused_ = 0;
    std::size_t drawn_ = 0;
    std::unique_ptr<FrameTrace> trace_;
    std::unique_ptr<FrameTrace> probe_;
    std::uint64_t probeKey_ = 0;
};

} // namespace gfx::detail
