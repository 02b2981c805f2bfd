#pragma once
#include <memory>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

class PasscodeTransitionView;

// Told when the transition view starts and ends a swap. Every operation is optional.
class PasscodeTransitionViewDelegate : public virtual ui::Object {
public:
    virtual void passcodeTransitionViewDidStart(PasscodeTransitionView&) {}
    virtual void passcodeTransitionViewDidFinish(PasscodeTransitionView&) {}
    virtual void passcodeTransitionViewDidCancel(PasscodeTransitionView&) {}
};

// The area that holds the entry view: swaps one entry view for the next with a layer transition
// and takes no touches while it runs.
class PasscodeTransitionView : public ui::View, public ui::AnimationDelegate {
public:
    static constexpr const char* kAnimationKey = "transitionViewAnimation";

    explicit PasscodeTransitionView(const ui::Rect& frame);

    void setDelegate(ui::Weak<PasscodeTransitionViewDelegate> delegate) { delegate_ = delegate; }
    PasscodeTransitionViewDelegate* delegate() const { return delegate_.get(); }
    bool isTransitioning() const { return transitioning_; }

    // Puts `newView` where `oldView` was (either may be null) and animates the change. Does
    // nothing while another swap runs. A fade has no direction.
    void replaceSubview(const std::shared_ptr<ui::View>& oldView, const std::shared_ptr<ui::View>& newView,
                        ui::TransitionType transition, ui::TransitionSubtype direction, double duration);
    // Stops the running swap; the delegate hears that it was cancelled.
    void cancelTransition();

    void animationDidStart(const ui::Transition&) override;
    void animationDidStop(const ui::Transition&, bool finished) override;

private:
    ui::Weak<PasscodeTransitionViewDelegate> delegate_;
    bool transitioning_ = false;
    bool pending_ = false; // added, its start not yet reported
    bool wasEnabled_ = true;
};
