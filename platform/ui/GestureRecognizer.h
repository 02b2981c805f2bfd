#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"

namespace ui {

class GestureRecognizer;

class GestureRecognizerDelegate : public virtual Object {
public:
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

// Recognises a gesture from the touches on its view (and the view's subviews) and then calls
// its actions. A recogniser that recognises cancels the touches of the view it sits on
// unless cancelsTouchesInView is off.
class GestureRecognizer : public virtual Object, public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addAction(std::move(action)); }
    ~GestureRecognizer() override = default;

    void addAction(Action action) { actions_.push_back(std::move(action)); }
    template <class T>
    void addTarget(T* target, void (T::*method)(GestureRecognizer&)) {
        Weak<T> weak(target);
        addAction([weak, method](GestureRecognizer& g) {
            if (T* t = weak.get()) (t->*method)(g);
        });
    }

    View* view() const { return view_.get(); }
    void setView(View* view) { view_ = view; }
    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    void setDelegate(Weak<GestureRecognizerDelegate> d) { delegate_ = d; }
    Point locationIn(const View* view) const;
    int tag = 0;

    // Called by the touch dispatch of the application.
    virtual void touchesBegan(const std::vector<Touch>& touches) {}
    virtual void touchesMoved(const std::vector<Touch>& touches) {}
    virtual void touchesEnded(const std::vector<Touch>& touches) {}
    virtual void touchesCancelled(const std::vector<Touch>& touches) { setState(State::Cancelled); }
    virtual void reset() { state_ = State::Possible; }
    bool shouldReceive(const Touch& t);

protected:
    // Moves to `state`; recognising states call the actions.
    void setState(State state);
    Point location_;

private:
    Weak<View> view_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    Weak<GestureRecognizerDelegate> delegate_;
    std::vector<Action> actions_;
};

// A tap: the finger lifts within 10 points of where it went down.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    Point start_;
    int taps_ = 0;
};

// A long press: the finger stays down (within allowableMovement) for minimumPressDuration on
// the run loop's clock; the actions run at Began and again at Ended.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    Point start_;
    long pressId_ = 0;
    bool down_ = false;
};

} // namespace ui
