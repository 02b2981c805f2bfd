/*
 * Lets a frame reuse the pixels of the last ones when it starts with the same operations. Drawing
 * code reports operations as digests through a FrameTrace attached to the cairo context. The trace
 * chains them and compares them with the last frame's chain in FrameCache. During a replay
 * painting is held back until the kept count is reached; if the chain agrees there, the kept
 * pixels are copied in and painting goes on. Otherwise the frame ends in failure and has to be
 * drawn again. A frame runs frameSurface, begin, drawing, end; a probe runs beginProbe, drawing,
 * endProbe and paints nothing.
 */
#include "platform/graphics/FrameTrace.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"

namespace gfx::detail {

// Takes the bit pattern, not the value, so 0.0 and -0.0 give different digests.
Digest& Digest::add(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return add(bits);
}

// The length goes in first because the tail is padded with zero bytes: without it, "a" and "a"
// followed by a zero byte would look alike. A string of 11 bytes adds 11, one word of 8 bytes,
// then a word holding the last 3.
Digest& Digest::add(const std::string& s) {
    add(static_cast<std::uint64_t>(s.size()));
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, s.data() + i, 8);
        add(word);
    }
    std::uint64_t rest = 0;
    std::memcpy(&rest, s.data() + i, s.size() - i);
    return add(rest);
}

Digest& Digest::addMatrix(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return add(m.xx).add(m.yx).add(m.xy).add(m.yy).add(m.x0).add(m.y0);
}

// Cairo hands the points back in user space, so the same path under another matrix gives the same
// digest here; addMatrix tells them apart.
Digest& Digest::addPath(cairo_t* cr) {
    cairo_path_t* path = cairo_copy_path(cr);
    add(static_cast<std::uint64_t>(path->num_data));
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        add(static_cast<std::uint64_t>(d->header.type));
        // The header counts itself in its length: a curve has length 4 and adds three points, a
        // closing element has length 1 and adds none.
        for (int p = 1; p < d->header.length; ++p) add(d[p].point.x).add(d[p].point.y);
    }
    cairo_path_destroy(path);
    return *this;
}

namespace {
const cairo_user_data_key_t kSurfaceNumber{};

std::size_t byteCountOf(cairo_surface_t* surface) {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface);
}

// Cairo wants a flush before its pixels are touched directly and a dirty mark after; without them
// it may work from stale contents.
void clearPixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0, byteCountOf(surface));
    cairo_surface_mark_dirty(surface);
}
const cairo_user_data_key_t kTraceKey{};
// Starts at 1, since 0 is what a surface without a number reads as, and what a null surface adds.
std::uint64_t gNextSurface = 1;
} // namespace

// A surface counts by identity, not by its pixels. The number is stored on the surface and goes
// with it, so a new surface at a reused address gets a new number, which the bare pointer could
// not ensure.
Digest& Digest::addSurface(cairo_surface_t* surface) {
    if (!surface) return add(std::uint64_t{0});
    auto number = reinterpret_cast<std::uintptr_t>(cairo_surface_get_user_data(surface, &kSurfaceNumber));
    if (number == 0) {
        number = static_cast<std::uintptr_t>(gNextSurface++);
        cairo_surface_set_user_data(surface, &kSurfaceNumber, reinterpret_cast<void*>(number), nullptr);
    }
    return add(static_cast<std::uint64_t>(number));
}

// One frame's operations as they come; see the header.
class FrameTrace {
public:
    // cairo_get_target gives the context's own surface even inside a group, so what a group has
    // drawn so far is not in `target_`. There is a replay only if a non-empty start is kept.
    FrameTrace(FrameCache& cache, cairo_t* cr, bool replay)
        : cache_(cache), cr_(cr), target_(cairo_get_target(cr)), replaying_(replay && cache.valid_ && cache.at_ > 0) {}
    // A frame only summarised, to compare with the last one: nothing paints, nothing is kept.
    struct Probe {};
    FrameTrace(FrameCache& cache, cairo_t* cr, Probe)
        : cache_(cache), cr_(cr), target_(cairo_get_target(cr)), replaying_(true), probing_(true) {}

    // Before each operation: answers whether it paints.
    bool step(std::uint64_t op, bool opensGroup) {
        if (probing_) {
            digest_ = Digest().add(digest_).add(op).value();
            ++count_;
            return false;
        }
        // Checked before this operation is counted: the kept pixels hold exactly the first `at_`
        // operations, and this one may already have to paint over them.
        if (replaying_ && !failed_ && count_ == cache_.at_) resume();
        const std::uint64_t before = digest_;
        const std::size_t prefix = count_;
        // Each digest takes in the one before, so equal digests at one position stand for equal
        // operations up to there, not just for one equal operation.
        digest_ = Digest().add(digest_).add(op).value();
        ++count_;
        digests_.push_back(digest_);
        // If the last frame was A B C and this one is A B X, the third step finds `digests_[2]`
        // different and keeps the surface with `prefix` 2, before X paints. Later steps skip the
        // comparison, as `matching_` stays false.
        if (matching_ && (count_ > cache_.digests_.size() || cache_.digests_[count_ - 1] != digest_)) {
            // The frame before ends its likeness here: what is drawn up to now is worth keeping.
            matching_ = false;
            if (!replaying_) keep(prefix, before);
        } else if (matching_ && opensGroup && depth_ == 0 && !replaying_ && prefix > keptAt()) {
            // The likeness may end inside the group, where the surface is not the frame's own.
            cache_.candidate_ = cache_.copyOf(target_, cache_.candidate_);
            candidateTaken_ = true;
            candidateAt_ = prefix;
            candidateDigest_ = before;
        }
        return !replaying_;
    }
    void opened() { ++depth_; }
    void closed() { --depth_; }
    bool replaying() const { return replaying_; }
    // The count and the last digest are enough, because the digests are chained.
    bool repeatsLast() const {
        return depth_ == 0 && count_ > 0 && count_ == cache_.digests_.size() && cache_.digests_.back() == digest_;
    }

    // At the frame's end: false when the kept start differed (the frame must be drawn anew).
    bool finish() {
        // A frame may end exactly where the kept start does, with no further step to trigger the
        // copy. One that ends sooner cannot use the start, whose pixels already show more.
        if (replaying_ && !failed_) {
            if (count_ == cache_.at_) resume();
            else failed_ = true;
        }
        if (failed_) {
            // With `valid_` false the next attempt paints from its first operation. `digests_`
            // still describes the last finished frame, so that attempt can find where the two part
            // and keep a new start.
            cache_.valid_ = false;
            clearPixels(target_);
            return false;
        }
        // A frame like the last to its end, or the first of its kind, is kept whole.
        if (depth_ == 0 && (matching_ || keptAt() == 0)) keep(count_, digest_, true);
        cache_.digests_ = std::move(digests_);
        return true;
    }

private:
    std::size_t byteCount() const { return byteCountOf(target_); }
    std::size_t keptAt() const { return cache_.valid_ ? cache_.at_ : 0; }
    // `whole`: the frame is done; its own surface, which no one draws on again, is kept.
    void keep(std::size_t prefix, std::uint64_t digest, bool whole = false) {
        // The kept start only grows while it is valid; a shorter one would save less drawing.
        if (prefix <= keptAt()) return;
        if (whole) {
            cache_.dropFinished();
            cache_.finished_ = cairo_surface_reference(target_);
        } else if (depth_ == 0) {
            cache_.dropFinished();
            cache_.pixels_ = cache_.copyOf(target_, cache_.pixels_);
        } else if (candidateTaken_ && candidateAt_ > keptAt()) {
            // resume prefers `finished_` to `pixels_`, so the old finished frame must go before
            // `pixels_` becomes the start. The swap leaves the old pixels as the buffer for the
            // next candidate.
            cache_.dropFinished();
            std::swap(cache_.pixels_, cache_.candidate_);
            candidateTaken_ = false;
            prefix = candidateAt_;
            digest = candidateDigest_;
        } else {
            return;
        }
        cache_.at_ = prefix;
        cache_.digestAt_ = digest;
        cache_.valid_ = true;
    }
    // The operations so far are those of the kept start: its pixels replace their drawing.
    void resume() {
        cairo_surface_t* kept = cache_.finished_ ? cache_.finished_ : cache_.pixels_;
        // On a mismatch `replaying_` stays true, so the rest of the frame paints nothing and
        // finish reports the failure.
        if (digest_ != cache_.digestAt_ || !kept || byteCountOf(kept) != byteCount()) {
            failed_ = true;
            return;
        }
        cairo_surface_flush(kept);
        cairo_surface_flush(target_);
        std::memcpy(cairo_image_surface_get_data(target_), cairo_image_surface_get_data(kept), byteCount());
        cairo_surface_mark_dirty(target_);
        replaying_ = false;
        ++cache_.reused_;
    }

    FrameCache& cache_;
    cairo_t* cr_;
    cairo_surface_t* target_;
    bool replaying_;
    bool probing_ = false;
    bool failed_ = false;
    bool matching_ = true;
    int depth_ = 0;
    std::size_t count_ = 0;
    std::uint64_t digest_ = 0;
    std::vector<std::uint64_t> digests_;
    bool candidateTaken_ = false;
    std::size_t candidateAt_ = 0;
    std::uint64_t candidateDigest_ = 0;
};

FrameTrace* traceOf(cairo_t* cr) { return static_cast<FrameTrace*>(cairo_get_user_data(cr, &kTraceKey)); }

// Without a trace the answer is to paint, so untraced contexts draw as usual.
bool tracePaint(cairo_t* cr, const Digest& d) {
    FrameTrace* trace = traceOf(cr);
    return !trace || trace->step(d.value(), false);
}

// The operation counts towards the digest, but step's answer whether to paint is dropped.
void traceState(cairo_t* cr, const Digest& d) {
    if (FrameTrace* trace = traceOf(cr)) trace->step(d.value(), false);
}

// While this lives, drawing on the context is neither counted nor held back, even in a replay. One
// nested in another finds no trace and changes nothing. A group must be pushed and popped on the
// same side of it, as popGroup chooses its ending by the trace.
Untraced::Untraced(cairo_t* cr) : cr_(cr), trace_(traceOf(cr)) {
    if (trace_) cairo_set_user_data(cr_, &kTraceKey, nullptr, nullptr);
}

Untraced::~Untraced() {
    if (trace_) cairo_set_user_data(cr_, &kTraceKey, trace_, nullptr);
}

Digest textOperation(std::uint64_t layout, Point origin, cairo_t* cr) {
    return Digest().add(std::uint64_t{'T'}).add(layout).add(origin).addMatrix(cr);
}

void pushGroup(cairo_t* cr) {
    FrameTrace* trace = traceOf(cr);
    if (trace) trace->step(Digest().add(std::uint64_t{'G'}).value(), true);
    // Asked after the step, which may just have ended the replay; this group must then be a real
    // one. In a replay a plain save takes its place, matched by the restore in popGroup.
    if (trace && trace->replaying()) cairo_save(cr);
    else cairo_push_group(cr);
    if (trace) trace->opened();
}

void popGroup(cairo_t* cr, double alpha) {
    FrameTrace* trace = traceOf(cr);
    if (trace) {
        // Counted inside the group: the frame's start is never kept between its drawing and
        // its painting.
        const bool paints = trace->step(Digest().add(std::uint64_t{'g'}).add(alpha).addMatrix(cr).value(), false);
        trace->closed();
        if (!paints) {
            cairo_restore(cr);
            return;
        }
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
}

namespace {
// Kept ready for the next frame and a copy of its start; at most so many are kept at all.
constexpr std::size_t kReadySpares = 2;
constexpr std::size_t kMostSpares = 4;
} // namespace

// Shared with the workers that make surfaces, so it may outlive its FrameCache. It owns one
// reference to each surface in `ready`.
struct FrameCache::Spares {
    struct Spare {
        cairo_surface_t* surface;
        bool clear;
    };
    foundation::Mutex mutex;
    int width GUARDED_BY(mutex) = 0;
    int height GUARDED_BY(mutex) = 0;
    std::vector<Spare> ready GUARDED_BY(mutex);
    std::size_t preparing GUARDED_BY(mutex) = 0;

    ~Spares() {
        for (const auto& spare : ready) cairo_surface_destroy(spare.surface);
    }
    // A spare of this size, or a new surface; `clear` says whether it is clear.
    cairo_surface_t* take(int w, int h, bool& clear) {
        {
            foundation::MutexLock lock(mutex);
            if (w == width && h == height && !ready.empty()) {
                const Spare spare = ready.back();
                ready.pop_back();
                clear = spare.clear;
                return spare.surface;
            }
        }
        clear = true;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    // Keeps `surface` when it has the spares' size and there is room.
    bool keep(cairo_surface_t* surface, bool clear) REQUIRES(mutex) {
        if (cairo_image_surface_get_width(surface) != width || cairo_image_surface_get_height(surface) != height ||
            ready.size() >= kMostSpares)
            return false;
        // On success the caller's reference passes to the spares; on false the caller still has to
        // release it.
        ready.push_back({surface, clear});
        return true;
    }
};

FrameCache::FrameCache() : spares_(std::make_shared<Spares>()) {}

FrameCache::~FrameCache() {
    clear();
    giveBack(lastTarget_);
}

cairo_surface_t* FrameCache::frameSurface(int width, int height) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Before the size check, so that the last surface can serve this frame at once, or is dropped
    // with the other spares if the size changed.
    giveBack(lastTarget_);
    {
        foundation::MutexLock lock(spares_->mutex);
        if (spares_->width != width || spares_->height != height) {
            for (const auto& spare : spares_->ready) cairo_surface_destroy(spare.surface);
            spares_->ready.clear();
            spares_->width = width;
            spares_->height = height;
        }
    }
    bool clear = true;
    cairo_surface_t* surface = spares_->take(width, height, clear);
    // Cleared when its frame begins, unless the frame takes its start from the kept pixels,
    // which cover it whole.
    if (!clear) dirtyTarget_ = surface;
    // A second reference, beside the one the caller gets, lets the cache take the surface back at
    // the next frame.
    lastTarget_ = cairo_surface_reference(surface);
    return surface;
}

void FrameCache::prepareSpares() {
    std::size_t missing = 0;
    int width = 0, height = 0;
    {
        foundation::MutexLock lock(spares_->mutex);
        // Surfaces still being made count too, so quick calls do not order them twice: with one
        // ready and one under way, nothing is missing.
        const std::size_t have = spares_->ready.size() + spares_->preparing;
        if (have < kReadySpares && spares_->width > 0) missing = kReadySpares - have;
        spares_->preparing += missing;
        width = spares_->width;
        height = spares_->height;
    }
    if (missing > 0) {
        // The memory of the next frames, touched on a worker after this one, off its way.
        foundation::dispatchBackground([spares = spares_, missing, width, height] {
            for (std::size_t i = 0; i < missing; ++i) {
                cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
                const bool ok = cairo_surface_status(made) == CAIRO_STATUS_SUCCESS;
                if (ok) clearPixels(made);
                bool kept = false;
                {
                    foundation::MutexLock lock(spares->mutex);
                    // Lowered even when the surface failed, or it would count as under way for
                    // good. If the size changed meanwhile, keep refuses the surface and it is
                    // destroyed below.
                    --spares->preparing;
                    kept = ok && spares->keep(made, true);
                }
                if (!kept) cairo_surface_destroy(made);
            }
        });
    }
}

// May give `into` back and answer another surface, so the caller must store the result in the
// field it passed.
cairo_surface_t* FrameCache::copyOf(cairo_surface_t* target, cairo_surface_t* into) {
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    if (into && (cairo_image_surface_get_width(into) != width || cairo_image_surface_get_height(into) != height))
        giveBack(into);
    bool clear = true;
    if (!into) into = spares_->take(width, height, clear);
    cairo_surface_flush(target);
    cairo_surface_flush(into);
    std::memcpy(cairo_image_surface_get_data(into), cairo_image_surface_get_data(target), byteCountOf(target));
    cairo_surface_mark_dirty(into);
    return into;
}

// Takes over the reference and nulls the field. A count of 1 means this was the last holder;
// otherwise only the reference is dropped and the others keep their pixels.
void FrameCache::giveBack(cairo_surface_t*& surface) {
    cairo_surface_t* given = std::exchange(surface, nullptr);
    if (!given) return;
    // Only a surface no picture holds any more is drawn on again.
    if (cairo_surface_get_reference_count(given) == 1) {
        foundation::MutexLock lock(spares_->mutex);
        if (spares_->keep(given, false)) return;
    }
    cairo_surface_destroy(given);
}

void FrameCache::dropFinished() { giveBack(finished_); }

// With no digests left, the next frame differs at its first operation, where there is nothing to
// keep yet; finish then keeps it whole.
void FrameCache::clear() {
    MENOLIA_ASSERT_MAIN_THREAD();
    dropFinished();
    digests_.clear();
    giveBack(pixels_);
    giveBack(candidate_);
    at_ = 0;
    valid_ = false;
}

// What must be equal before two frames can be compared at all: kept pixels are of no use at
// another size, format or starting matrix.
std::uint64_t FrameCache::keyOf(int width, int height, int format, cairo_t* cr) const {
    return Digest()
        .add(static_cast<std::uint64_t>(width))
        .add(static_cast<std::uint64_t>(height))
        .add(static_cast<std::uint64_t>(format))
        .addMatrix(cr)
        .value();
}

void FrameCache::begin(cairo_t* cr, bool replay) {
    MENOLIA_ASSERT_MAIN_THREAD();
    cairo_surface_t* target = cairo_get_target(cr);
    const std::uint64_t key = keyOf(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
                                    cairo_image_surface_get_format(target), cr);
    if (key != key_) {
        clear();
        key_ = key;
    }
    // Made after the key check, as its constructor reads `valid_` and `at_` to decide on a replay.
    trace_ = std::make_unique<FrameTrace>(*this, cr, replay);
    // Until the kept start is taken back, a replaying frame paints nothing; one that finds its
    // start differs clears the surface before drawing anew.
    if (target == dirtyTarget_ && !trace_->replaying()) clearPixels(target);
    dirtyTarget_ = nullptr;
    // Cairo gets no destroy function: `trace_` owns the trace, and end detaches it before freeing
    // it.
    cairo_set_user_data(cr, &kTraceKey, trace_.get(), nullptr);
}

// Size and format are given rather than read from the target, so the context may draw on some
// other surface. Its matrix must be the one a real frame begins with, or the keys differ.
void FrameCache::beginProbe(cairo_t* cr, int width, int height) {
    MENOLIA_ASSERT_MAIN_THREAD();
    probeKey_ = keyOf(width, height, CAIRO_FORMAT_ARGB32, cr);
    probe_ = std::make_unique<FrameTrace>(*this, cr, FrameTrace::Probe{});
    cairo_set_user_data(cr, &kTraceKey, probe_.get(), nullptr);
}

bool FrameCache::endProbe(cairo_t* cr) {
    cairo_set_user_data(cr, &kTraceKey, nullptr, nullptr);
    const bool same = probeKey_ == key_ && probe_->repeatsLast();
    probe_.reset();
    return same;
}

// On false the surface has been cleared and the caller must begin and draw the frame again; that
// attempt does not replay, so it cannot fail the same way. `drawn_` leaves the failed attempt out.
bool FrameCache::end(cairo_t* cr) {
    cairo_set_user_data(cr, &kTraceKey, nullptr, nullptr);
    const bool done = trace_->finish();
    trace_.reset();
    if (done) {
        ++drawn_;
        prepareSpares();
    }
    return done;
}

} // namespace gfx::detail
