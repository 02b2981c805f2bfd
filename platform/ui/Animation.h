#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Object.h"

namespace ui {

struct Transition;

// Told when a layer animation (a transition) starts and stops. Both are optional.
class AnimationDelegate : public virtual Object {
public:
    virtual void animationDidStart(const Transition&) {}
    // `finished` is false when the animation was removed (or replaced) before its end.
    virtual void animationDidStop(const Transition&, bool finished) {}
};

// How a transition brings in the new content of a layer: the old content fades out, or is
// pushed out by the new one (which comes from the side the subtype names), or the new content
// moves in over it, or the old one moves away and reveals it.
enum class TransitionType { Fade, Push, MoveIn, Reveal };
enum class TransitionSubtype { None, FromRight, FromLeft, FromTop, FromBottom };
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

// A transition animation added to a view's layer (View::addAnimation). The layer shows the new
// content at once (a snapshot shows the end); the transition is a record on the virtual clock:
// its start is reported at the next turn of the main loop, its stop when the clock has passed
// its duration, or at once with finished = false when it is removed early.
struct Transition {
    TransitionType type = TransitionType::Fade;
    TransitionSubtype subtype = TransitionSubtype::None; // a fade has none
    double duration = 0.25;
    TimingFunction timing = TimingFunction::Default;
    Weak<AnimationDelegate> delegate; // not retained
    std::function<void()> onStart;
    std::function<void(bool finished)> onStop;
};

// One animation or transition: started at a boot-clock time, ends after delay + duration.
struct AnimationRecord {
    long id = 0;
    std::string name;
    double start = 0;
    double delay = 0;
    double duration = 0;
    double end() const { return start + delay + duration; }
};

// Animations run on the main run loop's virtual clock. The model takes the new values at once
// (what a test reads is the end state); the animation itself is a record that starts now and
// completes when the clock passes its end, and only then is its completion called. Tests step
// through with RunLoop::main().advance(seconds).
class Animation {
public:
    static constexpr double kDefaultDuration = 0.2; // a block without a duration set

    // Runs `changes` now and calls `completion(true)` once the clock has passed
    // delay + duration. Returns the animation's id.
    static long animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool finished)> completion = {}, double delay = 0,
                        const std::string& name = {});

    // Named blocks: begin(name); set values; commit(). Without setDuration the block takes 0.2 s.
    static void begin(const std::string& name = {});
    static void setDuration(double seconds);
    static void setDelay(double seconds);
    static void setCompletion(std::function<void(bool finished)> completion);
    static void commit();

    // While disabled, animations complete on the next turn of the loop.
    static void setEnabled(bool enabled);
    static bool enabled();
    static void performWithoutAnimation(const std::function<void()>& changes);

    // Ends a running animation at once; its completion gets false. False when none runs by that id.
    static bool cancel(long id);

    static std::vector<AnimationRecord> running();
    static bool isRunning(const std::string& name);
    // Boot-clock time at which the next running animation ends; infinity when none runs.
    static double nextEnd();

    enum class Event { Started, Finished, Cancelled };
    struct LogEntry {
        Event event;
        AnimationRecord record;
    };
    // Every start and finish since the last reset, in order.
    static const std::vector<LogEntry>& log();
    static void reset();
};

} // namespace ui
