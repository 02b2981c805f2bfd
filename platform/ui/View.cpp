/*
 * Holds the tree of views: geometry, subviews, layout passes, hit testing, touches, layer
 * animations and the first responder. A parent owns its subviews through shared pointers and a
 * child points back weakly, so code that detaches a view or calls out to hooks first takes a
 * strong reference. A view's place is stored as a centre and bounds, and frame() is worked out
 * from them. setNeedsLayout() marks a view and posts one pass on the main run loop, which walks
 * the windows from the top down. The first responder is a single record shared by all windows, and
 * its changes run through the methods near the end, which also show or hide the keyboard.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Set while a pass is waiting. The posted task owns the token, so the mark also lapses if the task
// is dropped without running.
std::weak_ptr<int> gPendingLayout;
Weak<View> gFirstResponder;

void scheduleLayoutPass() {
    // Many requests before the pass runs share the one already posted.
    if (!gPendingLayout.expired()) return;
    auto token = std::make_shared<int>(0);
    gPendingLayout = token;
    foundation::RunLoop::main().post([token] {
        // Cleared before the pass, while the task still holds the token, so that a request made
        // during layout posts a new pass instead of being taken for this one.
        if (gPendingLayout.lock() == token) gPendingLayout.reset();
        View::layoutAllWindows();
    });
}

} // namespace

Point Touch::locationIn(const View& view) const { return view.convertFromWindow(windowLocation); }

// Keeps the result on one line: breaks become \n and quotes are escaped. Backslashes pass through
// unchanged.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

// Builds the turn about an axis from the angle and a unit vector, for points written as rows. A
// quarter turn about z has c = 0 and s = 1, so m[0][1] is 1 and m[1][0] is -1, which takes (1, 0)
// to (0, 1).
Transform3D Transform3D::rotation(double angle, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    // An axis without length gives no direction to turn about, and the division below would fail.
    // The negated test catches NaN as well.
    if (!(len > 0)) return {};
    x /= len, y /= len, z /= len;
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Transform3D r;
    r.m[0][0] = t * x * x + c, r.m[0][1] = t * x * y + s * z, r.m[0][2] = t * x * z - s * y;
    r.m[1][0] = t * x * y - s * z, r.m[1][1] = t * y * y + c, r.m[1][2] = t * y * z + s * x;
    r.m[2][0] = t * x * z + s * y, r.m[2][1] = t * y * z - s * x, r.m[2][2] = t * z * z + c;
    return r;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D r;
    r.m[0][0] = sx, r.m[1][1] = sy, r.m[2][2] = sz;
    return r;
}

Transform3D Transform3D::translation(double tx, double ty, double tz) {
    Transform3D r;
    r.m[3][0] = tx, r.m[3][1] = ty, r.m[3][2] = tz;
    return r;
}

Transform3D Transform3D::fromAffine(const Transform& t) {
    Transform3D r;
    r.m[0][0] = t.a, r.m[0][1] = t.b, r.m[1][0] = t.c, r.m[1][1] = t.d, r.m[3][0] = t.tx, r.m[3][1] = t.ty;
    return r;
}

// Points are rows, so this matrix acts first and t second. Moving by 10 and then scaling by 2 puts
// the shift at 20; the other order leaves it at 10.
Transform3D Transform3D::concat(const Transform3D& t) const {
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * t.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Keeps the x and y parts and the shift, and drops depth and perspective.
Transform Transform3D::affine() const {
    Transform t{m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]};
    // Seen edge on, the layer has no height: keep a sliver, as a flat matrix cannot be drawn.
    constexpr double kSliver = 1e-4;
    if (std::abs(t.a * t.d - t.b * t.c) < kSliver * kSliver) {
        // The smaller of the two diagonal terms gets the sliver, keeping its sign. A quarter turn
        // about x leaves a = 1 and d near 0, so d becomes 0.0001.
        if (std::abs(t.d) <= std::abs(t.a)) t.d = std::copysign(kSliver, t.d == 0 ? 1.0 : t.d);
        else t.a = std::copysign(kSliver, t.a == 0 ? 1.0 : t.a);
        // If the other terms keep it flat all the same, a tiny even scale takes its place; the
        // shift is lost with it.
        if (std::abs(t.a * t.d - t.b * t.c) < kSliver * kSliver) t = Transform::scale(kSliver, kSliver);
    }
    // Rounding leaves 6e-17 where a turn by a right angle should give 0.
    for (double* v : {&t.a, &t.b, &t.c, &t.d})
        if (std::abs(*v) < 1e-12) *v = 0;
    return t;
}

// Both forms are kept in step, whichever setter is used. frame() reads the flat one.
void View::setTransform(const Transform& t) {
    transform_ = t;
    transform3D_ = Transform3D::fromAffine(t);
}

void View::setTransform3D(const Transform3D& t) {
    transform3D_ = t;
    transform_ = t.affine();
}

// Runs a timed record under a key and reports its start and stop. An animation already under the
// key is stopped, and its stop reported, before the new one is recorded.
void View::addAnimation(const Transition& transition, const std::string& key) {
    removeAnimation(key);
    // The callbacks hold the view weakly, so a running animation does not keep it alive.
    Weak<View> weak(this);
    // The id is known only once animate() returns.
    auto idHolder = std::make_shared<long>(0);
    long id = Animation::animate(
        transition.duration, {},
        [weak, key, idHolder](bool finished) {
            if (auto* self = weak.get()) self->layerAnimationEnded(key, *idHolder, finished);
        },
        0, key);
    *idHolder = id;
    animations_[key] = LayerAnimation{transition, id, false};
    // The start is reported from a later turn of the run loop, once the record is in place and the
    // caller has returned.
    foundation::RunLoop::main().post([weak, key, id] {
        if (auto* self = weak.get()) self->layerAnimationStarted(key, id);
    });
}

void View::layerAnimationStarted(const std::string& key, long id) {
    auto it = animations_.find(key);
    // The id tells this animation from a later one under the same key, and the flag keeps the
    // start from being reported twice.
    if (it == animations_.end() || it->second.id != id || it->second.started) return;
    it->second.started = true;
    // Copied, since a callback may remove the record; the view is held too, since a callback may
    // let go of it.
    Transition t = it->second.transition;
    auto keep = weak_from_this().lock();
    if (t.onStart) t.onStart();
    if (auto* d = t.delegate.get()) d->animationDidStart(t);
}

void View::layerAnimationEnded(const std::string& key, long id, bool finished) {
    auto it = animations_.find(key);
    if (it == animations_.end() || it->second.id != id) return;
    // At no duration the end may come before the turn that reports the start.
    if (finished && !it->second.started) layerAnimationStarted(key, id);
    // Reporting the start ran foreign code, which may have removed or replaced the record, so it
    // is looked up again.
    it = animations_.find(key);
    if (it == animations_.end() || it->second.id != id) return;
    Transition t = std::move(it->second.transition);
    // Erased before the callbacks, so that onStop can add a new animation under the same key and
    // have it stay.
    animations_.erase(it);
    auto keep = weak_from_this().lock();
    if (t.onStop) t.onStop(finished);
    if (auto* d = t.delegate.get()) d->animationDidStop(t, finished);
}

void View::removeAnimation(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    long id = it->second.id;
    // Cancelling calls the completion, which reports the stop; a record already dropped (the
    // animations were reset) is reported here.
    if (!Animation::cancel(id)) layerAnimationEnded(key, id, false);
}

void View::removeAllAnimations() {
    // Goes through a copy of the keys, because each removal changes the map.
    for (auto& key : animationKeys()) removeAnimation(key);
}

std::vector<std::string> View::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [key, a] : animations_) keys.push_back(key);
    return keys;
}

// The pointer leads into the stored record and holds only until that animation ends or is removed.
const Transition* View::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : &it->second.transition;
}

View::View() = default;
View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    // A subview held elsewhere outlives its parent and must not point back to it.
    for (auto& s : subviews_) s->superview_.reset();
}

// Under a transform this is the box around the four turned corners. A view of 20 by 10 centred at
// (50, 50) and given a quarter turn has the frame {45, 40, 10, 20}.
Rect View::frame() const {
    Rect r{center_.x - bounds_.width / 2, center_.y - bounds_.height / 2, bounds_.width, bounds_.height};
    if (transform_.isIdentity()) return r;
    Point c = center_;
    Point corners[4] = {{-r.width / 2, -r.height / 2}, {r.width / 2, -r.height / 2}, {-r.width / 2, r.height / 2},
                        {r.width / 2, r.height / 2}};
    // Starting beyond any real coordinate lets the first corner set all four limits.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto p : corners) {
        Point q = transform_.apply(p);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    return {c.x + x0, c.y + y0, x1 - x0, y1 - y0};
}

// Takes the rectangle as the box before any transform and leaves the bounds' origin alone. Moving
// without resizing asks for no layout.
void View::setFrame(const Rect& f) {
    Size old = bounds_.size();
    center_ = {f.x + f.width / 2, f.y + f.height / 2};
    bounds_.width = f.width;
    bounds_.height = f.height;
    if (!(old == bounds_.size())) boundsSizeChanged(old);
}

// The centre stays, so a new size grows or shrinks the view about its middle. A change of origin
// alone shifts the contents without a layout request from here.
void View::setBounds(const Rect& b) {
    Size old = bounds_.size();
    bounds_ = b;
    if (!(old == bounds_.size())) boundsSizeChanged(old);
}

void View::setCenter(Point c) { center_ = c; }

void View::boundsSizeChanged(Size oldSize) {
    // Subviews are fitted from the old size first; layoutSubviews() comes later and has the last
    // word.
    if (autoresizesSubviews_)
        for (auto& s : subviews_) autoresize(*s, oldSize, bounds_.size());
    setNeedsLayout();
}

void View::autoresize(View& child, Size oldSize, Size newSize) {
    unsigned m = child.autoresizing_;
    if (m == Autoresizing::None) return;
    Rect f = child.frame();
    auto distribute = [](double delta, double lead, double size, double trail, bool fl, bool fs, bool ft,
                         double& outLead, double& outSize) {
        // The change is shared among the flexible parts by their present sizes. With margins of 10
        // and 30 both flexible, a parent growing from 100 to 140 has 40 to share over 40, so the
        // left margin goes from 10 to 20 and the width stays.
        double total = (fl ? lead : 0) + (fs ? size : 0) + (ft ? trail : 0);
        int count = int(fl) + int(fs) + int(ft);
        outLead = lead;
        outSize = size;
        if (count == 0) return;
        auto share = [&](bool flex, double value) {
            if (!flex) return 0.0;
            // When the flexible parts add up to nothing there are no proportions to go by, so each
            // gets an equal part.
            return total > 0 ? delta * value / total : delta / count;
        };
        outLead = lead + share(fl, lead);
        outSize = size + share(fs, size);
    };
    double x, w, y, h;
    distribute(newSize.width - oldSize.width, f.x, f.width, oldSize.width - f.maxX(), m & Autoresizing::FlexibleLeftMargin,
               m & Autoresizing::FlexibleWidth, m & Autoresizing::FlexibleRightMargin, x, w);
    distribute(newSize.height - oldSize.height, f.y, f.height, oldSize.height - f.maxY(),
               m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
               m & Autoresizing::FlexibleBottomMargin, y, h);
    child.setFrame({x, y, w, h});
}

void View::notifyMoveToWindow(Window* w, bool did) {
    if (did) didMoveToWindow();
    else willMoveToWindow(w);
    // A copy, as the hooks may add or remove subviews while the list is walked.
    auto subs = subviews_;
    for (auto& s : subs) s->notifyMoveToWindow(w, did);
}

// Erasing may drop the last strong reference, so callers must hold one across this call.
void View::detachFrom(View& parent) {
    auto it = std::find_if(parent.subviews_.begin(), parent.subviews_.end(), [&](auto& s) { return s.get() == this; });
    if (it != parent.subviews_.end()) parent.subviews_.erase(it);
    superview_.reset();
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // A view cannot go into itself or into one of its own descendants, which would close the tree
    // into a loop.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    auto keep = view;
    if (view->superview() == this) {
        // Only its place among the subviews changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        // The index counts places with the view already taken out. No hooks run and no layout is
        // asked for on this path.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
        return;
    }
    // Both windows are read before anything moves, since window() is found by walking up the
    // superviews.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (View* old = view->superview()) {
        old->willRemoveSubview(view.get());
        view->detachFrom(*old);
    }
    // The "will" call comes while the view has no superview, the "did" call once it is in its new
    // place. Both are skipped when the window stays the same.
    if (oldWindow != newWindow) view->notifyMoveToWindow(newWindow, false);
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    if (oldWindow != newWindow) view->notifyMoveToWindow(newWindow, true);
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

// The index lies past the end and is cut back, so a view that is already a subview moves to the
// front.
void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size() + 1); }

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    if (it == subviews_.end()) return addSubview(view);
    size_t index = static_cast<size_t>(it - subviews_.begin());
    if (view && view->superview() == this) {
        auto self = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s == view; });
        // insertSubview() takes the view out before it counts, which shifts what follows it down
        // by one. In [A, B, C], putting A below C turns index 2 into 1 and gives [B, A, C].
        if (self - subviews_.begin() < it - subviews_.begin()) --index;
    }
    insertSubview(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // Without that sibling here, the view simply goes on top.
    if (it == subviews_.end()) return addSubview(view);
    size_t index = static_cast<size_t>(it - subviews_.begin()) + 1;
    if (view && view->superview() == this) {
        auto self = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s == view; });
        if (self - subviews_.begin() < it - subviews_.begin()) --index;
    }
    insertSubview(view, index);
}

void View::removeFromSuperview() {
    MENOLIA_ASSERT_MAIN_THREAD();
    View* parent = superview();
    if (!parent) return;
    // The parent may hold the last reference, and the hooks below still need the view.
    auto keep = weak_from_this().lock();
    Window* oldWindow = window();
    // Focus is given up while the view is still in the tree, where isDescendantOf() can find it.
    if (gFirstResponder.get() && gFirstResponder.get()->isDescendantOf(this)) gFirstResponder.get()->resignFirstResponder();
    parent->willRemoveSubview(this);
    if (oldWindow) notifyMoveToWindow(nullptr, false);
    detachFrom(*parent);
    didMoveToSuperview();
    if (oldWindow) notifyMoveToWindow(nullptr, true);
    parent->setNeedsLayout();
}

// The last subview is the topmost, as hitTest() searches from the end.
void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews_.end()) return;
    auto v = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

// A view counts as its own descendant, which the focus and insertion checks rely on.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview())
        if (v == view) return true;
    return false;
}

// Searches itself first, then each subview in depth, and stops at the first match.
std::shared_ptr<View> View::viewWithTag(long tag) {
    if (tag_ == tag) return weak_from_this().lock();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// Null when the topmost view is not a window, that is, while the tree is not attached to one.
Window* View::window() const {
    const View* v = this;
    while (v->superview()) v = v->superview();
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setViewController(ViewController* controller) { controller_ = controller; }

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    // The focus may sit deep inside the hidden view, so its descendants are checked too.
    if (hidden && gFirstResponder.get() && gFirstResponder.get()->isDescendantOf(this))
        gFirstResponder.get()->resignFirstResponder();
}

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }
void View::setBackgroundColor(const Color& color) { background_ = color; }

void View::setShadow(const Color& color, Size offset, double opacity, double radius) {
    if (opacity <= 0) shadow_.reset();
    else shadow_ = LayerShadow{color, offset, opacity, radius};
}

// The nearest colour set on the way up wins; with none set, the default tint is used.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview())
        if (v->tint_) return *v->tint_;
    return Color::tint();
}

void View::setTintColor(std::optional<Color> color) { tint_ = color; }

void View::setNeedsLayout() {
    needsLayout_ = true;
    scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the layout code runs, so that a request made during it is kept for the
        // next pass.
        needsLayout_ = false;
        ViewController* vc = controller_.get();
        if (vc) vc->viewWillLayoutSubviews();
        layoutSubviews();
        if (vc) vc->viewDidLayoutSubviews();
    }
    // Subviews follow their parent, so sizes it has just given them are laid out in this same
    // pass. They are visited even if this view needed nothing.
    auto subs = subviews_;
    for (auto& s : subs) s->layoutIfNeeded();
}

bool View::layoutPending() { return !gPendingLayout.expired(); }

void View::layoutAllWindows() {
    for (auto& w : Application::shared().windows()) w->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return bounds_.size(); }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size());
    Rect f = frame();
    setFrame({f.x, f.y, s.width, s.height});
}

// Works out how much of the parent's unsafe margins overlaps this view, unless a container has set
// the insets outright.
EdgeInsets View::safeAreaInsets() const {
    if (containerSafeArea_) return *containerSafeArea_;
    const View* parent = superview();
    if (!parent) return {};
    EdgeInsets s = parent->safeAreaInsets();
    Rect pb = parent->bounds();
    // The parent's bounds origin is taken off, so that the place within its visible area counts.
    Rect f = frame().offset(-pb.x, -pb.y);
    EdgeInsets r;
    // With 44 unsafe at the parent's top, a view starting at 20 has 24 left to keep clear; one
    // starting at 50 has none.
    r.top = std::max(0.0, s.top - f.y);
    r.left = std::max(0.0, s.left - f.x);
    r.bottom = std::max(0.0, f.maxY() - (pb.height - s.bottom));
    r.right = std::max(0.0, f.maxX() - (pb.width - s.right));
    // An inset cannot be taller than the view: 44 over a view 30 high becomes 30.
    r.top = std::min(r.top, f.height);
    r.bottom = std::min(r.bottom, f.height);
    return r;
}

void View::setContainerSafeAreaInsets(std::optional<EdgeInsets> insets) {
    if (containerSafeArea_ == insets) return;
    containerSafeArea_ = insets;
    setNeedsLayout();
}

// Uses the box before the transform, because frame() would give the one around the turned corners.
Point View::convertFromSuperview(Point p) const {
    Rect f = frame();
    if (!transform_.isIdentity()) f = {center_.x - bounds_.width / 2, center_.y - bounds_.height / 2, bounds_.width, bounds_.height};
    return {p.x - f.x + bounds_.x, p.y - f.y + bounds_.y};
}

// Adds up the offsets to the top, the window's own place included. The point (5, 5) of a view at
// (10, 20) in a window at (100, 0) becomes (115, 25).
Point View::convertToWindow(Point p) const {
    const View* v = this;
    while (v) {
        Rect f = v->frame();
        if (!v->transform_.isIdentity())
            f = {v->center_.x - v->bounds_.width / 2, v->center_.y - v->bounds_.height / 2, v->bounds_.width, v->bounds_.height};
        const View* parent = v->superview();
        if (!parent) {
            // A window's frame is its place on the screen.
            p = {p.x - v->bounds_.x + f.x, p.y - v->bounds_.y + f.y};
            break;
        }
        p = {p.x - v->bounds_.x + f.x, p.y - v->bounds_.y + f.y};
        v = parent;
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    // The way to the window is a plain shift, so knowing where the bounds' origin lands is enough
    // to undo it.
    Point origin = convertToWindow({bounds_.x, bounds_.y});
    return {p.x - origin.x + bounds_.x, p.y - origin.y + bounds_.y};
}

// No target view means window coordinates, as convertToWindow() gives them.
Point View::convert(Point p, const View* to) const {
    Point w = convertToWindow(p);
    return to ? to->convertFromWindow(w) : w;
}

Rect View::convert(const Rect& r, const View* to) const {
    Point o = convert(r.origin(), to);
    return {o.x, o.y, r.width, r.height};
}

Rect View::frameInWindow() const { return convert(bounds_, nullptr); }

bool View::pointInside(Point p) const { return bounds_.contains(p); }

// Takes a point in this view's own coordinates. A view that is hidden, nearly clear or without
// interaction takes its whole subtree out of the search.
std::shared_ptr<View> View::hitTest(Point p) {
    if (hidden_ || !interaction_ || alpha_ < 0.01) return nullptr;
    // Tested before the subviews, so parts of them that stick out of this view get no touches.
    if (!pointInside(p)) return nullptr;
    auto subs = subviews_;
    // From the last subview to the first, so the topmost one under the point wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->convertFromSuperview(p))) return hit;
    }
    return weak_from_this().lock();
}

View::TouchesHandedOn View::touchesHandedOn() const {
    // A view's controller comes before its superview in the chain.
    if (auto vc = controller_.get()) return {vc, nullptr};
    return {nullptr, superview()};
}

// The handlers are pointers to virtual members, so the next object's override is called. An
// override that does not call the base ends the chain there.
void View::handOnTouches(const std::vector<Touch>& t, TouchHandler view, ControllerTouchHandler controller) {
    const TouchesHandedOn next = touchesHandedOn();
    if (next.controller) (next.controller->*controller)(t);
    else if (next.superview) (next.superview->*view)(t);
}

void View::touchesBegan(const std::vector<Touch>& t) {
    handOnTouches(t, &View::touchesBegan, &ViewController::touchesBegan);
}
void View::touchesMoved(const std::vector<Touch>& t) {
    handOnTouches(t, &View::touchesMoved, &ViewController::touchesMoved);
}
void View::touchesEnded(const std::vector<Touch>& t) {
    handOnTouches(t, &View::touchesEnded, &ViewController::touchesEnded);
}
void View::touchesCancelled(const std::vector<Touch>& t) {
    handOnTouches(t, &View::touchesCancelled, &ViewController::touchesCancelled);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& r) {
    if (!r) return;
    // A recogniser belongs to one view at a time. Adding it again to the same view goes through
    // here too and leaves no duplicate.
    if (View* old = r->view()) old->removeGestureRecognizer(r.get());
    recognizers_.push_back(r);
    r->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& g) { return g.get() == r; });
    if (it == recognizers_.end()) return;
    (*it)->setView(nullptr);
    // Erased after its view is cleared, since this may free the recogniser.
    recognizers_.erase(it);
}

// Asks the new view first and the old one second, so a refusal from either leaves the focus where
// it was.
bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    // Nothing beneath a lock screen takes typed text.
    if (Application::shared().isBehindShield(*this)) return false;
    if (isFirstResponder()) return true;
    if (!shouldBecomeFirstResponder()) return false;
    View* old = gFirstResponder.get();
    // The old view gives up the focus without hiding the keyboard, which stays up when the new
    // view uses it as well.
    if (old && !old->resignFirstResponderKeepingKeyboard()) return false;
    // Recorded before the hook, so that isFirstResponder() already holds inside it.
    gFirstResponder = this;
    didBecomeFirstResponder();
    if (usesKeyboard()) Keyboard::show();
    else Keyboard::hide();
    return true;
}

bool View::resignFirstResponderKeepingKeyboard() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    gFirstResponder.reset();
    didResignFirstResponder();
    return true;
}

bool View::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!resignFirstResponderKeepingKeyboard()) return false;
    // didResignFirstResponder() may have given the focus to another view, whose keyboard must then
    // stay.
    if (!gFirstResponder.get()) Keyboard::hide();
    return true;
}

bool View::isFirstResponder() const { return gFirstResponder.get() == this; }

View* View::firstResponder() { return gFirstResponder.get(); }
// Drops the record without asking the view or calling its hooks.
void View::forgetFirstResponder() { gFirstResponder.reset(); }

bool View::endEditing(bool force) {
    View* fr = gFirstResponder.get();
    // Nothing to end inside this view counts as success.
    if (!fr || !fr->isDescendantOf(this)) return true;
    // Force skips canResignFirstResponder(), so the view cannot refuse, but it still hears that it
    // lost the focus.
    if (force) {
        gFirstResponder.reset();
        fr->didResignFirstResponder();
        Keyboard::hide();
        return true;
    }
    return fr->resignFirstResponder();
}

std::vector<std::string> View::searchableTexts() const {
    std::vector<std::string> out;
    if (auto t = text(); !t.empty()) out.push_back(t);
    if (!accessibilityLabel_.empty()) out.push_back(accessibilityLabel_);
    return out;
}

std::string View::describe() const {
    if (!accessibilityLabel_.empty()) return className() + " " + quote(accessibilityLabel_);
    return {};
}

// typeid on the object gives its real class, so subclasses are named without overriding this.
std::string View::className() const { return ShortClassName(typeid(*this)); }

bool View::isVisibleOnScreen() const {
    const View* v = this;
    for (; v; v = v->superview()) {
        // Each level's alpha is judged by itself, not multiplied: two nested views at 0.05 still
        // count as visible.
        if (v->hidden_ || v->alpha_ < 0.01) return false;
        // The walk has to end at a window; a tree not attached to one is not on screen.
        if (!v->superview()) return dynamic_cast<const Window*>(v) != nullptr;
    }
    return false;
}

} // namespace ui
