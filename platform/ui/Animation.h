#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui {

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

    static std::vector<AnimationRecord> running();
    static bool isRunning(const std::string& name);
    // Boot-clock time at which the next running animation ends; infinity when none runs.
    static double nextEnd();

    enum class Event { Started, Finished };
    struct LogEntry {
        Event event;
        AnimationRecord record;
    };
    // Every start and finish since the last reset, in order.
    static const std::vector<LogEntry>& log();
    static void reset();
};

} // namespace ui
