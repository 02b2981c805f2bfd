#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/TimeChange.h"

namespace foundation {

struct Timer::State {
    std::atomic<bool> valid{true};
    std::atomic<double> fireBoot{0};
    std::function<void(Timer&)> action;
};

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> action)
    : state_(std::make_shared<State>()), interval_(interval), repeats_(repeats) {
    state_->action = std::move(action);
}

void Timer::invalidate() { state_->valid = false; }
bool Timer::isValid() const { return state_->valid; }
double Timer::fireBootTime() const { return state_->fireBoot; }

namespace {

// A delayed call or a timer firing, ordered by due time, then by the order of scheduling.
struct Scheduled {
    Task task;
    std::shared_ptr<Timer> timer;
};

using Key = std::pair<double, unsigned long long>;

// The thread that drives the main loop. Kept apart from the loop and never destroyed, so that
// a check made as the process's statics end still answers; read without the loop's lock, as
// the check must not order the threads it looks at.
std::atomic<std::thread::id>& mainOwner() {
    static std::atomic<std::thread::id> owner;
    return owner;
}

} // namespace

struct RunLoop::Impl {
    mutable Mutex mutex;
    std::condition_variable wake;
    std::deque<Task> ready GUARDED_BY(mutex);
    // Posted for the next turn: ready once the turn under way has ended.
    std::deque<Task> later GUARDED_BY(mutex);
    std::map<Key, Scheduled> scheduled GUARDED_BY(mutex);
    unsigned long long sequence GUARDED_BY(mutex) = 0;
    bool stopping GUARDED_BY(mutex) = false;
    std::function<void()> wakeUp GUARDED_BY(mutex);
    // Main thread only.
    std::map<int, RunLoop::ExternalWorkSource> external;
    int nextExternal = 1;

    // Runs what the outside sources have ready (waiting up to `maxWait`); true when any did work.
    // A wait ends early when work of this loop falls due or is posted meanwhile.
    bool pumpExternal(double maxWait) {
        if (maxWait > 0) {
            MutexLock lock(mutex);
            if (!ready.empty()) maxWait = 0;
            // A virtual clock moves only when told: its due times are no real waits.
            else if (!scheduled.empty() && !Clock::isVirtual())
                maxWait = std::clamp(scheduled.begin()->first.first - Clock::bootTime(), 0.0, maxWait);
            waitingOutside = maxWait > 0;
        }
        bool did = false;
        auto sources = external; // a pump may add or remove sources
        for (auto& [id, source] : sources)
            if (source.pump && source.pump(maxWait)) did = true;
        if (maxWait > 0) {
            MutexLock lock(mutex);
            waitingOutside = false;
        }
        return did;
    }
    // The sources' wakes, for posts from any thread while the loop waits in the pumps.
    std::vector<std::function<void()>> externalWakes GUARDED_BY(mutex);
    bool waitingOutside GUARDED_BY(mutex) = false;
    void refreshWakes() {
        std::vector<std::function<void()>> wakes;
        for (auto& [id, source] : external)
            if (source.wake) wakes.push_back(source.wake);
        MutexLock lock(mutex);
        externalWakes = std::move(wakes);
    }
    bool externalPending() {
        auto sources = external;
        for (auto& [id, source] : sources)
            if (source.pending && source.pending()) return true;
        return false;
    }
    unsigned long externalProgress() {
        unsigned long sum = 0;
        auto sources = external;
        for (auto& [id, source] : sources)
            if (source.progress) sum += source.progress();
        return sum;
    }
    // What the sources' processes are doing together; empty when no source knows its processes.
    std::function<ProcessActivity()> externalProcesses() {
        std::vector<std::function<ProcessActivity()>> readings;
        for (auto& [id, source] : external)
            if (source.processes) readings.push_back(source.processes);
        if (readings.empty()) return {};
        return [readings] {
            ProcessActivity sum;
            for (auto& read : readings) {
                const auto each = read();
                sum.ticks += each.ticks;
                sum.working = sum.working || each.working;
            }
            return sum;
        };
    }
    bool hasReady() {
        MutexLock lock(mutex);
        return !ready.empty();
    }

    // A new turn: what was posted for it is ready, behind what was ready already.
    void beginTurn() {
        MutexLock lock(mutex);
        for (auto& task : later) ready.push_back(std::move(task));
        later.clear();
    }

    bool readyOrLater() const REQUIRES(mutex) { return !ready.empty() || !later.empty(); }

    void schedule(double due, Scheduled item) {
        MutexLock lock(mutex);
        scheduled.emplace(Key{due, sequence++}, std::move(item));
        notify();
    }

    void notify() REQUIRES(mutex) {
        wake.notify_all();
        if (wakeUp) wakeUp();
        if (waitingOutside)
            for (auto& w : externalWakes) w();
    }

    // Moves what is due by `now` into the ready queue, in due order.
    void collectDue(double now) {
        MutexLock lock(mutex);
        while (!scheduled.empty() && scheduled.begin()->first.first <= now) {
            auto node = scheduled.extract(scheduled.begin());
            Scheduled item = std::move(node.mapped());
            if (item.timer) {
                auto timer = item.timer;
                ready.push_back([this, timer] { fire(timer); });
            } else {
                ready.push_back(std::move(item.task));
            }
        }
    }

    void fire(const std::shared_ptr<Timer>& timer) {
        if (!timer->isValid()) return;
        timer->state_->action(*timer);
        if (!timer->isValid()) return;
        if (!timer->repeats()) {
            timer->invalidate();
            return;
        }
        double next = timer->state_->fireBoot + timer->interval();
        timer->state_->fireBoot = next;
        schedule(next, Scheduled{nullptr, timer});
    }

    bool popReady(Task& task) {
        MutexLock lock(mutex);
        if (ready.empty()) return false;
        task = std::move(ready.front());
        ready.pop_front();
        return true;
    }

    double nextDue(bool countLater) const {
        MutexLock lock(mutex);
        if (!ready.empty() || (countLater && !later.empty())) return -std::numeric_limits<double>::infinity();
        // A real host's loop turns by the clocks' next look, when nothing is due sooner.
        if (scheduled.empty()) return TimeChanges::nextLook();
        return std::min(scheduled.begin()->first.first, TimeChanges::nextLook());
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) { mainOwner() = std::this_thread::get_id(); }

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::post(Task task) {
    MutexLock lock(impl_->mutex);
    impl_->ready.push_back(std::move(task));
    impl_->notify();
}

void RunLoop::postNextTurn(Task task) {
    MutexLock lock(impl_->mutex);
    impl_->later.push_back(std::move(task));
    impl_->notify();
}

void RunLoop::postAfter(double seconds, Task task) {
    impl_->schedule(Clock::bootTime() + std::max(0.0, seconds), Scheduled{std::move(task), nullptr});
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats,
                                              std::function<void(Timer&)> action) {
    // A repeating timer with no interval would spin the loop; the platform uses 0.1 ms then.
    if (repeats && interval <= 0) interval = 0.0001;
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(action)));
    double due = Clock::bootTime() + std::max(0.0, interval);
    timer->state_->fireBoot = due;
    impl_->schedule(due, Scheduled{nullptr, timer});
    return timer;
}

int RunLoop::runUntilIdle() {
    MENOLIA_ASSERT_MAIN_THREAD();
    int ran = 0;
    std::optional<ExternalWait> wait;
    // A day turned or a clock set since the last turn is heard of in this one.
    TimeChanges::look();
    impl_->beginTurn();
    for (;;) {
        impl_->collectDue(Clock::bootTime());
        Task task;
        if (impl_->popReady(task)) {
            if (task) task();
            ++ran;
            continue;
        }
        if (impl_->external.empty()) break;
        // What the outside sources hand over arrives as tasks of this loop.
        impl_->pumpExternal(0);
        impl_->collectDue(Clock::bootTime());
        if (impl_->hasReady()) continue;
        if (!impl_->externalPending()) break;
        if (!wait)
            wait.emplace(externalWaitLimit_, externalWaitCeiling_, impl_->externalProcesses(), impl_->externalProgress());
        else if (!wait->goOn(impl_->externalProgress()))
            break;
        impl_->pumpExternal(std::min(0.02, wait->untilNextLook()));
    }
    return ran;
}

ExternalWait::ExternalWait(double limit, double ceiling, std::function<ProcessActivity()> processes,
                           unsigned long steps)
    : limit_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit))),
      processes_(std::move(processes)), steps_(steps) {
    const auto now = Clock::now();
    ceiling_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ceiling));
    deadline_ = std::min(ceiling_, now + limit_);
    look_ = std::min(deadline_, now + limit_ / 2);
}

bool ExternalWait::goOn(unsigned long steps) {
    const auto now = Clock::now();
    // Each step the work takes gives it another full wait.
    if (steps != steps_) {
        steps_ = steps;
        deadline_ = std::min(ceiling_, now + limit_);
        look_ = std::min(deadline_, now + limit_ / 2);
        seen_.reset();
    }
    if (processes_ && now >= look_ && now < ceiling_) {
        // So does processor time its processes used since the last look, or a process that
        // is running or waits for a processor now.
        const auto reading = processes_();
        if (reading.working || (seen_ && reading.ticks != seen_->ticks)) deadline_ = std::min(ceiling_, now + limit_);
        seen_ = reading;
        // The last look falls on the deadline, not after it.
        look_ = std::min(deadline_, now + limit_ / 2);
    }
    return now < deadline_;
}

double ExternalWait::untilNextLook() const {
    auto next = deadline_;
    if (processes_) next = std::min(next, look_);
    return std::max(0.0, std::chrono::duration<double>(next - Clock::now()).count());
}

int RunLoop::addExternalWorkSource(ExternalWorkSource source) {
    MENOLIA_ASSERT_MAIN_THREAD();
    int id = impl_->nextExternal++;
    impl_->external.emplace(id, std::move(source));
    impl_->refreshWakes();
    return id;
}

void RunLoop::removeExternalWorkSource(int id) {
    MENOLIA_ASSERT_MAIN_THREAD();
    impl_->external.erase(id);
    impl_->refreshWakes();
}

void RunLoop::advance(double seconds) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!Clock::isVirtual()) {
        double until = Clock::bootTime() + seconds;
        while (Clock::bootTime() < until) {
            runUntilIdle();
            MutexLock lock(impl_->mutex);
            double wait = std::min(until, impl_->scheduled.empty() ? until
                                                                   : impl_->scheduled.begin()->first.first) -
                          Clock::bootTime();
            if (!impl_->readyOrLater() && wait > 0) {
                if (!impl_->external.empty()) {
                    lock.unlock();
                    impl_->pumpExternal(std::min(wait, 0.02));
                } else {
                    lock.waitFor(impl_->wake, std::chrono::duration<double>(wait));
                }
            }
        }
        runUntilIdle();
        return;
    }
    double target = Clock::bootTime() + seconds;
    for (;;) {
        runUntilIdle();
        double next = impl_->nextDue(true);
        if (next > target) break;
        double now = Clock::bootTime();
        if (next > now) Clock::advance(next - now);
    }
    double now = Clock::bootTime();
    if (target > now) Clock::advance(target - now);
    runUntilIdle();
}

void RunLoop::run() {
    {
        MutexLock lock(impl_->mutex);
        impl_->stopping = false;
        mainOwner() = std::this_thread::get_id();
    }
    for (;;) {
        runUntilIdle();
        MutexLock lock(impl_->mutex);
        if (impl_->stopping) break;
        if (impl_->readyOrLater()) continue;
        if (!impl_->external.empty()) {
            // Outside sources are turned in short slices so that neither side starves.
            const bool anyScheduled = !impl_->scheduled.empty(); // read under the lock: posts change it
            double due = anyScheduled ? impl_->scheduled.begin()->first.first - Clock::bootTime() : 0.02;
            lock.unlock();
            if (Clock::isVirtual() && due > 0 && anyScheduled && !impl_->externalPending()) {
                Clock::advance(due);
                continue;
            }
            impl_->pumpExternal(std::clamp(due, 0.0, 0.02));
            continue;
        }
        if (impl_->scheduled.empty() && !std::isfinite(TimeChanges::nextLook())) {
            lock.wait(impl_->wake, [&]() REQUIRES(impl_->mutex) {
                return impl_->stopping || impl_->readyOrLater() || !impl_->scheduled.empty();
            });
            continue;
        }
        double due = impl_->scheduled.empty() ? TimeChanges::nextLook()
                                              : std::min(impl_->scheduled.begin()->first.first, TimeChanges::nextLook());
        lock.unlock();
        double now = Clock::bootTime();
        if (due <= now) continue;
        if (Clock::isVirtual()) {
            Clock::advance(due - now);
        } else {
            lock.lock();
            lock.waitFor(impl_->wake, std::chrono::duration<double>(due - now));
        }
    }
}

void RunLoop::stop() {
    MutexLock lock(impl_->mutex);
    impl_->stopping = true;
    impl_->notify();
}

void RunLoop::setWakeUp(std::function<void()> wake) {
    MutexLock lock(impl_->mutex);
    impl_->wakeUp = std::move(wake);
}

bool RunLoop::isMainThread() const { return onMainThread(); }

bool onMainThread() {
    std::thread::id owner = mainOwner().load(std::memory_order_relaxed);
    // Before the loop exists, the first thread to ask makes it and so drives it.
    if (owner == std::thread::id()) {
        RunLoop::main();
        owner = mainOwner().load(std::memory_order_relaxed);
    }
    return owner == std::this_thread::get_id();
}

void RunLoop::bindToThisThread() {
    MutexLock lock(impl_->mutex);
    mainOwner() = std::this_thread::get_id();
}

bool RunLoop::hasPendingWork() const {
    MutexLock lock(impl_->mutex);
    return impl_->readyOrLater() || !impl_->scheduled.empty();
}

namespace {
// Work ready now is due at the present.
double dueOrNow(double next) { return next == -std::numeric_limits<double>::infinity() ? Clock::bootTime() : next; }
} // namespace

double RunLoop::nextDueBootTime() const { return dueOrNow(impl_->nextDue(true)); }

double RunLoop::nextDueBootTimeThisTurn() const { return dueOrNow(impl_->nextDue(false)); }

bool RunLoop::hasNextTurnWork() const {
    MutexLock lock(impl_->mutex);
    return !impl_->later.empty();
}

void RunLoop::reset() {
    MutexLock lock(impl_->mutex);
    for (auto& [key, item] : impl_->scheduled)
        if (item.timer) item.timer->invalidate();
    impl_->scheduled.clear();
    impl_->ready.clear();
    impl_->later.clear();
    impl_->stopping = false;
    mainOwner() = std::this_thread::get_id();
}

#if !defined(NDEBUG) || defined(MENOLIA_MAIN_THREAD_CHECKS)
const bool kMainThreadChecks = true;
#else
const bool kMainThreadChecks = false;
#endif

std::string functionNameOf(const char* signature) {
    std::string text(signature);
    // "[with T = ...]" (GCC) or "[T = ...]" (clang) after the signature.
    if (!text.empty() && text.back() == ']') {
        if (size_t open = text.rfind(" ["); open != std::string::npos) text.erase(open);
    }
    for (std::string_view anonymous : {"(anonymous namespace)::", "{anonymous}::"})
        for (size_t at; (at = text.find(anonymous)) != std::string::npos;) text.erase(at, anonymous.size());
    // Template arguments, nested (a GCC lambda's "<lambda()>" among them); the brackets of
    // "operator<", "operator<<", "operator->" and the like are no template's.
    std::string plain;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (depth == 0 && text.compare(i, 8, "operator") == 0) {
            size_t end = i + 8;
            while (end < text.size() && std::strchr("<>=-", text[end])) ++end;
            plain.append(text, i, end - i);
            i = end - 1;
        } else if (text[i] == '<') {
            ++depth;
        } else if (text[i] == '>' && depth > 0) {
            --depth;
        } else if (depth == 0) {
            plain += text[i];
        }
    }
    // The parameters start at the first "(" but that of "operator()"; a lambda's signature
    // goes on after the parameters of the function it is written in.
    size_t open = plain.find('(');
    if (open != std::string::npos && open >= 8 && plain.compare(open - 8, 8, "operator") == 0)
        open = plain.find('(', open + 2);
    if (open == std::string::npos) return text;
    std::string name = plain.substr(0, open);
    // The return type goes; "operator bool" keeps its word.
    size_t conversion = name.find("::operator ");
    size_t space = name.rfind(' ', conversion == std::string::npos ? std::string::npos : conversion);
    if (space != std::string::npos) name.erase(0, space + 1);
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.erase(0, 1);
    return name;
}

void failMainThreadCheck(const char* function) {
    std::fprintf(stderr, "%s: called off the main thread; it is main-thread only\n", functionNameOf(function).c_str());
    std::fflush(stderr);
    std::abort();
}

void dispatchMain(Task task) { RunLoop::main().post(std::move(task)); }

void dispatchMainNextTurn(Task task) {
    // Counted until it has run, so that a driven run waits for every turn of the work.
    auto counted = std::make_shared<OutsideWorkScope>();
    RunLoop::main().postNextTurn([counted = std::move(counted), task = std::move(task)] { task(); });
}

void dispatchAfter(double seconds, Task task) { RunLoop::main().postAfter(seconds, std::move(task)); }

struct WorkerPool::State {
    explicit State(unsigned most) : most(most) {}

    // Called with `mutex` held. A worker that has not yet taken anything counts as free, so
    // work handed over in a burst before the first worker runs starts no more than it needs.
    // Every queued task has a free worker (or all workers are started), so none waits behind
    // a running one while the pool may grow.
    void startWorkerIfNeeded() REQUIRES(mutex) {
        if (stopping || queue.size() <= free || threads.size() >= most) return;
        ++free;
        threads.emplace_back([this] { work(); });
        pthread_setname_np(threads.back().native_handle(), "worker");
    }

    void work() {
        for (;;) {
            Task task;
            {
                MutexLock lock(mutex);
                lock.wait(wake, [&]() REQUIRES(mutex) { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                task = std::move(queue.front());
                queue.pop_front();
                --free;
            }
            if (task) task();
            MutexLock lock(mutex);
            ++free;
            if (--pending == 0) idle.notify_all();
        }
    }

    // Stops the workers and waits for them to end. Once stopping, the pool starts no more.
    void stop() {
        std::vector<std::thread> workers;
        {
            MutexLock lock(mutex);
            stopping = true;
            workers.swap(threads);
        }
        wake.notify_all();
        for (auto& t : workers) t.join();
    }

    const unsigned most;
    Mutex mutex;
    std::condition_variable wake, idle;
    std::deque<Task> queue GUARDED_BY(mutex);
    size_t pending GUARDED_BY(mutex) = 0, free GUARDED_BY(mutex) = 0;
    bool stopping GUARDED_BY(mutex) = false;
    std::vector<std::thread> threads GUARDED_BY(mutex);
};

WorkerPool::WorkerPool(unsigned most) : state_(std::make_unique<State>(std::max(1u, most))) {}

WorkerPool::~WorkerPool() { state_->stop(); }

void WorkerPool::submit(Task task) {
    {
        MutexLock lock(state_->mutex);
        state_->queue.push_back(std::move(task));
        ++state_->pending;
        state_->startWorkerIfNeeded();
    }
    state_->wake.notify_one();
}

void WorkerPool::startAll() {
    MutexLock lock(state_->mutex);
    while (!state_->stopping && state_->threads.size() < state_->most) {
        ++state_->free;
        state_->threads.emplace_back([state = state_.get()] { state->work(); });
        pthread_setname_np(state_->threads.back().native_handle(), "worker");
    }
}

void WorkerPool::waitIdle() {
    MutexLock lock(state_->mutex);
    lock.wait(state_->idle, [&]() REQUIRES(state_->mutex) { return state_->pending == 0; });
}

size_t WorkerPool::threads() const {
    MutexLock lock(state_->mutex);
    return state_->threads.size();
}

namespace {

WorkerPool& pool() {
    static WorkerPool p(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
    return p;
}

} // namespace

void dispatchBackground(Task task) {
    // Under way until it has run: what it hands back to the main loop is posted by then, so a
    // driven run that waits for outside work sees its outcome.
    OutsideWork::begin();
    pool().submit([task = std::move(task)] {
        struct Ended {
            ~Ended() { OutsideWork::end(); }
        } ended;
        if (task) task();
    });
}

void waitForBackgroundIdle() { pool().waitIdle(); }

void startBackgroundWorkers() { pool().startAll(); }

} // namespace foundation
