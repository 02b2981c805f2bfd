// The health-store stand-in: units, predicates, authorisation, own-only deletions, anchored
// queries, daily sums by local day, held answers, failing queries and its file.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/RunLoop.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/RunnerCommand.h"
#include "tests/support/OutsideBytes.h"
#include "tests/support/TestEnvironment.h"

// The store's file replaced: a test may act while it happens, on the writing thread.
namespace filewrites {
// The hook tests `during` first and looks here only when that is set. The match is an exact string
// comparison with the rename's target, so it must be spelled as the store spells its path.
std::string file; // set before `during`
std::function<void()> during;
} // namespace filewrites

// Defined in the test program, this takes the place of the C library's function for callers whose
// symbol resolves here, including code that knows nothing of the test. With `during` empty it just
// passes the call on.
extern "C" int rename(const char* from, const char* to) noexcept {
    // RTLD_NEXT looks for the symbol after this object in the search order, which gives the C
    // library's function; a plain call by name would come back here and recurse. The static keeps
    // the lookup to the first call.
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    // The callback runs before the real rename, so the caller is held in the middle of its write
    // for as long as the callback takes. `to` is checked first because comparing a std::string
    // with a null pointer is undefined.
    if (filewrites::during && to && filewrites::file == to) filewrites::during();
    return real(from, to);
}

namespace {

using foundation::Date;
using healthstore::Anchor;
using healthstore::HealthStore;
using healthstore::Predicate;
using healthstore::Quantity;
using healthstore::Sample;
using healthstore::SampleType;
using healthstore::Unit;
using testsupport::LocalDate;

// The store is one shared object for the whole process, so the fixture resets it on both sides of
// a test: neither samples, grants nor held answers pass to the next one. The helpers turn the
// store's callback requests into plain calls that return the answer.
class HealthStoreTest : public testsupport::AppTest {
protected:
    HealthStoreTest() { HealthStore::reset(); }
    ~HealthStoreTest() override { HealthStore::reset(); }

    HealthStore& store() { return HealthStore::shared(); }

    // Asks to share and to read every sample type. The flag shows that an answer came, not that it
    // was a yes. ASSERT_TRUE leaves just this helper, so the calling test goes on after a failure
    // here.
    void grantAll() {
        std::set<SampleType> all(healthstore::allSampleTypes().begin(), healthstore::allSampleTypes().end());
        bool answered = false;
        store().requestAuthorization(all, all, [&](bool, const auto&) { answered = true; });
        // The answer comes asynchronously and writes to a local by reference, so the function must
        // not return before the store is idle.
        store().waitUntilIdle();
        ASSERT_TRUE(answered);
    }

    // Runs a request and waits for its answer on this thread.
    template <typename Result>
    Result wait(std::function<void(std::function<void(Result)>)> request) {
        // The optional tells "no answer" from an answer that happens to be empty or zero. Without
        // an answer the check fails and a default Result is returned, so the test continues
        // instead of reading an empty optional; Result must therefore be default constructible.
        std::optional<Result> result;
        request([&](Result r) { result = std::move(r); });
        store().waitUntilIdle();
        EXPECT_TRUE(result.has_value());
        if (!result) return Result();
        return std::move(*result);
    }

    // A limit of 0 means no limit. The error is dropped, so tests that care about one call the
    // store directly.
    std::vector<Sample> query(SampleType type, const Predicate& p = {}) {
        return wait<std::vector<Sample>>([&](auto done) {
            store().querySamples(type, p, 0, [done](std::vector<Sample> s, const auto&) { done(std::move(s)); });
        });
    }

    // Without an anchor the query starts from the beginning of the store's changes; with one it
    // reports what came after. The predicate is left empty, so the type alone selects.
    healthstore::AnchoredResult anchored(SampleType type, std::optional<Anchor> anchor, std::size_t limit = 0) {
        return wait<healthstore::AnchoredResult>([&](auto done) {
            store().anchoredQuery(type, {}, anchor, limit,
                                  [done](healthstore::AnchoredResult r, const auto&) { done(std::move(r)); });
        });
    }

    bool save(std::vector<Sample> samples) {
        return wait<bool>([&](auto done) {
            // The samples are moved out of the captured parameter, which works because wait()
            // calls its request exactly once.
            store().save(std::move(samples), [done](bool ok, const auto&) { done(ok); });
        });
    }

    // Returns the number of deleted samples and ignores the success flag, so a refused deletion
    // shows up just through its count.
    std::size_t remove(SampleType type, const Predicate& p) {
        return wait<std::size_t>([&](auto done) {
            store().deleteObjects(type, p, [done](bool, std::size_t n, const auto&) { done(n); });
        });
    }

    // Start and end are the same moment, as for a reading taken at one point in time.
    static Sample weight(double value, Unit unit, Date at) {
        return Sample::quantitySample(SampleType::bodyMass, {value, unit}, at, at);
    }
};

// Conversions are checked in both directions, since temperature needs an offset as well as a
// factor: 97.7 °F is (97.7 - 32) * 5 / 9 = 36.5 °C, and 36.55 °C is 36.55 * 1.8 + 32 = 97.79 °F.
TEST_F(HealthStoreTest, QuantitiesReadInEveryUnitOfTheirKind) {
    struct Case {
        Quantity quantity;
        Unit in;
        double expected;
    };
    const Case cases[] = {
        {{70, Unit::kilogram}, Unit::pound, 154.3235834},
        {{154.3235834, Unit::pound}, Unit::kilogram, 70},
        {{97.7, Unit::degreeFahrenheit}, Unit::degreeCelsius, 36.5},
        {{36.55, Unit::degreeCelsius}, Unit::degreeFahrenheit, 97.79},
        {{5, Unit::kilometer}, Unit::mile, 3.1068559612},
        {{1, Unit::mile}, Unit::kilometer, 1.609344},
        {{250, Unit::kilocalorie}, Unit::kilocalorie, 250},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.quantity.doubleValue(c.in), c.expected, 1e-6) << healthstore::unitSymbol(c.in);
    // A unit of another kind gives NaN rather than an error or the unconverted 70. NaN is unequal
    // even to itself, hence std::isnan.
    EXPECT_TRUE(std::isnan(Quantity{70, Unit::kilogram}.doubleValue(Unit::degreeCelsius)));
    EXPECT_TRUE(healthstore::unitFits(SampleType::bodyMass, Unit::pound));
    EXPECT_FALSE(healthstore::unitFits(SampleType::bodyMass, Unit::mile));
    // A category type holds no quantity, so not even the bare count fits it.
    EXPECT_FALSE(healthstore::unitFits(SampleType::sexualActivity, Unit::count));
}

TEST_F(HealthStoreTest, AuthorisationIsAnsweredAsSteered) {
    struct Case {
        healthstore::AuthorizationAnswer answer;
        bool success;
        healthstore::SharingStatus sharing;
        std::size_t readable; // other-app weights found afterwards
    };
    // `success` says that the request was dealt with, not that it was granted: a denial still
    // reports true. Denied reading hides the other application's weight without an error, while a
    // failed request leaves the status undetermined and the weight readable.
    const Case cases[] = {
        {healthstore::AuthorizationAnswer::grant, true, healthstore::SharingStatus::sharingAuthorized, 1},
        {healthstore::AuthorizationAnswer::deny, true, healthstore::SharingStatus::sharingDenied, 0},
        {healthstore::AuthorizationAnswer::fail, false, healthstore::SharingStatus::notDetermined, 1},
    };
    for (const auto& c : cases) {
        // A fresh store for each row keeps the request count at 1 and the status undetermined
        // before the request.
        HealthStore::reset();
        // addSamples needs no authorisation; it stands for another application's data, so the
        // weight is there before anything has been asked.
        store().addSamples({weight(150, Unit::pound, LocalDate(2018, 4, 1))});
        EXPECT_EQ(store().authorizationStatus(SampleType::bodyMass), healthstore::SharingStatus::notDetermined);
        store().setAuthorizationAnswer(c.answer);
        std::optional<foundation::Error> error;
        // Starts as the opposite of what is expected, so a callback that does not run fails the
        // comparison below.
        bool success = !c.success;
        store().requestAuthorization({SampleType::bodyMass}, {SampleType::bodyMass}, [&](bool ok, const auto& e) {
            success = ok;
            error = e;
        });
        store().waitUntilIdle();
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(error.has_value(), !c.success);
        if (error) {
            EXPECT_EQ(error->localizedDescription(), healthstore::AuthorizationFailedDescription);
        }
        EXPECT_EQ(store().authorizationStatus(SampleType::bodyMass), c.sharing);
        // Counted before the save that follows, which under `grant` adds a second weight.
        EXPECT_EQ(query(SampleType::bodyMass).size(), c.readable);
        // Saving needs sharing granted.
        EXPECT_EQ(save({weight(151, Unit::pound, LocalDate(2018, 4, 2))}), c.sharing == healthstore::SharingStatus::sharingAuthorized);
        EXPECT_EQ(store().authorizationRequests().size(), 1u); // recorded whatever the answer
    }
    // Not available: every request fails.
    HealthStore::reset();
    HealthStore::setHealthDataAvailable(false);
    // Starts true so that a request left without an answer fails the check as well.
    bool success = true;
    store().requestAuthorization({SampleType::bodyMass}, {}, [&](bool ok, const auto&) { success = ok; });
    store().waitUntilIdle();
    EXPECT_FALSE(success);
}

TEST_F(HealthStoreTest, PredicatesSelectByStartSourceAndMetadata) {
    grantAll();
    const Date day = LocalDate(2018, 4, 1);
    // The four samples carry different values, 1 to 4, so the value alone tells which one a
    // predicate picked.
    Sample flow = Sample::categorySample(SampleType::menstrualFlow, 1, day, day,
                                         {{healthstore::MetadataKeyMenstrualCycleStart, true}});
    Sample flowDay = Sample::categorySample(SampleType::menstrualFlow, 3, day, day,
                                            {{healthstore::MetadataKeyMenstrualCycleStart, false}});
    Sample later = Sample::categorySample(SampleType::menstrualFlow, 2, LocalDate(2018, 4, 2), LocalDate(2018, 4, 2));
    ASSERT_TRUE(save({flow, flowDay, later}));
    // Goes in through addSamples and not save, so its source is another application; the "own" and
    // "others" rows depend on that difference.
    store().addSamples({Sample::categorySample(SampleType::menstrualFlow, 4, day, day)});
    const std::string own = HealthStore::ownSource();
    struct Case {
        const char* name;
        Predicate predicate;
        std::vector<int> values;
    };
    // Results come in the order the samples were stored, not by date: 2, of 2 April, precedes 4,
    // of 1 April. startWithin excludes its end, so the sample starting exactly on 2 April is
    // missing from "day" but present in "start from". Looking for false finds just value 3:
    // samples without the key do not count as false.
    const Case cases[] = {
        {"all", {}, {1, 3, 2, 4}},
        {"start from", Predicate::startAtOrAfter(LocalDate(2018, 4, 2)), {2}},
        {"day", Predicate::startWithin(day, LocalDate(2018, 4, 2)), {1, 3, 4}},
        {"own", Predicate::sourceIs(own), {1, 3, 2}},
        {"others", Predicate::sourceIsNot(own), {4}},
        {"cycle start YES", Predicate::metadataEquals(healthstore::MetadataKeyMenstrualCycleStart, true), {1}},
        {"cycle start NO", Predicate::metadataEquals(healthstore::MetadataKeyMenstrualCycleStart, false), {3}},
        {"both", Predicate::startWithin(day, LocalDate(2018, 4, 2)) && Predicate::sourceIs(own), {1, 3}},
    };
    for (const auto& c : cases) {
        std::vector<int> values;
        for (const Sample& s : query(SampleType::menstrualFlow, c.predicate)) values.push_back(s.value);
        EXPECT_EQ(values, c.values) << c.name;
    }
    // A sample query keeps to its limit.
    auto limited = wait<std::vector<Sample>>([&](auto done) {
        // Called directly because query() fixes the limit at 0. Four samples match here, so a
        // limit that was ignored would give 4.
        store().querySamples(SampleType::menstrualFlow, {}, 1, [done](std::vector<Sample> s, const auto&) { done(s); });
    });
    EXPECT_EQ(limited.size(), 1u);
}

TEST_F(HealthStoreTest, DeletionsTakeOnlyThisApplicationsSamples) {
    grantAll();
    const Date day = LocalDate(2018, 4, 1, 8);
    ASSERT_TRUE(save({weight(150, Unit::pound, day), weight(151, Unit::pound, LocalDate(2018, 4, 2, 8))}));
    store().addSamples({weight(70, Unit::kilogram, day)});
    // Two weights start on 1 April, the own 150 lb and the other application's 70 kg; the count of
    // 1 shows that the second was passed over, not just left out of the range.
    EXPECT_EQ(remove(SampleType::bodyMass, Predicate::startWithin(LocalDate(2018, 4, 1), LocalDate(2018, 4, 2))), 1u);
    // The empty predicate matches both remaining weights, yet again one is deleted, the own 151
    // lb.
    EXPECT_EQ(remove(SampleType::bodyMass, {}), 1u);
    auto left = store().samples(SampleType::bodyMass);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].source, HealthStore::kOtherSource);
    EXPECT_EQ(left[0].quantity->value, 70);
}

// The steps build on one another: each query continues from the anchor the one before returned,
// and the changes made in between decide what it must report.
TEST_F(HealthStoreTest, AnAnchoredQueryReturnsEachChangeOnce) {
    grantAll();
    store().addSamples({weight(150, Unit::pound, LocalDate(2018, 4, 1)), weight(151, Unit::pound, LocalDate(2018, 4, 2))});
    auto first = anchored(SampleType::bodyMass, std::nullopt);
    ASSERT_EQ(first.samples.size(), 2u);
    // The anchor survives as text, as callers keep it.
    auto kept = Anchor::fromText(first.newAnchor.text());
    ASSERT_TRUE(kept);
    ASSERT_TRUE(save({weight(152, Unit::pound, LocalDate(2018, 4, 3))}));
    // A change of another type after the anchor; the body mass query must step over it and still
    // return just the 152.
    store().addSamples({Sample::categorySample(SampleType::cervicalMucusQuality, 3, LocalDate(2018, 4, 3), LocalDate(2018, 4, 3))});
    auto second = anchored(SampleType::bodyMass, kept);
    ASSERT_EQ(second.samples.size(), 1u);
    EXPECT_EQ(second.samples[0].quantity->value, 152);
    EXPECT_TRUE(anchored(SampleType::bodyMass, second.newAnchor).samples.empty());
    // Deletions after the anchor are reported by identifier.
    remove(SampleType::bodyMass, {});
    auto third = anchored(SampleType::bodyMass, second.newAnchor);
    EXPECT_TRUE(third.samples.empty());
    EXPECT_EQ(third.deletedIds, std::vector<std::string>{second.samples[0].identifier});
    // A limit continues where it stopped.
    auto limited = anchored(SampleType::bodyMass, std::nullopt, 1);
    ASSERT_EQ(limited.samples.size(), 1u);
    // Two weights are left and the first page held one, so the second page must hold the other.
    EXPECT_EQ(anchored(SampleType::bodyMass, limited.newAnchor, 1).samples.size(), 1u);
    // In turn: empty, no number after the prefix, a character that is no digit, a wrong prefix,
    // and a negative number.
    for (const char* text : {"", "healthstore-anchor:", "healthstore-anchor:x1", "anchor:3", "healthstore-anchor:-1"})
        EXPECT_FALSE(Anchor::fromText(text)) << text;
}

TEST_F(HealthStoreTest, DailySumsFollowLocalDays) {
    // Set before the first LocalDate, whose results depend on the zone. In Berlin the clocks went
    // forward on 25 March 2018, so that day has 23 hours.
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    // The step samples sit at the edges of the short day. Adding a flat 24 hours to its midnight
    // would end it at 01:00 on the 26th and pull in the 7 steps, giving 157.5 instead of 100 +
    // 50.5 = 150.5.
    store().addSamples({
        Sample::quantitySample(SampleType::stepCount, {100, Unit::count}, LocalDate(2018, 3, 25, 0, 30), LocalDate(2018, 3, 25, 1)),
        Sample::quantitySample(SampleType::stepCount, {50.5, Unit::count}, LocalDate(2018, 3, 25, 23, 30), LocalDate(2018, 3, 25, 23, 40)),
        Sample::quantitySample(SampleType::stepCount, {7, Unit::count}, LocalDate(2018, 3, 26), LocalDate(2018, 3, 26, 0, 5)),
        Sample::quantitySample(SampleType::distanceWalkingRunning, {1, Unit::mile}, LocalDate(2018, 3, 25, 10), LocalDate(2018, 3, 25, 11)),
        Sample::quantitySample(SampleType::distanceWalkingRunning, {1, Unit::kilometer}, LocalDate(2018, 3, 25, 12), LocalDate(2018, 3, 25, 13)),
    });
    auto collect = [&](SampleType type) {
        return wait<std::optional<healthstore::StatisticsCollection>>([&](auto done) {
            store().statisticsCollection(type, Predicate::startAtOrAfter(LocalDate(2018, 3, 24, 9)), LocalDate(2018, 4, 2),
                                         [done](auto s, const auto&) { done(std::move(s)); });
        });
    };
    auto steps = collect(SampleType::stepCount);
    ASSERT_TRUE(steps);
    // Both ends are at 09:00, yet whole local days come back: the range touches the 24th, 25th and
    // 26th, and the first entry starts at midnight.
    auto days = steps->days(LocalDate(2018, 3, 24, 9), LocalDate(2018, 3, 26, 9));
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].start, LocalDate(2018, 3, 24));
    // A day without samples is listed but has no sum, which keeps "nothing recorded" apart from a
    // sum of zero.
    EXPECT_FALSE(days[0].sum);
    EXPECT_EQ(days[1].start, LocalDate(2018, 3, 25));
    EXPECT_EQ(days[1].end.timeIntervalSince(days[1].start), 23 * 3600);
    ASSERT_TRUE(days[1].sum);
    EXPECT_DOUBLE_EQ(days[1].sum->doubleValue(Unit::count), 150.5);
    ASSERT_TRUE(days[2].sum);
    EXPECT_DOUBLE_EQ(days[2].sum->doubleValue(Unit::count), 7);
    auto distance = collect(SampleType::distanceWalkingRunning)->days(LocalDate(2018, 3, 25), LocalDate(2018, 3, 25, 20));
    ASSERT_EQ(distance.size(), 1u);
    // The two samples are in different units and must be converted before adding: 1 mile + 1 km /
    // 1.609344 is about 1.6214 miles.
    EXPECT_NEAR(distance[0].sum->doubleValue(Unit::mile), 1 + 1 / 1.609344, 1e-9);
    // No sums of category types.
    EXPECT_FALSE(collect(SampleType::sexualActivity));
}

TEST_F(HealthStoreTest, HeldAnswersArriveOnlyWhenReleasedAndFailingQueriesAnswerWithAnError) {
    grantAll();
    store().setHoldsAnswers(true);
    int answers = 0;
    store().querySamples(SampleType::bodyMass, {}, 0, [&](auto, const auto&) { ++answers; });
    store().querySamples(SampleType::bodyMass, {}, 0, [&](auto, const auto&) { ++answers; });
    // Held answers do not keep the loop waiting: it returns with both still outstanding.
    runLoop();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(store().heldAnswerCount(), 2u);
    ASSERT_TRUE(store().releaseNextAnswer());
    // A release hands over one answer, which still arrives asynchronously, so the count is read
    // after the store is idle.
    store().waitUntilIdle();
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(store().releaseNextAnswer());
    store().waitUntilIdle();
    EXPECT_EQ(answers, 2);
    // With nothing held, releasing reports false.
    EXPECT_FALSE(store().releaseNextAnswer());
    store().setHoldsAnswers(false);

    // The main loop waits for answers under way, so a continuation posted there runs in the
    // same runLoop.
    bool onMain = false;
    store().querySamples(SampleType::bodyMass, {}, 0, [&](auto, const auto&) {
        // The query's callback runs on the store's worker, so work for the main thread has to be
        // posted. The thread is asked inside the posted task, which is where it matters.
        foundation::dispatchMain([&] { onMain = foundation::RunLoop::main().isMainThread(); });
    });
    runLoop();
    EXPECT_TRUE(onMain);

    store().setQueriesFail(SampleType::bodyMass, true);
    std::optional<foundation::Error> error;
    store().anchoredQuery(SampleType::bodyMass, {}, std::nullopt, 0, [&](auto, const auto& e) { error = e; });
    store().waitUntilIdle();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, healthstore::ErrorQueryFailed);
    // Cleared so that the last check sees the second query's outcome alone; failure is set per
    // type, and this other type must still be answered without an error.
    error.reset();
    store().anchoredQuery(SampleType::cervicalMucusQuality, {}, std::nullopt, 0, [&](auto, const auto& e) { error = e; });
    store().waitUntilIdle();
    EXPECT_FALSE(error);
}

// The worker stays on a request until its answer has returned: here the answer waits for the
// main loop to turn, as a slow write of the store's file keeps the worker.
class BusyWorker {
    // Must stay declared before `turned`: members are initialised in declaration order, and
    // `turned` takes its future from this promise.
    std::promise<void> turned_;
    // Setting a promise twice throws, and the tests call release() both from the loop and again
    // while cleaning up. The exchange lets just the first call through, whichever thread makes it.
    std::atomic<bool> released_{false};

public:
    std::shared_future<void> turned = turned_.get_future().share();
    void release() {
        if (!released_.exchange(true)) turned_.set_value();
    }
};

// Runs the call once from GLib's default context, and so only if somebody iterates that context.
void callOnToolkitTimer(std::function<void()> call) {
    // GLib takes a plain function pointer, so the lambda captures nothing and the std::function
    // travels as a heap object through the data pointer. The callback deletes it and removes the
    // source, as a second firing would use freed memory.
    g_timeout_add(1, [](gpointer data) -> gboolean {
        auto* held = static_cast<std::function<void()>*>(data);
        (*held)();
        delete held;
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(call)));
}

// A driven run (the runner's, a test's) waits for the answer under way, and meanwhile the loop
// goes on: the toolkit's context, and tasks posted from other threads.
TEST_F(HealthStoreTest, ARunWaitsForAnAnswerWhileTheMainLoopTurns) {
    struct Case {
        const char* name;
        std::function<void(std::function<void()> turned)> turn;
    };
    // The first way needs the GLib context to be iterated, the second needs the loop to take tasks
    // posted while it waits. The thread is joined at once, so the task is already posted when the
    // run begins.
    const Case cases[] = {
        {"the toolkit's context", callOnToolkitTimer},
        {"a task posted from another thread",
         [](std::function<void()> turned) { std::thread([turned] { foundation::dispatchMain(turned); }).join(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusyWorker worker;
        std::atomic<bool> answered{false};
        store().requestAuthorization({SampleType::stepCount}, {}, [&](bool, const auto&) {
            worker.turned.wait();
            answered = true;
        });
        // Arranged after the request, whose answer waits on the worker for this release. Only a
        // loop that keeps turning during the run can reach it.
        c.turn([&worker] { worker.release(); });
        foundation::RunLoop::main().runUntilIdle();
        // Read before the release below, which would let the answer through even if the loop had
        // stood still, and so hide the failure.
        const bool answeredInTheRun = answered;
        // Does nothing if the loop already released the worker. Otherwise it frees it, since
        // waitUntilIdle() would wait for an answer that cannot finish. The callback refers to
        // locals of this pass, so the store must be idle before they go.
        worker.release();
        store().waitUntilIdle();
        EXPECT_TRUE(answeredInTheRun) << "the loop stood still while the worker was busy";
    }
}

// In the window the toolkit's loop turns the main loop: a turn never waits there for a request
// under way, and the answer's work runs when it comes.
TEST_F(HealthStoreTest, ARequestUnderWayHoldsNoTurnOfTheWindowsLoop) {
    auto& loop = foundation::RunLoop::main();
    BusyWorker worker;
    bool waitedInAWindowTurn = false;
    // Asked to wait along with the others only when the loop waits for outside work.
    const int watcher = loop.addExternalWorkSource({
        [&](double maxWait) {
            // A depth above 0 means the call comes from inside a GLib dispatch, and a positive
            // maxWait that the loop is prepared to block there. Releasing the worker at that point
            // turns what would be a hang into a failed expectation.
            if (maxWait > 0 && g_main_depth() > 0) {
                waitedInAWindowTurn = true;
                worker.release();
            }
            return false;
        },
        {},
        {},
    });
    bool told = false;
    {
        foundation::MainContextLoop windowLoop(nullptr, [] {});
        store().requestAuthorization({SampleType::stepCount}, {}, [&](bool, const auto&) {
            worker.turned.wait();
            // The flag is set and read on the main thread alone, the worker merely posts the task,
            // so a plain bool will do.
            foundation::dispatchMain([&told] { told = true; });
        });
        // A tap's answer, due now, while the request is under way.
        foundation::dispatchMain([] {});
        // The release comes from a later turn of the same GLib context the test iterates. A turn
        // that blocked on the request would keep this timer from firing, which is the case the
        // watcher catches.
        callOnToolkitTimer([&worker] { worker.release(); });
        while (!told) g_main_context_iteration(nullptr, TRUE);
    }
    // The watcher refers to locals of this test, so it is taken out before they go, and before the
    // store is waited for, so that this wait is not recorded.
    loop.removeExternalWorkSource(watcher);
    worker.release();
    store().waitUntilIdle();
    EXPECT_FALSE(waitedInAWindowTurn) << "a turn of the window's loop waited for the health store";
}

// The worker writes the whole file after a change, which takes long for a large store: the main
// loop's reads of the store (a sharing status, the samples) answer meanwhile.
TEST_F(HealthStoreTest, ReadsAnswerWhileTheFileIsWritten) {
    const auto file = foundation::Folders::data() / "healthstore.json";
    ASSERT_FALSE(store().setFile(file));
    // Done before the hook is set: grants are kept in the file too, and their write would use up
    // the hook's one run.
    grantAll();
    std::promise<void> read;
    auto readDone = read.get_future();
    std::atomic<bool> readDuringTheWrite{false}, writing{false};
    filewrites::file = file.string();
    filewrites::during = [&] {
        // Acts on the first matching rename only. A further one would set the `read` promise a
        // second time, which throws.
        if (writing.exchange(true)) return;
        foundation::dispatchMain([&] {
            (void)store().authorizationStatus(SampleType::stepCount);
            (void)store().samples(SampleType::stepCount);
            read.set_value();
        });
        // Bounded only so that a store that holds its lock while writing fails rather than hangs.
        readDuringTheWrite = readDone.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    bool saved = false;
    store().save({Sample::quantitySample(SampleType::stepCount, {10, Unit::count}, LocalDate(2018, 4, 1, 8, 0, 0),
                                         LocalDate(2018, 4, 1, 9, 0, 0))},
                 [&](bool ok, const auto&) { foundation::dispatchMain([&saved, ok] { saved = ok; }); });
    // Must run on this thread while the worker is held: it carries out the posted reads that let
    // the write go on.
    runLoop();
    store().waitUntilIdle();
    // Cleared after the store is idle, because the worker may be inside the callback until then,
    // and the callback refers to this function's locals.
    filewrites::during = nullptr;
    // Another turn for the task that sets `saved`, which may have been posted after the first run
    // ended.
    runLoop();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(readDuringTheWrite) << "the store's lock was held while its file was written";
    // What was written is the store as it stands.
    ASSERT_FALSE(store().setFile(file));
    EXPECT_EQ(store().samples(SampleType::stepCount).size(), 1u);
}

TEST_F(HealthStoreTest, TheFileKeepsTheStoreAcrossRestartsAndADamagedOneIsKeptAside) {
    const auto file = foundation::Folders::data() / "healthstore.json";
    ASSERT_FALSE(store().setFile(file));
    grantAll();
    ASSERT_TRUE(save({weight(150, Unit::pound, LocalDate(2018, 4, 1))}));
    store().addSamples({Sample::workoutSample(37, LocalDate(2018, 4, 1, 7), LocalDate(2018, 4, 1, 7, 30), Quantity{250, Unit::kilocalorie})});
    const auto before = store().samples();

    HealthStore::reset(); // the application ends
    // Naming the file loads what it holds into the fresh store. A returned value is a problem, so
    // false means success.
    ASSERT_FALSE(store().setFile(file));
    const auto after = store().samples();
    ASSERT_EQ(after.size(), 2u);
    // Compared by position, so the order of the samples must survive as well as their identifiers
    // and contents.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].identifier, before[i].identifier);
        EXPECT_EQ(after[i].source, before[i].source);
        EXPECT_EQ(after[i].quantity, before[i].quantity);
        EXPECT_EQ(after[i].workout, before[i].workout);
        EXPECT_EQ(after[i].startDate, before[i].startDate);
    }
    // Grants are part of the file: the reset dropped them from memory and nothing has asked again.
    EXPECT_EQ(store().authorizationStatus(SampleType::bodyMass), healthstore::SharingStatus::sharingAuthorized);

    HealthStore::reset();
    { std::ofstream(file) << "{\"format\": 1, \"samples\": ["; }
    // The text breaks off inside the samples array, as a half-written file would. The store
    // reports it and starts empty, with the old file moved to a name ending in ".unreadable".
    auto problem = store().setFile(file);
    ASSERT_TRUE(problem);
    EXPECT_TRUE(store().samples().empty());
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable"));
    // The next write does not replace the damaged file kept aside.
    store().addSamples({weight(1, Unit::pound, LocalDate(2018, 4, 1))});
    // If the file were gone, value_or gives an empty text and the comparison fails instead of
    // reading an empty optional.
    EXPECT_EQ(foundation::readFile(file.string() + ".unreadable").value_or(""), "{\"format\": 1, \"samples\": [");
}

// Metadata written by another application may hold bytes that are not UTF-8: the file keeps
// them as they are, and nothing else is lost.
TEST_F(HealthStoreTest, MetadataThatIsNotUtf8IsKeptAcrossRestarts) {
    const auto file = foundation::Folders::data() / "healthstore.json";
    for (const auto& bytes : testsupport::outsideBytes()) {
        SCOPED_TRACE(bytes.name);
        HealthStore::reset();
        // Removed after the reset, so each row starts from an empty store and the count of 2 below
        // holds.
        std::filesystem::remove(file);
        ASSERT_FALSE(store().setFile(file));
        grantAll();
        ASSERT_TRUE(save({weight(150, Unit::pound, LocalDate(2018, 4, 1))}));
        Sample odd = weight(151, Unit::pound, LocalDate(2018, 4, 2));
        odd.metadata[bytes.text] = true;
        // The same bytes go in as a metadata key and as the source, two places where the file must
        // hold text. addSamples keeps a source that is already set.
        odd.source = bytes.text;
        store().addSamples({odd});

        HealthStore::reset();
        ASSERT_FALSE(store().setFile(file));
        const auto after = store().samples();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[1].source, bytes.text);
        EXPECT_TRUE(after[1].metadataValue(bytes.text).has_value());
        // A file the store could not read would have been put aside under this name, so its
        // absence shows that the bytes were accepted on loading.
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".unreadable"));
    }
}

TEST_F(HealthStoreTest, TheRunnerCommandAddsAndListsSamples) {
    std::ostringstream out;
    auto command = healthstore::runnerCommand(out);
    const auto file = foundation::Folders::data() / "workout.json";
    { std::ofstream(file) << R"({"type":"workout","start":"2018-04-01T07:00","end":"2018-04-01T07:30","workout":{"activityType":37,"energy":250}})"; }
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // The rows run in order on one store, and the order matters: "release" fails because nothing
    // is held yet, and "hold" comes last so that it is in force for the query further down. The
    // third row fails because miles do not fit a body mass.
    const Case cases[] = {
        {{"add", R"([{"type":"bodyMass","value":70,"unit":"kg","start":"2018-04-01T08:00"}])"}, true},
        {{"add", file.string()}, true},
        {{"add", R"({"type":"bodyMass","value":70,"unit":"mi","start":"2018-04-01T08:00"})"}, false},
        {{"add", R"({"type":"noSuchType","value":1,"start":0})"}, false},
        {{"add", R"([{"type":"bodyMass","value":1,"unit":"kg","start":0},{"type":"bodyMass"}])"}, false},
        {{"add", "missing.json"}, false},
        {{"available", "maybe"}, false},
        {{"authorize", "deny"}, true},
        {{"list", "noSuchType"}, false},
        {{"release"}, false},
        {{"hold", "yes"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(command(c.args).ok, c.ok) << c.args.back();
    EXPECT_EQ(store().authorizationAnswer(), healthstore::AuthorizationAnswer::deny);
    // Nothing of a list with one bad sample was stored.
    ASSERT_EQ(store().samples().size(), 2u);
    // Drops whatever the earlier commands printed; the parse below accepts exactly one JSON value.
    out.str("");
    ASSERT_TRUE(command({"list", "workout"}).ok);
    auto line = nlohmann::json::parse(out.str());
    // The input had no seconds; listing writes them out. Likewise the duration was not given and
    // follows from the times: 07:00 to 07:30 is 1800 seconds.
    EXPECT_EQ(line["start"], "2018-04-01T07:00:00");
    EXPECT_EQ(line["source"], HealthStore::kOtherSource);
    EXPECT_EQ(line["workout"]["duration"], 1800);
    EXPECT_EQ(line["workout"]["energy"], 250);
    // Held by the table above: the answer waits for a release.
    bool answered = false;
    store().querySamples(SampleType::workout, {}, 0, [&](auto, const auto&) { answered = true; });
    // Returns although an answer is held, because a held answer does not count as work under way.
    store().waitUntilIdle();
    EXPECT_FALSE(answered);
    ASSERT_TRUE(command({"release"}).ok);
    store().waitUntilIdle();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(command({"hold", "no"}).ok);
}

} // namespace
