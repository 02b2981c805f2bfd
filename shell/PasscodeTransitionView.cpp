/*
 * Swaps one subview for another under a layer transition and takes no touches while it runs.
 * replaceSubview changes the hierarchy at once and then adds the animation with this view as its
 * delegate. The start and stop callbacks move the state from pending_ to transitioning_ and back
 * to idle, and pass the news on to delegate_.
 */
#include "shell/PasscodeTransitionView.h"

#include <algorithm>

PasscodeTransitionView::PasscodeTransitionView(const ui::Rect& frame) : ui::View(frame) {}

void PasscodeTransitionView::replaceSubview(const std::shared_ptr<ui::View>& oldView,
                                            const std::shared_ptr<ui::View>& newView, ui::TransitionType transition,
                                            ui::TransitionSubtype direction, double duration) {
    // The start is reported a turn later; a second swap asked for meanwhile is refused too.
    if (transitioning_ || pending_) return;
    std::size_t index = 0;
    if (oldView && oldView->superview() == this) {
        const auto& views = subviews();
        auto at = std::find(views.begin(), views.end(), oldView);
        // Read before the removal, so the new view takes the old one's place among its siblings;
        // without an old view it goes in at 0.
        index = static_cast<std::size_t>(at - views.begin());
        oldView->removeFromSuperview();
    }
    if (newView && !newView->superview()) {
        insertSubview(newView, index);
        newView->setFrame(bounds());
    }
    ui::Transition animation;
    animation.type = transition;
    animation.subtype = transition == ui::TransitionType::Fade ? ui::TransitionSubtype::None : direction;
    animation.duration = duration;
    animation.timing = ui::TimingFunction::EaseInEaseOut;
    animation.delegate = ui::Weak<ui::AnimationDelegate>(this);
    pending_ = true;
    addAnimation(animation, kAnimationKey);
}

void PasscodeTransitionView::cancelTransition() { removeAnimation(kAnimationKey); }

void PasscodeTransitionView::animationDidStart(const ui::Transition&) {
    if (!pending_) return; // stopped before its start was reported
    transitioning_ = true;
    wasEnabled_ = isUserInteractionEnabled();
    setUserInteractionEnabled(false);
    if (auto* d = delegate_.get()) d->passcodeTransitionViewDidStart(*this);
}

void PasscodeTransitionView::animationDidStop(const ui::Transition&, bool finished) {
    // Kept before the flags are cleared: a swap stopped before its start was reported never saved
    // wasEnabled_ nor turned touches off, so there is nothing to restore.
    const bool started = transitioning_;
    pending_ = false;
    transitioning_ = false;
    if (started && wasEnabled_) setUserInteractionEnabled(true);
    if (auto* d = delegate_.get()) {
        if (finished) d->passcodeTransitionViewDidFinish(*this);
        else d->passcodeTransitionViewDidCancel(*this);
    }
}
