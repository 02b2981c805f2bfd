#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/ProcessActivity.h"

namespace foundation {

using Task = std::function<void()>;

class RunLoop;

// A one-shot or repeating timer on the main loop. The loop holds it until it is invalidated
// (or a one-shot timer has fired); holders keep the shared_ptr to invalidate it.
class Timer {
public:
    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    double fireBootTime() const; // boot-clock time of the next firing

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, std::function<void(Timer&)> action);
    struct State;
    std::shared_ptr<State> state_;
    double interval_;
    bool repeats_;
};

// The main run loop: FIFO tasks posted from any thread, delayed calls and timers on the boot
// clock. Tests drive it with runUntilIdle() and advance(); the host blocks in run().
class RunLoop {
public:
    static RunLoop& main();

    void post(Task task);                     // any thread
    // Any thread: runs `task` in the loop's next turn (the next runUntilIdle), not in the one
    // under way, which runs what it posts. A host that turns the loop between its own events
    // (a window's input and frames) serves those first.
    void postNextTurn(Task task);
    void postAfter(double seconds, Task task); // any thread
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats,
                                         std::function<void(Timer&)> action);

    // Runs every task that is ready now, including tasks they post, and due timers.
    // Returns the number of tasks and timers run. Main thread only, as are advance() and the
    // outside work sources.
    int runUntilIdle();
    // Virtual clock: moves time forward in steps, to each due delayed call or timer in turn,
    // running ready work at each step, until `seconds` have passed.
    void advance(double seconds);
    // Real host: runs until stop(), sleeping until the next task or timer.
    void run();
    void stop();
    // A host whose own loop drives this one (a toolkit's main context) sleeps until the next
    // due time it asked for; `wake` is called, from the posting thread and under the loop's
    // lock, whenever a task is posted or a call is scheduled, so that it looks again. It must
    // not call back into the loop. Empty: none.
    void setWakeUp(std::function<void()> wake);

    // The thread that drives the loop (the first to run it, or the one set by bindToThisThread).
    bool isMainThread() const;
    void bindToThisThread();

    // Work of an outside event system (a toolkit's main context) turned along with the loop's
    // own: `pump` handles what is ready there, waiting at most `maxWait` seconds (real time) for
    // something to arrive, and answers whether it handled anything; `pending` tells whether
    // work is under way there that the loop should wait for; `progress`, where given, counts
    // the steps that work has taken; `processes`, where given, tells what the processes doing
    // that work are doing. runUntilIdle waits for it in real time, so tests and scripts need
    // no sleeps: as long as the work keeps taking steps or its processes keep working (a slow
    // machine is slow, not stuck), and at most externalWaitLimit() seconds without either or
    // externalWaitCeiling() seconds in all a call.
    // `wake`, where given, ends a pump's wait early: called from any thread, under the loop's
    // lock, when a task is posted or a call scheduled while the loop waits in the pumps.
    struct ExternalWorkSource {
        std::function<bool(double maxWait)> pump;
        std::function<bool()> pending;
        std::function<unsigned long()> progress;
        std::function<ProcessActivity()> processes = {};
        std::function<void()> wake = {};
    };
    double externalWaitLimit() const { return externalWaitLimit_; }
    double externalWaitCeiling() const { return externalWaitCeiling_; }
    // Tests: shorter waits.
    void setExternalWaitLimits(double withoutStep, double inAll) {
        externalWaitLimit_ = withoutStep;
        externalWaitCeiling_ = inAll;
    }
    int addExternalWorkSource(ExternalWorkSource source); // answers an id for removal
    void removeExternalWorkSource(int id);

    bool hasPendingWork() const;
    double nextDueBootTime() const; // infinity when nothing is scheduled
    // A host that serves the next turn below its own frames tells it apart from work due now:
    // the next due time leaving out work posted for the next turn, and whether such work waits.
    double nextDueBootTimeThisTurn() const;
    bool hasNextTurnWork() const;
    // Tests: drops every task and timer.
    void reset();

    struct Impl;
private:
    RunLoop();
    double externalWaitLimit_ = 30, externalWaitCeiling_ = 240;
    std::unique_ptr<Impl> impl_;
};

// A wait on outside work that has no end of its own: it goes on while the work takes steps or,
// without a step, while its processes use the processor or wait for one (a page process that
// starts slowly on a busy machine takes no step for a long while), and ends after `limit`
// seconds of neither or `ceiling` seconds in all. The processes are read only once a wait has
// gone half the limit without a step, and then each half limit: the reading is not cheap.
class ExternalWait {
public:
    using Clock = std::chrono::steady_clock;
    ExternalWait(double limit, double ceiling, std::function<ProcessActivity()> processes, unsigned long steps);
    // Whether to go on waiting, given the steps the work has taken by now.
    bool goOn(unsigned long steps);
    // Seconds until the wait ends or looks at the processes again.
    double untilNextLook() const;

private:
    Clock::duration limit_;
    Clock::time_point ceiling_, deadline_, look_;
    std::function<ProcessActivity()> processes_;
    std::optional<ProcessActivity> seen_;
    unsigned long steps_;
};

void dispatchMain(Task task);
// Work in slices on the main loop: each slice in a turn of its own, so that a window answers
// between two; outside work until it has run.
void dispatchMainNextTurn(Task task);
void dispatchAfter(double seconds, Task task);
// Runs on a small pool of worker threads; counted as outside work (OutsideWork) from the call
// until the task has returned, so every caller's work is waited for by a driven run.
void dispatchBackground(Task task);
// Tests: waits until every background task has finished.
void waitForBackgroundIdle();
// Starts every worker of dispatchBackground now (any thread): a thread is started through the
// dynamic loader, which a library being loaded holds meanwhile.
void startBackgroundWorkers();

// Worker threads that take tasks in the order given. A worker starts only when a task waits
// that no started worker is free to take, up to `most`, and then stays for later tasks: each
// thread costs its stack and its own heap, and most runs hand over one task at a time. The
// end runs what is queued, then joins the workers.
class WorkerPool {
public:
    explicit WorkerPool(unsigned most);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Task task); // any thread
    void startAll();        // any thread: every worker, before any task asks for it
    void waitIdle();
    size_t threads() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs `work` on a worker, then `reply` on the main loop with what the work returned (with no
// argument when it returns nothing). Outside work from the call until the reply has run or the
// loop dropped it, so a driven run waits for the reply and for whatever the reply starts. The
// work's captures are released on the worker, the reply's on the main loop. Either may be
// move-only, and so may the result.
template <class Work, class Reply>
void runInBackground(Work work, Reply reply) {
    using Result = std::invoke_result_t<Work&>;
    static_assert(!std::is_reference_v<Result>, "the work hands over a value");
    struct Hop {
        // Declared first, so it ends after the reply and the result are gone.
        std::optional<OutsideWorkScope> counted;
        std::optional<Work> work;
        std::optional<Reply> reply;
        std::optional<std::conditional_t<std::is_void_v<Result>, std::monostate, Result>> result;
    };
    auto hop = std::make_shared<Hop>();
    hop->work.emplace(std::move(work));
    hop->reply.emplace(std::move(reply));
    // dispatchBackground counts the hop until the work has returned; the hop counts itself from
    // before then, so the count never falls between the work and its reply.
    dispatchBackground([hop]() mutable {
        auto held = std::move(hop);
        if constexpr (std::is_void_v<Result>) (*held->work)();
        else held->result.emplace((*held->work)());
        held->work.reset();
        held->counted.emplace();
        dispatchMain([held = std::move(held)] {
            if constexpr (std::is_void_v<Result>) (*held->reply)();
            else (*held->reply)(std::move(*held->result));
        });
    });
}

} // namespace foundation
