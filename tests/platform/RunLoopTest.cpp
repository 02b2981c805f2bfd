#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeChange.h"
#include "platform/graphics/FrameTrace.h"
#include "platform/mail/MailClient.h"
#include "platform/ui/View.h"
#include "platform/web/KeptWebViews.h"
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

// Work in slices leaves a turn between two: a slice posted for the next turn waits for the next
// pass (a window serves its input and frames in between), behind what is ready by then (what a
// tap posted goes first); it counts as outside work until it has run, and wakes and keeps a
// host's loop turning.
TEST_F(RunLoopTest, ASlicePostedForTheNextTurnRunsInTheNextPass) {
    std::vector<std::string> ran;
    std::atomic<int> wakes{0};
    RunLoop::main().setWakeUp([&] { ++wakes; });
    dispatchMain([&] {
        ran.push_back("a");
        dispatchMainNextTurn([&] {
            ran.push_back("c");
            dispatchMainNextTurn([&] {
                ran.push_back("e");
                RunLoop::main().stop();
            });
        });
        dispatchMain([&] { ran.push_back("b"); });
    });
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_GE(wakes, 1) << "the host heard of the next turn";
    EXPECT_EQ(OutsideWork::count(), 1);
    EXPECT_TRUE(RunLoop::main().hasPendingWork());
    EXPECT_LE(RunLoop::main().nextDueBootTime(), Clock::bootTime()) << "the next turn is due at once";
    EXPECT_TRUE(RunLoop::main().hasNextTurnWork());
    EXPECT_EQ(RunLoop::main().nextDueBootTimeThisTurn(), std::numeric_limits<double>::infinity())
        << "nothing else is due in this turn";
    dispatchMain([&] { ran.push_back("d"); }); // ready between the two passes
    EXPECT_LE(RunLoop::main().nextDueBootTimeThisTurn(), Clock::bootTime()) << "what was posted now is due now";
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "d", "c"}));
    RunLoop::main().setWakeUp(nullptr);
    RunLoop::main().run(); // a host's loop goes on to the next turn by itself
    EXPECT_EQ(ran.back(), "e");
    EXPECT_EQ(OutsideWork::count(), 0);
    EXPECT_FALSE(RunLoop::main().hasPendingWork());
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

// ---- A hop: work on a worker, its reply on the main loop ----

TEST_F(RunLoopTest, HopRunsTheWorkOnAWorkerAndHandsWhatItReturnsToTheReplyOnTheMainLoop) {
    struct Seen {
        bool workOnMain = true, replyOnMain = false;
        std::string value;
    };
    std::mutex mutex; // the works note on the workers
    std::map<std::string, Seen> seen;
    auto noteWork = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        seen[name].workOnMain = RunLoop::main().isMainThread();
    };
    auto noteReply = [&](const std::string& name, std::string value) {
        seen[name].replyOnMain = RunLoop::main().isMainThread();
        seen[name].value = std::move(value);
    };
    runInBackground(
        [&] {
            noteWork("string");
            return std::string(1000, 'x');
        },
        [&](std::string text) { noteReply("string", std::to_string(text.size())); });
    // Move-only: the result, the work's and the reply's captures.
    runInBackground(
        [&, owned = std::make_unique<int>(7)] {
            noteWork("move-only");
            return std::make_unique<int>(*owned * 6);
        },
        [&, owned = std::make_unique<int>(1)](std::unique_ptr<int> result) {
            noteReply("move-only", std::to_string(*result + *owned));
        });
    runInBackground([&] { noteWork("void"); }, [&] { noteReply("void", "called"); });

    waitForBackgroundIdle();
    for (const auto& name : {"string", "move-only", "void"}) EXPECT_EQ(seen[name].value, "") << name << ": not before the loop runs";
    RunLoop::main().runUntilIdle();
    const std::map<std::string, std::string> expected = {{"string", "1000"}, {"move-only", "43"}, {"void", "called"}};
    for (const auto& [name, value] : expected) {
        EXPECT_FALSE(seen[name].workOnMain) << name;
        EXPECT_TRUE(seen[name].replyOnMain) << name;
        EXPECT_EQ(seen[name].value, value) << name;
    }
}

// A driven run waits for the outside work count: a hop is part of it from the call until its
// reply has run, with no moment between the worker's end and the reply at which it is not.
TEST_F(RunLoopTest, HopIsOutsideWorkUntilItsReplyHasRunOrBeenDropped) {
    struct Case {
        const char* name;
        bool dropReply; // the loop is reset before the reply runs
    };
    for (const Case& c : {Case{"reply runs", false}, Case{"reply dropped", true}}) {
        SCOPED_TRACE(c.name);
        OutsideWork::reset();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto replyHeld = std::make_shared<int>(0);
        std::weak_ptr<int> replyCapture = replyHeld;
        bool replied = false;
        int countInReply = -1;
        runInBackground([released] { released.wait(); },
                        [&, replyHeld = std::move(replyHeld)] {
                            replied = true;
                            countInReply = OutsideWork::count();
                        });
        EXPECT_EQ(OutsideWork::count(), 1) << "from the call, before a worker takes it";
        release.set_value();
        waitForBackgroundIdle();
        EXPECT_EQ(OutsideWork::count(), 1) << "the work has ended, the reply is still to run";
        EXPECT_FALSE(replyCapture.expired());
        if (c.dropReply) RunLoop::main().reset();
        else RunLoop::main().runUntilIdle();
        EXPECT_EQ(replied, !c.dropReply);
        // What the reply starts joins the count before the hop leaves it.
        if (replied) {
            EXPECT_EQ(countInReply, 1);
        }
        EXPECT_EQ(OutsideWork::count(), 0);
        EXPECT_TRUE(replyCapture.expired()) << "the reply is released with the hop";
    }
}

using RunLoopDeathTest = RunLoopTest;

TEST_F(RunLoopDeathTest, MainThreadOnlyCallOffTheMainThreadAbortsNamingTheCall) {
    if (!kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    const testsupport::ThreadsafeDeathTests threadsafe;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const auto view = std::make_shared<ui::View>(ui::Rect{});
    const ui::Weak<ui::View> weakView(view);
    const Case cases[] = {
        {"foundation::RunLoop::runUntilIdle", [] { RunLoop::main().runUntilIdle(); }},
        {"ui::Weak::get", [weakView, view] { EXPECT_EQ(weakView.get(), view.get()); }},
        {"foundation::NotificationCenter::post", [] { NotificationCenter::defaultCenter().post("x"); }},
        {"ui::View::insertSubview",
         [] { std::make_shared<ui::View>(ui::Rect{})->addSubview(std::make_shared<ui::View>(ui::Rect{})); }},
        {"web::KeptWebViews::count", [] { EXPECT_EQ(web::KeptWebViews::count(), 0); }},
        {"web::KeptWebViews::clear", [] { web::KeptWebViews::clear(); }},
        {"mail::MailClient::current", [] { (void)mail::MailClient::current(); }},
        {"gfx::detail::FrameCache::frameSurface", [] { (void)gfx::detail::FrameCache().frameSurface(4, 4); }},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + ": called off the main thread") << c.name;
    // Calls whose work on the main thread needs more than this test has (the page engine) or
    // would outlive it (a handler kept for the process, the clocks' last look).
    const Case offMainOnly[] = {
        {"web::WebKitWebView::startEngineInSteps", [] { web::WebKitWebView::startEngineInSteps([] {}); }},
        {"foundation::TimeChanges::addHandler", [] { TimeChanges::addHandler([] {}); }},
        {"foundation::TimeChanges::look", [] { TimeChanges::look(); }},
    };
    for (const Case& c : offMainOnly)
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + ": called off the main thread") << c.name;
    // On the main thread the same calls go through.
    for (const Case& c : cases) c.call();
}

// The checks name their function from the compiler's signature of it, as GCC and clang write it.
TEST(MainThreadCheckNameTest, TheNameIsTheQualifiedFunctionNameInEitherCompilersSignature) {
    struct Case {
        const char* signature;
        const char* name;
    };
    const Case cases[] = {
        {"int foundation::RunLoop::runUntilIdle()", "foundation::RunLoop::runUntilIdle"},
        {"T* ui::Weak<T>::get() const [with T = ui::View]", "ui::Weak::get"},
        {"T *ui::Weak<ui::View>::get() const [T = ui::View]", "ui::Weak::get"},
        {"ui::Weak<T>::operator bool() const [with T = ui::View]", "ui::Weak::operator bool"},
        {"bool ui::Rect::operator==(const ui::Rect&) const", "ui::Rect::operator=="},
        {"foundation::RunLoop::advance(double)::<lambda()>", "foundation::RunLoop::advance"},
        {"auto foundation::RunLoop::advance(double)::(anonymous class)::operator()() const",
         "foundation::RunLoop::advance"},
        {"void {anonymous}::drain(std::deque<std::function<void()> >&)", "drain"},
        {"void (anonymous namespace)::drain(std::deque<std::function<void ()>> &)", "drain"},
        {"MNDataStore::MNDataStore()", "MNDataStore::MNDataStore"},
        {"static MNDataStore& MNDataStore::defaultStore()", "MNDataStore::defaultStore"},
        {"MNDataStore &MNDataStore::defaultStore()", "MNDataStore::defaultStore"},
        {"std::vector<std::pair<int, double> > Period::next12PeriodDates()", "Period::next12PeriodDates"},
        {"const char *web::name(std::map<int, std::string> &)", "web::name"},
        {"ui::Size ApplicationFrameSize()", "ApplicationFrameSize"},
        {"Period::averageCycleLength", "Period::averageCycleLength"},
    };
    for (const Case& c : cases) EXPECT_EQ(functionNameOf(c.signature), c.name) << c.signature;
}

TEST_F(RunLoopTest, RunReturnsAfterStop) {
    dispatchAfter(3, [] { RunLoop::main().stop(); });
    RunLoop::main().run(); // virtual clock: jumps to the stop
    EXPECT_FALSE(RunLoop::main().hasPendingWork());
}

// A host loop that sleeps until the next due time learns of every post and every scheduling,
// from any thread, or work posted while it sleeps would wait for something else to wake it.
TEST_F(RunLoopTest, TheHostsWakeUpHearsOfEveryPostAndScheduling) {
    std::atomic<int> wakes{0};
    RunLoop::main().setWakeUp([&] { ++wakes; });
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a post from a worker", [] { std::thread([] { dispatchMain([] {}); }).join(); }},
        {"a delayed call from a worker", [] { std::thread([] { dispatchAfter(5, [] {}); }).join(); }},
        {"a timer", [] { RunLoop::main().scheduleTimer(5, false, [](Timer&) {}); }},
        {"background work handing back", [] {
             dispatchBackground([] { dispatchMain([] {}); });
             waitForBackgroundIdle();
         }},
    };
    for (auto& [name, act] : cases) {
        int before = wakes;
        act();
        EXPECT_GE(wakes - before, 1) << name;
    }
    RunLoop::main().setWakeUp(nullptr);
    int before = wakes;
    dispatchMain([] {});
    EXPECT_EQ(wakes, before) << "after the host let go";
    RunLoop::main().reset();
}

// ---- The worker threads ----

// Workers start as tasks wait that no started worker is free to take, up to the most given: tasks
// handed over one at a time share one worker; tasks that hold their worker run side by side,
// as many at once as the pool allows, and the rest follow as workers come free.
TEST(WorkerPoolTest, WorkersStartOnlyForTasksThatWouldOtherwiseWait) {
    struct Case {
        const char* what;
        int tasks;
        bool heldTogether;
        unsigned most;
        size_t threads;
    };
    for (const Case& c : {Case{"one after another", 5, false, 4, 1}, Case{"three held at once", 3, true, 4, 3},
                          Case{"six held at once, four at most", 6, true, 4, 4},
                          Case{"two held at once, one at most", 2, true, 1, 1}}) {
        SCOPED_TRACE(c.what);
        std::atomic<int> started{0}, ran{0};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        {
            WorkerPool pool(c.most);
            for (int i = 0; i < c.tasks; ++i) {
                pool.submit([&, released, held = c.heldTogether] {
                    started.fetch_add(1);
                    started.notify_all();
                    if (held) released.wait();
                    ran.fetch_add(1);
                });
                if (!c.heldTogether) pool.waitIdle();
            }
            // Every task that can run at once has started: none of them waits behind another.
            const int together = c.heldTogether ? std::min<int>(c.tasks, static_cast<int>(c.most)) : c.tasks;
            for (int seen = started.load(); seen < together; seen = started.load()) started.wait(seen);
            EXPECT_EQ(pool.threads(), c.threads);
            release.set_value();
            pool.waitIdle();
            EXPECT_EQ(ran.load(), c.tasks);
            EXPECT_EQ(pool.threads(), c.threads);
        }
    }
}

// The end of a pool runs what was handed over before it and joins its workers.
TEST(WorkerPoolTest, TheEndRunsTheQueuedTasksFirst) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1);
        for (int i = 0; i < 10; ++i) pool.submit([&] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 10);
}
