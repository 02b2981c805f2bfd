/*
 * Scrolls by moving the origin of the view's bounds, while the subviews keep their frames. Each
 * change of offset made here goes through applyOffset, which asks for a new layout and tells the
 * delegate. The limits follow from content size, bounds and the adjusted inset, which takes in the
 * safe area and the keyboard. When inset or size changes, layoutSubviews brings the offset back
 * within them; setContentOffset itself does not clamp.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

namespace ui {

ScrollView::ScrollView() {
    setClipsToBounds(true);
    watchKeyboard();
}
ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    watchKeyboard();
}
ScrollView::~ScrollView() = default;

void ScrollView::watchKeyboard() {
    // The keyboard changes the limits of every scroll view it covers: laid out again, after the
    // keyboard has taken its new place.
    Weak<ScrollView> weak(this);
    // Held weakly, so that the observer does not keep the view alive.
    auto relayout = [weak](const foundation::Notification&) {
        if (auto* self = weak.get()) self->setNeedsLayout();
    };
    auto& center = foundation::NotificationCenter::defaultCenter();
    keyboardShown_ = std::make_unique<foundation::ObserverToken>(center.addObserver(KeyboardWillShowNotification, relayout));
    keyboardHidden_ = std::make_unique<foundation::ObserverToken>(center.addObserver(KeyboardWillHideNotification, relayout));
}

double ScrollView::keyboardOverlap() const {
    // Without a window or a superview the frame has no place to compare with the keyboard's.
    if (!Keyboard::isVisible() || !window() || !superview()) return 0;
    const Rect mine = superview()->convert(frame(), nullptr);
    const Rect keyboard = Keyboard::frame();
    if (mine.maxX() <= keyboard.x || mine.x >= keyboard.maxX()) return 0;
    // A view that the views around it cut off above the keyboard is not covered: scrolling
    // them, not it, brings its lower part into sight (a box grown taller than its table).
    double shownBottom = mine.maxY();
    for (const View* v = superview(); v; v = v->superview())
        if (v->clipsToBounds()) shownBottom = std::min(shownBottom, v->convert(v->bounds(), nullptr).maxY());
    if (shownBottom <= keyboard.y) return 0;
    // The overlap is measured on the whole frame: a bottom at 667 over a keyboard starting at 451
    // gives 216, but never more than the view's own height.
    return std::clamp(mine.maxY() - keyboard.y, 0.0, mine.height);
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::applyOffset(Point offset) {
    Rect b = bounds();
    // Ends the circle of layout and offset: layoutSubviews calls this method, which asks for
    // layout again only when something moved.
    if (b.x == offset.x && b.y == offset.y) return;
    b.x = offset.x;
    b.y = offset.y;
    setBounds(b);
    setNeedsLayout();
    contentOffsetChanged();
    if (auto d = scrollDelegate_.get()) d->scrollViewDidScroll(*this);
}

// The move is immediate either way; with `animated` the delegate hears of the end within this
// call, even if the offset stayed the same.
void ScrollView::setContentOffset(Point offset, bool animated) {
    applyOffset(offset);
    if (animated)
        if (auto d = scrollDelegate_.get()) d->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    contentInset_ = insets;
    setNeedsLayout();
}

void ScrollView::setContentInsetAdjustmentBehavior(ContentInsetAdjustment b) {
    adjustment_ = b;
    setNeedsLayout();
}

EdgeInsets ScrollView::adjustedContentInset() const {
    EdgeInsets e = contentInset_;
    const double keyboard = keyboardOverlap();
    if (adjustment_ != ContentInsetAdjustment::Never) {
        EdgeInsets s = safeAreaInsets();
        // For ScrollableAxes the bars count only when the content is taller than the view or the
        // view bounces vertically.
        bool vertical = adjustment_ != ContentInsetAdjustment::ScrollableAxes || contentSize_.height > bounds().height || bounceV_;
        if (adjustment_ == ContentInsetAdjustment::Always || vertical) {
            e.top += s.top;
            // The keyboard covers the bottom bars' part too.
            e.bottom += keyboard > 0 ? 0 : s.bottom;
        }
    }
    // Outside the test above: the keyboard counts even when the adjustment is Never.
    e.bottom += keyboard;
    return e;
}

void ScrollView::setZoomScale(double scale, bool) {
    auto* delegate = scrollDelegate_.get();
    View* zoomed = delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
    if (!zoomed || !std::isfinite(scale)) return;
    // std::clamp needs its lower limit first, so the two are put in order whichever way they were
    // set.
    scale = std::clamp(scale, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
    zoomScale_ = scale;
    zoomed->setTransform(Transform::scale(scale, scale));
    // The transform leaves the bounds unscaled: 300 x 200 at scale 2 gives 600 x 400, and the
    // centre at (300, 200) puts the top left corner at the origin.
    const Size base = zoomed->bounds().size();
    const Size scaled{base.width * scale, base.height * scale};
    zoomed->setCenter({scaled.width / 2, scaled.height / 2});
    setContentSize(scaled);
    delegate->scrollViewDidZoom(*this);
}

void ScrollView::userZoom(double scale) {
    const double before = zoomScale_;
    const Rect b = bounds();
    const Point middle{b.x + b.width / 2, b.y + b.height / 2};
    setZoomScale(scale);
    // The scale may have been refused or clamped to the old one; the offset then stays.
    if (zoomScale_ == before || before <= 0) return;
    const double k = zoomScale_ / before;
    // Keeps the same content in the middle: width 320, offset 0, scale 1 to 2 moves the middle
    // from 160 to 320 and the offset to 160.
    Point o{middle.x * k - b.width / 2, middle.y * k - b.height / 2};
    const Point mn = minContentOffset(), mx = maxContentOffset();
    o.x = std::clamp(o.x, mn.x, mx.x);
    o.y = std::clamp(o.y, mn.y, mx.y);
    applyOffset(o);
}

Point ScrollView::minContentOffset() const {
    EdgeInsets e = adjustedContentInset();
    return {-e.left, -e.top};
}

Point ScrollView::maxContentOffset() const {
    EdgeInsets e = adjustedContentInset();
    Point mn = minContentOffset();
    // Content smaller than the view would give a maximum below the minimum; raised to the minimum,
    // it keeps the clamps elsewhere valid.
    return {std::max(mn.x, contentSize_.width + e.right - bounds().width),
            std::max(mn.y, contentSize_.height + e.bottom - bounds().height)};
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    EdgeInsets e = adjustedContentInset();
    double visibleTop = o.y + e.top, visibleBottom = o.y + bounds().height - e.bottom;
    // Moves no further than needed: in a view 600 high at offset 0 without insets, a rectangle
    // from 700 to 750 gives offset 150.
    if (r.y < visibleTop) o.y = r.y - e.top;
    else if (r.maxY() > visibleBottom) o.y = r.maxY() - bounds().height + e.bottom;
    double visibleLeft = o.x + e.left, visibleRight = o.x + bounds().width - e.right;
    if (r.x < visibleLeft) o.x = r.x - e.left;
    else if (r.maxX() > visibleRight) o.x = r.maxX() - bounds().width + e.right;
    Point mn = minContentOffset(), mx = maxContentOffset();
    o.x = std::clamp(o.x, mn.x, mx.x);
    o.y = std::clamp(o.y, mn.y, mx.y);
    setContentOffset(o, animated);
}

void ScrollView::bringIntoSight(const Rect& at, const EdgeInsets& margins) {
    const Rect b = bounds();
    const EdgeInsets e = adjustedContentInset();
    const double top = b.y + e.top, room = b.height - e.top - e.bottom;
    if (at.y >= top - 0.5 && at.maxY() <= top + room + 0.5) return;
    // What the rectangle leaves free; the margins may take no more than this, or they would push
    // it out again.
    const double spare = std::max(0.0, room - at.height);
    // With top 0, room 400, a rectangle from 500 to 540 and a bottom margin of 20, the shown part
    // starts at 160.
    double shownTop = at.y > top ? at.maxY() + std::min(margins.bottom, spare) - room : at.y - std::min(margins.top, spare);
    // A rectangle taller than the room shows its top.
    if (room < at.height) shownTop = at.y;
    const double y = std::clamp(shownTop - e.top, minContentOffset().y, maxContentOffset().y);
    setContentOffset({b.x, y});
}

void ScrollView::userScroll(double dx, double dy) {
    if (!scrollEnabled_) return;
    if (auto d = scrollDelegate_.get()) d->scrollViewWillBeginDragging(*this);
    const Point start = contentOffset();
    Point o = start;
    Point mn = minContentOffset(), mx = maxContentOffset();
    o.x = std::clamp(o.x - dx, mn.x, mx.x);
    o.y = std::clamp(o.y - dy, mn.y, mx.y);
    if (paging_ && bounds().width > 0 && bounds().height > 0) {
        // A released page settles on the nearest page; a drag of half a page or less springs
        // back to where it started.
        auto settle = [](double from, double to, double page) {
            // With pages of 320 and a start at 0, a drag to 150 is 0.47 of a page and returns to
            // 0; one to 170 is 0.53 and goes on to 320.
            const double startPage = std::round(from / page);
            const double moved = to / page - startPage;
            if (std::abs(moved) <= 0.5) return startPage * page;
            return std::round(to / page) * page;
        };
        // Clamped again, since a whole page may lie beyond the end of the content.
        o.x = std::clamp(settle(start.x, o.x, bounds().width), mn.x, mx.x);
        o.y = std::clamp(settle(start.y, o.y, bounds().height), mn.y, mx.y);
    }
    applyOffset(o);
    if (auto d = scrollDelegate_.get()) {
        d->scrollViewDidEndDragging(*this, true);
        d->scrollViewDidEndDecelerating(*this);
    }
}

void ScrollView::layoutSubviews() {
    EdgeInsets now = adjustedContentInset();
    const Size size = bounds().size();
    // Worked out before the remembered values are overwritten below. The first layout does not
    // count as a change.
    const bool limitsChanged = adjustedOnce_ && (!(now == lastAdjusted_) || !(size == lastSize_));
    if (!(now == lastAdjusted_) || !adjustedOnce_) {
        // A view resting at the top stays at the (new) top.
        if (contentOffset().y == -lastAdjusted_.top) applyOffset({contentOffset().x, -now.top});
        lastAdjusted_ = now;
        adjustedOnce_ = true;
    }
    lastSize_ = size;
    if (limitsChanged) {
        // A larger view or a keyboard gone: no content scrolled past its end stays in sight.
        const Point mn = minContentOffset(), mx = maxContentOffset(), o = contentOffset();
        const Point within{std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
        if (within.x != o.x || within.y != o.y) applyOffset(within);
    }
}

std::vector<std::shared_ptr<View>> ScrollView::visibleSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    Rect visible = bounds();
    // The bounds start at the offset, so this compares with what is scrolled into view. An empty
    // frame is let in by its own test.
    for (auto& v : subviews())
        if (v->frame().intersects(visible) || v->frame().isEmpty()) out.push_back(v);
    return out;
}

} // namespace ui
