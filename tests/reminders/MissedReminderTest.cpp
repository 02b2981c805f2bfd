// Reminders that came due while the program was closed, as the next start shows them.
#include <nlohmann/json.hpp>

#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "tests/reminders/RestartFixture.h"

namespace remindertest {
namespace {

class MissedReminderTest : public ReminderRestartTest {
protected:
    static NotificationInfo medicine() {
        NotificationInfo info = service().defaultNotificationInfoForFertilityMedicine();
        info[ni::Enabled] = true;
        return info;
    }
    static NotificationInfo intimacy() {
        NotificationInfo info = service().defaultNotificationInfoForIntimacy();
        info[ni::Enabled] = true;
        return info;
    }
};

// A reminder missed while closed says which day it was for; one whose own rules ended it while
// closed (its window over, its end reached, its prediction replaced) is not shown at all.
TEST_F(MissedReminderTest, AMissedReminderNamesItsDayAndOneThatEndedIsNotShown) {
    struct Case {
        const char* what;
        Date startOfCycle;
        std::vector<NotificationInfo> reminders;
        Date reopened;
        std::vector<std::string> shown;
        std::size_t stillPending;
        // A period start entered where the reminders do not hear of it (another program on the
        // same store, say) before the reopening; none when 0.
        Date laterStart = Date(0);
    };
    const Case cases[] = {
        // Next start predicted for 2 May, the ovulation for 18 April; nothing entered since.
        {"period and ovulation reminders weeks later", LocalDate(2018, 4, 4), {pfo("Ovulation", 0), pfo("Period", 2)},
         LocalDate(2018, 5, 5, 12, 0),
         {"Reminder for Apr 18, 2018: o-day predicted for today",
          "Reminder for Apr 30, 2018: 2 days left to predicted p-start"},
         0},
        {"an ovulation reminder whose prediction was replaced", LocalDate(2018, 3, 23), {pfo("Ovulation", 0)},
         LocalDate(2018, 4, 10, 12, 0), {}, 1, LocalDate(2018, 4, 1)},
        // Cycle days 6 to 10 are 5 to 9 April.
        {"fertility medicine after its days", LocalDate(2018, 3, 31), {medicine()}, LocalDate(2018, 4, 10, 12, 0), {}, 0},
        {"fertility medicine inside its days", LocalDate(2018, 3, 31), {medicine()}, LocalDate(2018, 4, 7, 12, 0),
         {"Reminder for Apr 7, 2018: Take Fertility Medicine"}, 2},
        {"fertility medicine on its last day", LocalDate(2018, 3, 31), {medicine()}, LocalDate(2018, 4, 9, 12, 0),
         {"Reminder for Apr 9, 2018: Take Fertility Medicine"}, 0},
        // Every morning from cycle day 6, to cycle day 10 (9 April).
        {"the temperature reminder after its end", LocalDate(2018, 3, 31), {method("bbt", 6, 10)},
         LocalDate(2018, 4, 13, 12, 0), {}, 0},
        {"the temperature reminder before its end", LocalDate(2018, 3, 31), {method("bbt", 6, 10)},
         LocalDate(2018, 4, 8, 12, 0),
         {"Reminder for Apr 8, 2018: Good morning! Take your basal body temperature before you get up."}, 1},
        // Ovulation predicted for 6 April: 1 to 7 April.
        {"the intimacy days over", LocalDate(2018, 3, 23), {intimacy()}, LocalDate(2018, 4, 9, 12, 0), {}, 0},
        {"a daily reminder of its own", LocalDate(2018, 3, 23), {custom("Daily", "pill")}, LocalDate(2018, 4, 9, 12, 0),
         {"Reminder for Apr 9, 2018: Message pill"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartAt(LocalDate(2018, 4, 2, 9, 0));
        ASSERT_TRUE(Period::removeAll());
        for (const Case& each : cases)
            for (const auto& info : each.reminders) ASSERT_TRUE(service().deleteNotificationWithNotificationInfo(info));
        center().cancelAll();
        useTemperatureMethod();
        runLoop();
        const std::size_t before = center().delivered().size();
        addPeriod(Period::PeriodStart, c.startOfCycle);
        for (const auto& info : c.reminders) ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
        if (c.laterStart != Date(0)) {
            service().stop();
            addPeriod(Period::PeriodStart, c.laterStart);
        }

        restartAt(c.reopened, true);

        const auto all = deliveredShown();
        std::vector<std::string> shown;
        for (std::size_t i = before; i < all.size(); ++i) shown.push_back(all[i].substr(0, all[i].find(" @ ")));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(pending().size(), c.stillPending) << "an ended reminder waits no more; a replaced one waits anew";
        for (const auto& delivery : center().delivered()) EXPECT_TRUE(delivery.inForeground);
        restartAt(c.reopened.addingTimeInterval(60), true);
        EXPECT_EQ(center().delivered().size(), all.size()) << "shown once";
        EXPECT_EQ(pending().size(), c.stillPending) << "an ended reminder waits no more; a replaced one waits anew";
    }
}

// The requests an earlier version kept carry no thread: a run of days missed while closed is
// still one notification per reminder.
TEST_F(MissedReminderTest, RunsKeptByAnEarlierVersionAreShownOncePerReminder) {
    openStore();
    useTemperatureMethod();
    addStart(2018, 3, 31);
    // Days 5 to 9 April at 07:00 and 10:00; 4, 7, 10, 13 and 16 April and 3, 5 and 7 April at 08:00.
    for (const NotificationInfo& info : {medicine(), method("opk", 6, 10, 10), everyXDays("a", 3, LocalDate(2018, 4, 1), 5),
                                         everyXDays("b", 2, LocalDate(2018, 4, 1), 3)})
        ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
    ASSERT_EQ(pending().size(), 18u);
    runLoop();
    // As the earlier version wrote them.
    auto kept = nlohmann::json::parse(*foundation::readFile(file));
    for (auto& entry : kept["pending"]) entry.erase("thread");
    ASSERT_TRUE(foundation::writeFileAtomically(file, kept.dump()));

    restartAt(LocalDate(2018, 4, 7, 12, 0), true);

    EXPECT_EQ(deliveredShown(), (std::vector<std::string>{
                                    "Reminder for Apr 7, 2018: Take Fertility Medicine @ 2018-04-07 07:00",
                                    "Reminder for Apr 7, 2018: Pill a @ 2018-04-07 08:00",
                                    "Reminder for Apr 7, 2018: Pill b @ 2018-04-07 08:00",
                                    "Reminder for Apr 7, 2018: Time to take your ovulation test. @ 2018-04-07 10:00",
                                }));
}

} // namespace
} // namespace remindertest
