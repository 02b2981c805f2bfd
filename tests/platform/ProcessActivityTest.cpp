// What the processes a process started are doing, read for waits that last while they work: a
// child or a grandchild that uses the processor shows it; one that sleeps or is stopped does
// not, nor does the reader's own work. And the run loop's wait on outside work follows it.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/ProcessActivity.h"
#include "platform/foundation/RunLoop.h"

namespace {

double processorSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Uses `seconds` of this thread's processor time: work, which a sleep would not be.
void work(double seconds, clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    const double until = processorSeconds(clock) + seconds;
    while (processorSeconds(clock) < until) {
    }
}

enum class Shape { Child, Grandchild };
enum class Then { Spin, Sleep, Stop };

// A child (or a grandchild under a sleeping child) that works a little, tells so (and its pid)
// through a pipe, and then spins, sleeps or spins until it is stopped. Ended with the case.
class Descendant {
public:
    Descendant(Shape shape, Then then) {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(ends[0]);
            if (shape == Shape::Grandchild && fork() != 0) {
                close(ends[1]);
                for (;;) pause();
            }
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            work(0.1, CLOCK_PROCESS_CPUTIME_ID);
            const pid_t working = getpid();
            if (write(ends[1], &working, sizeof working) != sizeof working) _exit(1);
            close(ends[1]);
            if (then == Then::Sleep)
                for (;;) pause();
            for (;;) {
            }
        }
        close(ends[1]);
        pid_t working = 0;
        const bool told = read(ends[0], &working, sizeof working) == sizeof working;
        close(ends[0]);
        if (!told) throw std::runtime_error("the descendant did not start");
        if (then == Then::Stop) {
            stopped_ = working;
            kill(stopped_, SIGSTOP);
        }
        if (then != Then::Spin) waitUntilIdle(working);
    }
    ~Descendant() {
        if (stopped_ > 0) kill(stopped_, SIGCONT);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    // Until it sleeps or is stopped, so that it adds no more ticks.
    static void waitUntilIdle(pid_t pid) {
        for (;;) {
            auto activity = foundation::activityOf(pid);
            if (!activity || !activity->working) return;
            std::this_thread::yield();
        }
    }
    pid_t pid_ = 0, stopped_ = 0;
};

TEST(ProcessActivityTest, DescendantsThatUseTheProcessorShowItAndOnesThatDoNotShowNothing) {
    const struct {
        const char* name;
        Shape shape;
        Then then;
        bool works;
    } cases[] = {
        {"a child that spins", Shape::Child, Then::Spin, true},
        {"a grandchild that spins under a sleeping child", Shape::Grandchild, Then::Spin, true},
        {"a child that sleeps", Shape::Child, Then::Sleep, false},
        {"a grandchild that sleeps", Shape::Grandchild, Then::Sleep, false},
        {"a child that is stopped", Shape::Child, Then::Stop, false},
        {"a grandchild that is stopped", Shape::Grandchild, Then::Stop, false},
    };
    const pid_t self = getpid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = foundation::activityOfDescendants(self);
        Descendant descendant(c.shape, c.then);
        // Its 0.1 s of work (10 ticks) is counted whatever it does next.
        const auto first = foundation::activityOfDescendants(self);
        EXPECT_GE(first.ticks, before.ticks + 5);
        if (c.works) {
            // It keeps adding ticks, however slowly it is given the processor.
            const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto later = first;
            while (later.ticks == first.ticks && std::chrono::steady_clock::now() < ceiling)
                later = foundation::activityOfDescendants(self);
            EXPECT_GT(later.ticks, first.ticks);
        } else {
            // The reader's own work is not its descendants'.
            work(0.05);
            const auto later = foundation::activityOfDescendants(self);
            EXPECT_EQ(later.ticks, first.ticks);
            EXPECT_FALSE(later.working);
        }
    }
}

TEST(ProcessActivityTest, AProcessWithoutDescendantsShowsNothing) {
    const auto none = foundation::activityOfDescendants(1 << 30);
    EXPECT_EQ(none.ticks, 0u);
    EXPECT_FALSE(none.working);
}

// Outside work on a slow machine takes longer than the wait allowed without a step: it is
// waited for as long as it keeps stepping or its processes keep working, and not past a wait
// without either, nor past the ceiling.
TEST(RunLoopExternalWorkTest, WaitsForOutsideWorkWhileItStepsOrItsProcessesWorkAndNotWhenItStalls) {
    auto& loop = foundation::RunLoop::main();
    loop.reset();
    const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
    loop.setExternalWaitLimits(0.2, 2);
    using Clock = std::chrono::steady_clock;
    enum class Processes { None, UseTime, Runnable, Idle };
    constexpr double kNoStep = 100;
    const struct {
        const char* name;
        double stepEvery; // seconds of real time
        Processes processes;
        double doneAfter;
        bool finished;
    } cases[] = {
        {"steps every 0.1 s, done after 0.6 s", 0.1, Processes::None, 0.6, true},
        // A wait that gives up does so at its limit (0.2 s), well before the work is done: the
        // margin is a busy machine's, which wakes the loop late.
        {"no step, done after 1.5 s", kNoStep, Processes::None, 1.5, false},
        {"steps every 0.1 s, done after 5 s", 0.1, Processes::None, 5, false},
        {"processes using time, done after 0.6 s", kNoStep, Processes::UseTime, 0.6, true},
        {"processes waiting for a processor, done after 0.6 s", kNoStep, Processes::Runnable, 0.6, true},
        {"processes idle, done after 1.5 s", kNoStep, Processes::Idle, 1.5, false},
        {"processes using time, done after 5 s", kNoStep, Processes::UseTime, 5, false},
    };
    int quiet[2];
    ASSERT_EQ(pipe(quiet), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        unsigned long steps = 0;
        foundation::RunLoop::ExternalWorkSource source{
            [&](double maxWait) {
                // Waits as a real source does, for what arrives or the loop's time: nothing
                // arrives here.
                pollfd arrivals{quiet[0], POLLIN, 0};
                poll(&arrivals, 1, static_cast<int>(maxWait * 1000));
                if (elapsed() >= (steps + 1) * c.stepEvery) ++steps;
                return false;
            },
            [&] { return elapsed() < c.doneAfter; },
            [&] { return steps; },
            {},
        };
        if (c.processes != Processes::None)
            source.processes = [&] {
                foundation::ProcessActivity activity;
                if (c.processes == Processes::UseTime) activity.ticks = static_cast<unsigned long long>(elapsed() * 100);
                activity.working = c.processes == Processes::Runnable;
                return activity;
            };
        int id = loop.addExternalWorkSource(source);
        loop.runUntilIdle();
        loop.removeExternalWorkSource(id);
        EXPECT_EQ(elapsed() >= c.doneAfter, c.finished) << elapsed() << " s";
        EXPECT_LT(elapsed(), 4.5) << "the ceiling holds";
    }
    close(quiet[0]);
    close(quiet[1]);
    loop.setExternalWaitLimits(limit, ceiling);
}

} // namespace
