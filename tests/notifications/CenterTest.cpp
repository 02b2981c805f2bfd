/*
 * Drives the notification center with a virtual clock and checks what it delivers, at what moment,
 * and what it tells its delegate. Tests schedule requests, move time with advance or turn the loop
 * with runLoop, then read the delivered and pending lists, the badge and the calls kept by a
 * recording delegate. The center is one object shared by the whole process, so the fixture resets
 * it around each test. Unless a test sets its own clock, the dates rely on a start at 2018-04-02
 * 09:00 local time.
 */
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/notifications/Center.h"
#include "tests/notifications/Requests.h"
#include "tests/support/TestEnvironment.h"

using foundation::Clock;
using foundation::Date;
using namespace notifications;
using testsupport::LocalDate;
using testsupport::requestAt;
using testsupport::wallText;

namespace {

constexpr double kHour = 3600;
// A fixed span of 24 hours, not a calendar day. Across a clock change it would miss the wall time
// by an hour, so the daily test takes the distance between two local dates instead.
constexpr double kDay = 86400;

// Records what the application is told, and when by the wall clock.
struct Recorder : Delegate {
    // What willPresent returns. Tests change it between arrivals, for example to let a request's
    // badge number reach the icon.
    unsigned answer = kPresentAlert;
    std::vector<Delivery> presented;
    // Filled together with presented, so index i in both belongs to the same arrival. It holds the
    // moment of the call, which may differ from the delivery's planned fireDate.
    std::vector<Date> presentedAt;
    std::vector<Delivery> opened;
    std::vector<Settings> settings;
    std::vector<std::vector<std::uint8_t>> tokens;
    std::vector<foundation::Error> failures;

    unsigned willPresent(const Delivery& delivery) override {
        presented.push_back(delivery);
        presentedAt.push_back(Clock::now());
        return answer;
    }
    void didOpen(const Delivery& delivery) override { opened.push_back(delivery); }
    void didRegisterSettings(const Settings& s) override { settings.push_back(s); }
    void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) override { tokens.push_back(token); }
    void didFailToRegisterForRemoteNotifications(const foundation::Error& error) override { failures.push_back(error); }
};

// The base class is set up before this constructor runs and torn down after this destructor, so
// both resets happen while the test environment stands. Without them, requests, settings or a
// delegate of one test would show up in the next.
class CenterTest : public testsupport::AppTest {
protected:
    CenterTest() { center.reset(); }
    ~CenterTest() override { center.reset(); }

    // Puts the application in front with a recorder that answers kPresentAlert. Keep the returned
    // pointer for as long as arrivals are to be recorded; one test drops it on purpose to have no
    // delegate left.
    std::shared_ptr<Recorder> activeRecorder() {
        auto recorder = std::make_shared<Recorder>();
        center.setDelegate(recorder);
        center.setApplicationActive(true);
        return recorder;
    }

    // Bodies serve as short names for the requests. The order of the center's list is kept, so
    // comparing the result checks order and repeated deliveries as well as content.
    std::vector<std::string> deliveredBodies() const {
        std::vector<std::string> out;
        for (const auto& d : center.delivered()) out.push_back(d.request.alertBody);
        return out;
    }

    std::vector<std::string> pendingBodies() const {
        std::vector<std::string> out;
        for (const auto& r : center.pending()) out.push_back(r.alertBody);
        return out;
    }

    // Bound before the constructor body runs, which is why the reset there can already use it.
    Center& center = Center::shared();
};

} // namespace

TEST_F(CenterTest, OneShotFiresOnceWhenTheClockPassesItsDateAndNotBefore) {
    auto recorder = activeRecorder();
    Request request = requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::None, "ten");
    // Mixes numbers and a string, so the later comparison also shows that value types survive the
    // way through the center.
    request.userInfo = {{"type", 0}, {"key", "Period"}, {"daysBefore", 2}};
    center.schedule(request);

    // Stops at 09:59:59, one second short of the date.
    advance(kHour - 1);
    EXPECT_TRUE(center.delivered().empty());
    ASSERT_EQ(center.pending().size(), 1u);

    // Lands exactly on 10:00:00: a date equal to the current time already counts as due.
    advance(1);
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_TRUE(center.pending().empty());
    ASSERT_EQ(recorder->presented.size(), 1u);
    EXPECT_EQ(recorder->presentedAt[0], LocalDate(2018, 4, 2, 10, 0));
    EXPECT_EQ(recorder->presented[0].request.userInfo, request.userInfo) << "userInfo comes back unchanged";
    EXPECT_EQ(recorder->presented[0].request.alertBody, "ten");
    EXPECT_EQ(recorder->presented[0].request.sound, kDefaultSound);

    // Three more days must add nothing, since a one-shot request leaves the pending list when it
    // fires.
    advance(3 * kDay);
    EXPECT_EQ(center.delivered().size(), 1u);
}

TEST_F(CenterTest, DailyRequestFiresAtSevenLocalEveryDayAcrossTheClockChanges) {
    struct Case {
        const char* zone;
        int year, month, day; // the day before the change
    };
    for (const Case& c : {Case{"Europe/Berlin", 2018, 3, 24}, Case{"Europe/Berlin", 2018, 10, 27},
                          Case{"America/New_York", 2018, 3, 10}, Case{"America/New_York", 2018, 11, 3}}) {
        SCOPED_TRACE(c.zone + std::string(" ") + std::to_string(c.month));
        // The zone has to be in place before the first LocalDate of the case, because the same
        // wall time is a different instant in another zone.
        testsupport::ScopedTimeZone zone(c.zone);
        // Emptied before the clock jumps to the next case, which may lie earlier; a daily request
        // left from the previous case would otherwise fire here too.
        center.reset();
        auto recorder = activeRecorder();
        Clock::useVirtual(LocalDate(c.year, c.month, c.day, 6, 0));
        center.schedule(requestAt(LocalDate(c.year, c.month, c.day, 7, 0), Repeat::Day, "daily"));

        // Runs from 06:00 on the day before the change to 06:00 three days later. That covers
        // 07:00 three times, but lasts 71 hours in spring and 73 in autumn, so 3 * kDay would stop
        // at the wrong wall time.
        advance(LocalDate(c.year, c.month, c.day + 3, 6, 0).timeIntervalSince(Clock::now()));

        ASSERT_EQ(recorder->presented.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            Date expected = LocalDate(c.year, c.month, c.day + i, 7, 0);
            // The text goes down to the minute and makes a failure readable; the comparison of
            // dates below is the exact one.
            EXPECT_EQ(wallText(recorder->presentedAt[i]), wallText(expected));
            EXPECT_EQ(recorder->presentedAt[i], expected);
            // A delivery carries the date of its own occurrence, not the first date of the series.
            EXPECT_EQ(recorder->presented[i].fireDate, expected);
        }
        // A repeating request stays pending after it fires, with its next date already worked out.
        EXPECT_EQ(center.nextDelivery(center.pending().at(0).identifier), LocalDate(c.year, c.month, c.day + 3, 7, 0));
    }
}

TEST_F(CenterTest, MonthlyRequestFromThe31stFiresOnTheLastDayOfShortMonths) {
    auto recorder = activeRecorder();
    // The clock goes back to January before the request is scheduled; seen from April, its first
    // date would have passed and the early months would be skipped.
    Clock::useVirtual(LocalDate(2018, 1, 30, 12, 0));
    center.schedule(requestAt(LocalDate(2018, 1, 31, 8, 0), Repeat::Month, "monthly"));

    advance(LocalDate(2018, 5, 1).timeIntervalSince(Clock::now()));

    std::vector<std::string> fired;
    for (Date at : recorder->presentedAt) fired.push_back(wallText(at));
    // 28 February does not pull later dates down: March is back on the 31st, so each month is
    // worked out from the original day.
    EXPECT_EQ(fired, (std::vector<std::string>{"2018-01-31 08:00", "2018-02-28 08:00", "2018-03-31 08:00",
                                               "2018-04-30 08:00"}));
}

TEST_F(CenterTest, PassedDates) {
    // Now is 2018-04-02 09:00. A repeating request whose first date passed starts at its next
    // occurrence after now; a passed one-shot request is delivered at the next turn of the loop.
    Request weekly = requestAt(LocalDate(2018, 3, 5, 7, 0), Repeat::Week, "weekly"); // a Monday
    Request daily = requestAt(LocalDate(2018, 3, 1, 7, 0), Repeat::Day, "daily");
    Request late = requestAt(LocalDate(2018, 4, 1, 7, 0), Repeat::None, "late");
    auto weeklyId = center.schedule(weekly);
    auto dailyId = center.schedule(daily);
    auto lateId = center.schedule(late);
    // 2 April is a Monday as well, but its 07:00 is two hours gone, so the weekly request waits
    // for the 9th.
    EXPECT_EQ(center.nextDelivery(weeklyId), LocalDate(2018, 4, 9, 7, 0));
    EXPECT_EQ(center.nextDelivery(dailyId), LocalDate(2018, 4, 3, 7, 0));
    // A passed one-shot request keeps its old date as its next delivery, which makes it due at
    // once.
    EXPECT_EQ(center.nextDelivery(lateId), LocalDate(2018, 4, 1, 7, 0));
    EXPECT_TRUE(center.delivered().empty()) << "nothing is delivered inside schedule";

    // The clock stands still here; turning the loop is enough to deliver what is already due.
    runLoop();
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"late"}));
    EXPECT_EQ(center.delivered()[0].fireDate, LocalDate(2018, 4, 1, 7, 0));

    // One second before 07:00 on the 3rd, the first daily occurrence after scheduling.
    advance(LocalDate(2018, 4, 3, 7, 0).timeIntervalSince(Clock::now()) - 1);
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"late"})) << "the passed 07:00 of today is not fired";
    advance(1);
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"late", "daily"}));
}

TEST_F(CenterTest, CancelOneAndCancelAll) {
    auto a = center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::None, "a"));
    auto b = center.schedule(requestAt(LocalDate(2018, 4, 4, 7, 0), Repeat::Day, "b"));
    center.schedule(requestAt(LocalDate(2018, 4, 5, 7, 0), Repeat::None, "c"));

    // The result tells whether a request was removed, so a second cancel of the same identifier
    // gives false.
    EXPECT_TRUE(center.cancel(b));
    EXPECT_FALSE(center.cancel(b)) << "already gone";
    EXPECT_FALSE(center.cancel(999));
    // NaN compares as neither earlier nor later than another date, so such a request has no place
    // in the delivery order. It is turned down with 0, and the pending list below stays without
    // it.
    EXPECT_EQ(center.schedule(requestAt(Date(std::nan("")), Repeat::Day, "no date")), 0u);
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(center.nextDelivery(b));

    // Cancelling the earliest request must not leave its delivery armed.
    EXPECT_TRUE(center.cancel(center.pending().at(0)));
    EXPECT_EQ(center.nextDelivery(a), std::nullopt);
    // Goes to 10:00 on the 5th, past the dates of a, b and c, so a cancelled request that was
    // still armed would show up in the list.
    advance(3 * kDay + kHour);
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"c"}));

    center.schedule(requestAt(LocalDate(2018, 4, 6, 7, 0), Repeat::Day, "d"));
    center.schedule(requestAt(LocalDate(2018, 4, 7, 7, 0), Repeat::None, "e"));
    center.cancelAll();
    EXPECT_TRUE(center.pending().empty());
    // The week ends on the 12th at 10:00. Left in place, d would have fired seven times and e
    // once.
    advance(7 * kDay);
    // The c delivered earlier is still listed: cancelAll clears pending requests, not deliveries.
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"c"}));
}

// Requests are added out of order on purpose. A and B share one instant, so only the order of
// scheduling separates them, and R is placed by its next occurrence rather than its first date in
// 2017.
TEST_F(CenterTest, PendingListIsInDeliveryOrderThenSchedulingOrder) {
    center.schedule(requestAt(LocalDate(2018, 4, 5, 12, 0), Repeat::None, "C"));
    center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::None, "A"));
    center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::None, "B"));
    center.schedule(requestAt(LocalDate(2017, 1, 4, 8, 0), Repeat::Day, "R")); // next: 04-03 08:00
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"A", "B", "R", "C"}));

    advance(LocalDate(2018, 4, 4, 9, 0).timeIntervalSince(Clock::now()));
    // R fired on the 3rd and the 4th and now comes next on the 5th at 08:00, before C.
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"A", "B", "R", "R"}));
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"R", "C"}));
}

TEST_F(CenterTest, KeepsAtMostSixtyFourPendingAndDropsTheOneFiringLast) {
    // Fills the list exactly to its limit, one request a day, with the day number as body.
    for (int day = 1; day <= 64; ++day)
        center.schedule(requestAt(Clock::now().addingTimeInterval(day * kDay), Repeat::None, std::to_string(day)));
    ASSERT_EQ(center.pending().size(), Center::kMaximumPending);

    auto later = center.schedule(requestAt(Clock::now().addingTimeInterval(100 * kDay), Repeat::None, "later"));
    EXPECT_EQ(center.pending().size(), 64u);
    // At the limit schedule still takes the request, but the one with the latest date goes, and
    // here that is the new one. Callers cannot rely on a request being kept just because they
    // scheduled it.
    EXPECT_FALSE(center.nextDelivery(later)) << "the new request fires last and is dropped";

    // Being the earliest, this one stays and pushes out day 64.
    center.schedule(requestAt(Clock::now().addingTimeInterval(kHour), Repeat::None, "soon"));
    auto bodies = pendingBodies();
    ASSERT_EQ(bodies.size(), 64u);
    EXPECT_EQ(bodies.front(), "soon");
    EXPECT_EQ(bodies.back(), "63") << "day 64 fired last and was dropped";
}

TEST_F(CenterTest, IconBadge) {
    EXPECT_EQ(center.applicationIconBadgeNumber(), 0);
    center.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(center.applicationIconBadgeNumber(), 3);

    // Delivered in the background, a request's badge number goes on the icon.
    Request withBadge = requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::None, "badge");
    withBadge.badgeNumber = 5;
    center.schedule(withBadge);
    // A request without a badge number leaves the icon alone: the 5 set at 10:00 must survive this
    // delivery at 11:00.
    center.schedule(requestAt(LocalDate(2018, 4, 2, 11, 0), Repeat::None, "no badge"));
    advance(2 * kHour);
    EXPECT_EQ(center.applicationIconBadgeNumber(), 5);

    // In front, only when the application asks for the badge.
    auto recorder = activeRecorder();
    withBadge.fireDate = LocalDate(2018, 4, 2, 12, 0);
    withBadge.badgeNumber = 7;
    center.schedule(withBadge);
    advance(kHour);
    // The recorder answered with the alert only, so the 7 is not applied.
    EXPECT_EQ(center.applicationIconBadgeNumber(), 5);
    // The answer is asked for at each arrival, so the change counts from the next delivery on.
    recorder->answer = kPresentAlert | kPresentBadge;
    withBadge.fireDate = LocalDate(2018, 4, 2, 13, 0);
    center.schedule(withBadge);
    advance(kHour);
    EXPECT_EQ(center.applicationIconBadgeNumber(), 7);
}

TEST_F(CenterTest, TheApplicationIsToldOfArrivalsInFrontAndOfOpenedNotifications) {
    auto recorder = std::make_shared<Recorder>();
    center.setDelegate(recorder);
    center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::None, "background"));
    advance(kHour);
    EXPECT_TRUE(recorder->presented.empty()) << "not active: shown by the system, not the application";
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_FALSE(center.delivered()[0].inForeground);

    // Opening hands the stored delivery to the delegate, even one that arrived while the
    // application was not active.
    center.open(center.delivered()[0]);
    ASSERT_EQ(recorder->opened.size(), 1u);
    EXPECT_EQ(recorder->opened[0].request.alertBody, "background");

    center.setApplicationActive(true);
    center.schedule(requestAt(LocalDate(2018, 4, 2, 11, 0), Repeat::None, "front"));
    advance(kHour);
    ASSERT_EQ(recorder->presented.size(), 1u);
    EXPECT_TRUE(recorder->presented[0].inForeground);
    // The delegate's answer is kept in the delivery.
    EXPECT_EQ(center.delivered().back().presentation, kPresentAlert);

    // A delegate that is gone is not called.
    recorder.reset();
    center.schedule(requestAt(LocalDate(2018, 4, 2, 12, 0), Repeat::None, "nobody"));
    // With no delegate left the notification must still be delivered and listed, and opening it
    // below must be harmless.
    advance(kHour);
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"background", "front", "nobody"}));
    center.open(center.delivered().back());
}

// A jump of the clock passes four daily occurrences, the 2nd to the 5th at 11:00. They are to be
// delivered as one, dated with the latest, while the one-shot request keeps its own date.
TEST_F(CenterTest, SettingTheWallClockByHandDeliversOnceAndRollsForward) {
    center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::None, "once"));
    auto daily = center.schedule(requestAt(LocalDate(2018, 4, 2, 11, 0), Repeat::Day, "daily"));

    Clock::setWall(LocalDate(2018, 4, 5, 12, 0)); // the user moves the clock on by three days
    center.deliverDueNotifications();
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"once", "daily"}));
    EXPECT_EQ(center.delivered()[0].fireDate, LocalDate(2018, 4, 2, 10, 0));
    EXPECT_EQ(center.delivered()[1].fireDate, LocalDate(2018, 4, 5, 11, 0)) << "its latest occurrence";
    EXPECT_EQ(center.nextDelivery(daily), LocalDate(2018, 4, 6, 11, 0));

    // A second call at the same time finds nothing due, as the daily request has already moved on
    // to the 6th.
    center.deliverDueNotifications();
    EXPECT_EQ(center.delivered().size(), 2u);
}

TEST_F(CenterTest, PermissionIsAskedOnceAndAnsweredOnTheLoop) {
    auto recorder = std::make_shared<Recorder>();
    center.setDelegate(recorder);
    EXPECT_EQ(center.currentSettings().types, kTypeNone);

    center.registerSettings({kTypeAlert | kTypeSound});
    EXPECT_EQ(center.currentSettings().types, kTypeNone) << "the caller does not wait for the answer";
    runLoop();
    EXPECT_EQ(center.currentSettings().types, kTypeAlert | kTypeSound);
    ASSERT_EQ(recorder->settings.size(), 1u);
    EXPECT_EQ(recorder->settings[0].types, kTypeAlert | kTypeSound);

    // Asks for one type more than was granted. The first answer stands, yet the request itself is
    // still recorded in settingsRequests.
    center.registerSettings({kTypeAlert | kTypeSound | kTypeBadge});
    runLoop();
    EXPECT_EQ(center.currentSettings().types, kTypeAlert | kTypeSound) << "the user is not asked again";
    EXPECT_EQ(center.settingsRequests(),
              (std::vector<Settings>{{kTypeAlert | kTypeSound}, {kTypeAlert | kTypeSound | kTypeBadge}}));

    // Reset also forgets the earlier answer; without it the user would not be asked again and the
    // refusal below would have no effect.
    center.reset();
    center.setPermissionAnswer(kTypeNone);
    center.registerSettings({kTypeAlert | kTypeSound});
    runLoop();
    EXPECT_EQ(center.currentSettings().types, kTypeNone) << "the user refused";
    // Takes effect at once, without a turn of the loop, and replaces the refusal.
    center.setAllowedTypes(kTypeBadge);
    EXPECT_EQ(center.currentSettings().types, kTypeBadge);
}

TEST_F(CenterTest, PushRegistrationAndArrival) {
    auto recorder = std::make_shared<Recorder>();
    center.setDelegate(recorder);

    center.registerForRemoteNotifications();
    EXPECT_TRUE(recorder->failures.empty()) << "answered on the loop";
    runLoop();
    ASSERT_EQ(recorder->failures.size(), 1u) << "no push service unless a test provides a token";
    EXPECT_FALSE(center.isRegisteredForRemoteNotifications());

    const std::vector<std::uint8_t> token{0x0a, 0xff, 0x10};
    // From here on registration succeeds; the same call failed before the token was set.
    center.setRemoteDeviceToken(token);
    center.registerForRemoteNotifications();
    runLoop();
    EXPECT_EQ(recorder->tokens, (std::vector<std::vector<std::uint8_t>>{token}));
    EXPECT_TRUE(center.isRegisteredForRemoteNotifications());
    center.unregisterForRemoteNotifications();
    EXPECT_FALSE(center.isRegisteredForRemoteNotifications());

    const nlohmann::json payload = {{"tag", "COMPANION_MESSAGE"}, {"aps", {{"badge", 3}}}};
    // Arrives while the application is not active: the delegate is not told, but the push is
    // stored and counts among the two deliveries checked below.
    center.receiveRemoteNotification(payload);
    EXPECT_TRUE(recorder->presented.empty());
    center.setApplicationActive(true);
    center.receiveRemoteNotification(payload);
    ASSERT_EQ(recorder->presented.size(), 1u);
    EXPECT_TRUE(recorder->presented[0].remote);
    // The whole payload becomes userInfo, including the aps part.
    EXPECT_EQ(recorder->presented[0].request.userInfo, payload);
    EXPECT_EQ(center.applicationIconBadgeNumber(), 0) << "the application sets the badge of a push itself";
    ASSERT_EQ(center.delivered().size(), 2u);
    // The first delivery is the one that came in the background, so this shows that it kept its
    // payload too.
    center.open(center.delivered()[0]);
    ASSERT_EQ(recorder->opened.size(), 1u);
    EXPECT_EQ(recorder->opened[0].request.userInfo, payload);
}
