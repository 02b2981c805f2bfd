#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

class RunLoopTest : public testsupport::AppTest {};

TEST_F(RunLoopTest, TasksPostedFromThreeThreadsRunOnTheMainLoopInPostingOrder) {
    std::mutex orderMutex;
    std::vector<int> posted;
    std::vector<int> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                int id = t * 1000 + i;
                std::lock_guard lock(orderMutex); // posting order is the order recorded here
                posted.push_back(id);
                dispatchMain([&ran, id] { ran.push_back(id); });
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop does";
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, posted);
}

TEST_F(RunLoopTest, TasksPostedByTasksRunInTheSamePass) {
    std::vector<std::string> ran;
    dispatchMain([&] {
        ran.push_back("a");
        dispatchMain([&] { ran.push_back("c"); });
    });
    dispatchMain([&] { ran.push_back("b"); });
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RunLoopTest, DelayedCallWaitsForTheVirtualClock) {
    bool ran = false;
    dispatchAfter(0.25, [&] { ran = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(ran);
    RunLoop::main().advance(0.249);
    EXPECT_FALSE(ran);
    RunLoop::main().advance(0.001);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, DelayedCallsRunInDueOrderAndSeeTheirTime) {
    std::vector<std::pair<int, double>> ran;
    double start = Clock::bootTime();
    dispatchAfter(2, [&] { ran.emplace_back(2, Clock::bootTime() - start); });
    dispatchAfter(1, [&] { ran.emplace_back(1, Clock::bootTime() - start); });
    dispatchAfter(1, [&] { ran.emplace_back(11, Clock::bootTime() - start); });
    RunLoop::main().advance(5);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], std::make_pair(1, 1.0));
    EXPECT_EQ(ran[1], std::make_pair(11, 1.0));
    EXPECT_EQ(ran[2], std::make_pair(2, 2.0));
    EXPECT_DOUBLE_EQ(Clock::bootTime() - start, 5.0);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    std::vector<double> fired;
    double start = Clock::bootTime();
    auto timer = RunLoop::main().scheduleTimer(600, true, [&](Timer&) { fired.push_back(Clock::bootTime() - start); });
    RunLoop::main().advance(1300);
    EXPECT_EQ(fired, (std::vector<double>{600, 1200}));
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    RunLoop::main().advance(3000);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(RunLoopTest, TimerCanInvalidateItselfAndOneShotFiresOnce) {
    int repeating = 0, once = 0;
    RunLoop::main().scheduleTimer(1, true, [&](Timer& t) {
        if (++repeating == 3) t.invalidate();
    });
    auto single = RunLoop::main().scheduleTimer(1.5, false, [&](Timer&) { ++once; });
    RunLoop::main().advance(10);
    EXPECT_EQ(repeating, 3);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());
}

TEST_F(RunLoopTest, WallClockChangesDoNotMoveTimers) {
    bool ran = false;
    dispatchAfter(10, [&] { ran = true; });
    Clock::setWall(Clock::now().addingTimeInterval(86400));
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(ran);
    RunLoop::main().advance(10);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, BackgroundWorkReachesTheMainLoopThroughDispatchMain) {
    std::atomic<int> background{0};
    int onMain = 0;
    for (int i = 0; i < 20; ++i)
        dispatchBackground([&] {
            ++background;
            dispatchMain([&] { ++onMain; });
        });
    waitForBackgroundIdle();
    EXPECT_EQ(background, 20);
    EXPECT_EQ(onMain, 0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(onMain, 20);
}

// A driven run waits for the outside work count; every worker task is part of it until it has
// run, and what it handed to the main loop is there by the time it stops counting.
TEST_F(RunLoopTest, BackgroundWorkCountsAsOutsideWorkUntilItHasRun) {
    OutsideWork::reset();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> handedOver{false};
    for (int i = 0; i < 3; ++i)
        dispatchBackground([released, &handedOver] {
            released.wait();
            dispatchMain([&handedOver] { handedOver = true; });
        });
    EXPECT_EQ(OutsideWork::count(), 3) << "counted from the call, before a worker takes it";
    release.set_value();
    waitForBackgroundIdle();
    EXPECT_EQ(OutsideWork::count(), 0);
    EXPECT_TRUE(RunLoop::main().hasPendingWork()) << "the outcome is posted before the count falls";
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(handedOver);
}

TEST_F(RunLoopTest, RunReturnsAfterStop) {
    dispatchAfter(3, [] { RunLoop::main().stop(); });
    RunLoop::main().run(); // virtual clock: jumps to the stop
    EXPECT_FALSE(RunLoop::main().hasPendingWork());
}
