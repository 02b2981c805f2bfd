/*
 * Turns the touches handed to a recogniser into state changes, and state changes into calls of its
 * actions. The tap and long-press handlers keep the start and latest points in window coordinates
 * and pass their verdicts to setState(), where the delegate can veto a start. reset() puts the
 * recogniser back to Possible for the next gesture.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace ui {

Point GestureRecognizer::locationIn(const View* view) const { return view ? view->convertFromWindow(location_) : location_; }

bool GestureRecognizer::shouldReceive(const Touch& t) {
    if (!enabled_) return false;
    if (auto d = delegate_.get()) return d->shouldReceiveTouch(*this, t);
    return true;
}

void GestureRecognizer::setState(State state) {
    // The delegate is asked only on leaving Possible, so a long press going from Began to Ended is
    // not asked twice. A refusal leaves the state at Failed and runs no action.
    if ((state == State::Began || state == State::Ended) && state_ == State::Possible) {
        if (auto d = delegate_.get(); d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = State::Failed;
            return;
        }
    }
    state_ = state;
    if (state == State::Began || state == State::Changed || state == State::Ended) {
        // An action may drop the last reference to this recogniser or add another action; the held
        // pointer and the copied list keep the loop valid.
        auto keep = weak_from_this().lock();
        auto actions = actions_;
        for (auto& a : actions) a(*this);
    }
}

void TapGestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    start_ = touches.front().windowLocation;
    location_ = start_;
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    Point p = touches.front().windowLocation;
    // Exactly 10 points still counts: a move of (6, 8) passes, while (7, 8) is about 10.6 and
    // fails.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > 10) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch>& touches) {
    if (state() == State::Failed || touches.empty()) return;
    location_ = touches.front().windowLocation;
    if (++taps_ >= numberOfTapsRequired) setState(State::Ended);
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    start_ = location_ = touches.front().windowLocation;
    down_ = true;
    // Each press gets its own number, so a timer left from an earlier press finds a different one
    // and does nothing.
    long id = ++pressId_;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    foundation::RunLoop::main().postAfter(minimumPressDuration, [weak, id] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self || self->pressId_ != id || !self->down_ || self->state() != State::Possible) return;
        self->setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    location_ = touches.front().windowLocation;
    if (state() == State::Possible && std::hypot(location_.x - start_.x, location_.y - start_.y) > allowableMovement)
        setState(State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch>& touches) {
    down_ = false;
    if (!touches.empty()) location_ = touches.front().windowLocation;
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible) setState(State::Failed);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    down_ = false;
    // Disarms a timer that is still pending.
    ++pressId_;
}

} // namespace ui
