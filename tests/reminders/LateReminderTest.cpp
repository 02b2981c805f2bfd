// Reminders that reach a running program after their time: a machine asleep over them, a wall
// clock set forward, a loop held up. They speak as the ones missed while closed do.
#include <algorithm>
#include <functional>

#include "platform/foundation/RunLoop.h"
#include "tests/reminders/RestartFixture.h"

namespace remindertest {
namespace {

class LateReminderTest : public ReminderRestartTest {
protected:
    // The window open on 2 April with a cycle from 4 April: the next start is predicted for 2 May,
    // the ovulation for 18 April.
    void openOnTheSecondOfApril(const std::vector<NotificationInfo>& reminders) {
        restartAt(LocalDate(2018, 4, 2, 9, 0), true);
        ASSERT_TRUE(Period::removeAll());
        for (const NotificationInfo& info : {pfo("Ovulation", 0), pfo("Period", 2), pfo("Period", 0), custom("Daily", "pill")})
            ASSERT_TRUE(service().deleteNotificationWithNotificationInfo(info));
        center().cancelAll();
        runLoop();
        addPeriod(Period::PeriodStart, LocalDate(2018, 4, 4));
        for (const auto& info : reminders) ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
        runLoop();
    }

    // The machine sleeps (the wall and the boot clock move on together, the loop does not turn)
    // until `until`, then wakes.
    static void sleepUntil(Date until) {
        foundation::Clock::advance(until.timeIntervalSince(foundation::Clock::now()));
        foundation::RunLoop::main().runUntilIdle();
    }
};

// Whatever road brings a reminder late to the running program, it is judged as a missed one is
// and names its day; one on time speaks plainly. Each is shown once.
TEST_F(LateReminderTest, AReminderShownAfterItsTimeNamesItsDay) {
    struct Case {
        const char* what;
        std::vector<NotificationInfo> reminders;
        std::function<void()> timePasses;
        std::vector<std::string> shown; // "body @ the time it was for", in any order
    };
    const std::vector<NotificationInfo> threeAlerts{pfo("Ovulation", 0), pfo("Period", 2), pfo("Period", 0)};
    const std::vector<std::string> threeDated{
        "Reminder for Apr 18, 2018: o-day predicted for today @ 2018-04-18 07:00",
        "Reminder for Apr 30, 2018: 2 days left to predicted p-start @ 2018-04-30 07:00",
        "Reminder for May 2, 2018: p-start predicted for today @ 2018-05-02 07:00",
    };
    const Case cases[] = {
        {"on time, the loop turning", {pfo("Ovulation", 0)},
         [this] { advance(LocalDate(2018, 4, 18, 7, 0, 30).timeIntervalSince(foundation::Clock::now())); },
         {"o-day predicted for today @ 2018-04-18 07:00"}},
        {"late by minutes, asleep", {pfo("Ovulation", 0)}, [] { sleepUntil(LocalDate(2018, 4, 18, 7, 5)); },
         {"Reminder for Apr 18, 2018: o-day predicted for today @ 2018-04-18 07:00"}},
        {"late by days, asleep", threeAlerts, [] { sleepUntil(LocalDate(2018, 5, 5, 12, 0)); }, threeDated},
        {"late by days, the wall clock set forward", threeAlerts,
         [this] {
             foundation::Clock::setWall(LocalDate(2018, 5, 5, 12, 0));
             runLoop();
         },
         threeDated},
        {"several due at once, a daily one among them", {pfo("Period", 2), pfo("Period", 0), custom("Daily", "pill")},
         [this] {
             foundation::Clock::setWall(LocalDate(2018, 5, 5, 12, 0));
             runLoop();
         },
         {"Reminder for Apr 30, 2018: 2 days left to predicted p-start @ 2018-04-30 07:00",
          "Reminder for May 2, 2018: p-start predicted for today @ 2018-05-02 07:00",
          "Reminder for May 5, 2018: Message pill @ 2018-05-05 07:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openOnTheSecondOfApril(c.reminders);
        const std::size_t before = center().delivered().size();

        c.timePasses();

        auto all = deliveredShown();
        std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
        runLoop();
        EXPECT_EQ(center().delivered().size(), all.size()) << "shown once";
    }
}

// A window left open for days is resumed on none of them: each new day adjusts as a resume does.
// The temperature reminder repeats daily from cycle day 6 to 10 (5 to 9 April) and stops after
// it; the every-other-day pill, a series of three, goes on being renewed.
TEST_F(LateReminderTest, AProgramLeftRunningAdjustsEachNewDayAsAResumeDoes) {
    struct Case {
        const char* what;
        NotificationInfo reminder;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the temperature reminder ends with its days", method("bbt", 6, 10),
         {"2018-04-05 07:00", "2018-04-06 07:00", "2018-04-07 07:00", "2018-04-08 07:00", "2018-04-09 07:00"}},
        {"the every-other-day series is renewed", everyXDays("pill", 2, LocalDate(2018, 4, 2), 3),
         {"2018-04-04 08:00", "2018-04-06 08:00", "2018-04-08 08:00", "2018-04-10 08:00", "2018-04-12 08:00",
          "2018-04-14 08:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartAt(LocalDate(2018, 4, 2, 9, 0), true);
        ASSERT_TRUE(Period::removeAll());
        center().cancelAll();
        useTemperatureMethod();
        addPeriod(Period::PeriodStart, LocalDate(2018, 3, 31));
        ASSERT_EQ(service().scheduleNotificationWithInfo(c.reminder), MNScheduleAccepted);
        runLoop();
        const std::size_t before = center().delivered().size();

        advance(LocalDate(2018, 4, 14, 9, 0).timeIntervalSince(foundation::Clock::now()));

        std::vector<std::string> shown;
        auto all = center().delivered();
        for (std::size_t i = before; i < all.size(); ++i) shown.push_back(local(all[i].fireDate));
        EXPECT_EQ(shown, c.shown);
        ASSERT_TRUE(service().deleteNotificationWithNotificationInfo(c.reminder));
    }
}

} // namespace
} // namespace remindertest
