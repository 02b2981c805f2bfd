// When a reminder's notifications fire, from its info, the clock and the cycle predictions.
#include <cmath>

#include "model/DateFunctions.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "platform/foundation/Clock.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::Date;
using foundation::OptionalDate;

namespace {

// The repeat value is the second field of LocalNotificationParameters. With RepeatNone the third
// field tells how many notifications are wanted; the repeating results here all carry a count of
// 1.
constexpr unsigned RepeatNone = 0;
constexpr unsigned RepeatDay = 16;
constexpr unsigned RepeatWeek = 256;
constexpr unsigned RepeatMonth = 8;

// The day of `day` at the reminder's time; none without a time.
OptionalDate atTime(OptionalDate day, const NotificationInfo& info) {
    OptionalDate time = ni::date(info, ni::Time);
    if (!day || !time) return std::nullopt;
    return DateCombiningDayAndTime(*day, *time);
}

// Cycle days count from 1, so day 1 is the start itself: a cycle begun on March 3 has its day 12
// on March 14. Gives none without a cycle start or a reminder time.
OptionalDate cycleDay(OptionalDate cycleStart, std::int64_t day, const NotificationInfo& info) {
    if (!cycleStart) return std::nullopt;
    return atTime(DateByAddingDaysKeepingLocalTime(*cycleStart, day - 1), info);
}

// An ovMaster below 1 counts as no confirmed ovulation. The result comes from the day key alone,
// without the reminder's time of day.
OptionalDate confirmedOvulationOfCurrentCycle() {
    std::optional<Period> current = Period::currentPeriod();
    if (!current) return std::nullopt;
    std::optional<MNOvulation> ovulation = MNOvulation::ovulationWithCycle(current->yyyymmdd());
    if (!ovulation || ovulation->ovMaster() < 1) return std::nullopt;
    return DateFromDayKey(ovulation->ovMaster());
}

} // namespace

OptionalParameters MNNotificationService::localNotificationParametersForPFOFromNotificationInfo(
    const NotificationInfo& info) const {
    const std::string key = ni::string(info, ni::Key);
    OptionalDate base;
    if (key == ni::PeriodKey) base = Period::nextPeriodDate();
    else if (key == ni::FertilityKey) base = Period::nextFertileDate();
    else if (key == ni::OvulationKey) base = Period::nextOvulationDate();
    // An unknown key ends here too, just like a prediction that is not available.
    if (!base) return std::nullopt;
    // The stored days are negated to count back: a period predicted for the 20th with 2 days
    // before fires on the 18th. The result is not compared with the clock, so it can lie in the
    // past.
    OptionalDate fire = atTime(DateByAddingDaysKeepingLocalTime(*base, -ni::integer(info, ni::DaysBefore)), info);
    if (!fire) return std::nullopt;
    return LocalNotificationParameters{*fire, RepeatNone, 1};
}

OptionalParameters MNNotificationService::localNotificationParametersForCustomFromNotificationInfo(
    const NotificationInfo& info) const {
    const Date now = foundation::Clock::now();
    const std::string key = ni::string(info, ni::Key);
    if (key == ni::Daily) {
        // Today at the reminder's time, even if that has gone by; the daily repeat carries it on
        // to later days.
        OptionalDate fire = atTime(now, info);
        if (!fire) return std::nullopt;
        return LocalNotificationParameters{*fire, RepeatDay, 1};
    }
    if (key == ni::Weekly) {
        OptionalDate fire = atTime(now, info);
        if (!fire) return std::nullopt;
        // The stored weekday counts from 0 and WeekdayOfDate from 1, hence the - 1. With today at
        // 4 and 1 wanted, the date moves 1 - 4 = -3 days. It may thus move back as well as
        // forward, and the weekly repeat supplies the later dates.
        const std::int64_t weekday = WeekdayOfDate(*fire) - 1;
        const std::int64_t wanted = ni::integer(info, ni::DayOfWeek);
        if (weekday != wanted) fire = DateByAddingDaysKeepingLocalTime(*fire, wanted - weekday);
        return LocalNotificationParameters{*fire, RepeatWeek, 1};
    }
    if (key == ni::Monthly) {
        int year = 0;
        DateGetYearMonthDay(now, &year, nullptr, nullptr);
        const std::int64_t day = ni::integer(info, ni::DayOfMonth);
        if (day < 1 || day > 31) return std::nullopt;
        // January has 31 days, so every day let through above exists in it; the current month
        // could lack a 31st. The date serves as the anchor of the monthly repeat and has usually
        // passed already.
        OptionalDate fire = atTime(DateFromMonthDayYear(1, static_cast<int>(day), year), info);
        if (!fire) return std::nullopt;
        return LocalNotificationParameters{*fire, RepeatMonth, 1};
    }
    OptionalDate fire = atTime(ni::date(info, ni::Date), info);
    if (!fire) return std::nullopt;
    // Clamped before use because the interval is a divisor below.
    const std::int64_t interval = ni::clampedDayInterval(ni::integer(info, ni::DayInterval));
    if (*fire <= now) {
        const std::int64_t k = DaysBetweenDates(*fire, now);
        // Integer division jumps over the whole intervals already passed, keeping the rhythm of
        // the start date. Start on the 1st at 9:00, interval 3, now the 8th at 10:00: k is 7, 7 /
        // 3 * 3 = 6 leads to the 7th, which has passed, so one more interval gives the 10th.
        fire = DateByAddingDaysKeepingLocalTime(*fire, (k / interval) * interval);
        if (*fire <= now) fire = DateByAddingDaysKeepingLocalTime(*fire, interval);
    }
    // Only the next date of the series is given, without a repeat, so the series has to be renewed
    // by rescheduling, as the on-resume adjustments do.
    return LocalNotificationParameters{*fire, RepeatNone, 1};
}

OptionalParameters MNNotificationService::localNotificationParametersForTTCMethodWithID(
    const std::string& methodID, const NotificationInfo& info) const {
    // Alert type 0 prefers a daily repeat, 1 a counted run of days and 2 a single moment. An
    // unknown method ID becomes -1 and gets no date.
    switch (alertTypeForTTCMethod(methodID).value_or(-1)) {
    case 0: return ttcDailyLocalNotificationParametersFromNotificationInfo(info);
    case 1: return ttcDailyManualLocalNotificationParametersFromNotificationInfo(info, false);
    case 2: return ttcOneTimeLocalNotificationParametersFromNotificationInfo(info);
    default: return std::nullopt;
    }
}

OptionalParameters MNNotificationService::localNotificationParametersForFertilityMedicineFromNotificationInfo(
    const NotificationInfo& info) const {
    return ttcDailyManualLocalNotificationParametersFromNotificationInfo(info, false);
}

OptionalParameters MNNotificationService::ttcDailyLocalNotificationParametersFromNotificationInfo(
    const NotificationInfo& info) const {
    return ttcDailyManualLocalNotificationParametersFromNotificationInfo(info, true);
}

// The end day selects the form: 1 or more is the last cycle day of a window, -1 repeats daily
// without end, -2 repeats daily until ovulation is confirmed, and anything else fires once on the
// start day. preferRecurring matters only for a window.
OptionalParameters MNNotificationService::ttcDailyManualLocalNotificationParametersFromNotificationInfo(
    const NotificationInfo& info, bool preferRecurring) const {
    const std::int64_t startDay = ni::integer(info, ni::StartDay);
    const std::int64_t endDay = ni::integer(info, ni::EndDay);
    OptionalDate fire = cycleDay(Period::currentCycleDate(), startDay, info);
    if (!fire) return std::nullopt;
    if (endDay >= 1) {
        const Date now = foundation::Clock::now();
        // Both ends are included, so days 10 to 14 make 5; a reversed window still counts as one
        // day.
        std::int64_t total = std::max<std::int64_t>(endDay - startDay + 1, 1);
        if (*fire <= now) {
            std::int64_t k = DaysBetweenDates(*fire, now);
            // Truncation turns a difference such as -0.4 into zero, so a time less than one unit
            // ahead already counts as come. Without the extra day the first date could lie in the
            // past.
            if (std::trunc(TimeOfDayDifference(*fire, now)) >= 0) k += 1; // today's time has come
            // For days 10 to 14 at 9:00, with now on day 12 at 10:00, k is 2 + 1 = 3. That leaves
            // 5 - 3 = 2 notifications, starting on day 13, so the last one still falls on day 14.
            total -= k;
            if (total < 1) return std::nullopt; // the window is over
            fire = DateByAddingDaysKeepingLocalTime(*fire, k);
        }
        // The repeat itself knows no last day. It is ended by cancelExpiredTTCNotifications, which
        // compares the end date with the clock.
        if (preferRecurring) return LocalNotificationParameters{*fire, RepeatDay, 1};
        return LocalNotificationParameters{*fire, RepeatNone, total};
    }
    if (endDay == -1) return LocalNotificationParameters{*fire, RepeatDay, 1};
    if (endDay == -2) {
        OptionalDate confirmed = ovulationConfirmedDateForTTCMethodWithID(ni::string(info, ni::Key));
        // A confirmed date that is still ahead does not stop the reminder.
        if (confirmed && *confirmed <= foundation::Clock::now()) return std::nullopt;
        return LocalNotificationParameters{*fire, RepeatDay, 1};
    }
    return LocalNotificationParameters{*fire, RepeatNone, 1};
}

OptionalParameters MNNotificationService::ttcOneTimeLocalNotificationParametersFromNotificationInfo(
    const NotificationInfo& info) const {
    OptionalDate moment = ni::date(info, ni::Date);
    if (!moment || *moment <= foundation::Clock::now()) return std::nullopt;
    // Seconds are dropped after the comparison: 10:15:40 becomes 10:15:00.
    return LocalNotificationParameters{DateTruncatedToMinute(*moment), RepeatNone, 1};
}

OptionalParameters MNNotificationService::localNotificationParametersForPregnancyTestFromNotificationInfo(
    const NotificationInfo& info) const {
    OptionalDate fire = pregnancyTestNotificationFireDateUsingNotificationInfo(info);
    if (!fire) return std::nullopt;
    return LocalNotificationParameters{*fire, RepeatNone, 1};
}

OptionalParameters MNNotificationService::localNotificationParametersForIntimacyFromNotificationInfo(
    const NotificationInfo& info) const {
    OptionalDate fire = intimacyNotificationFireDateUsingNotificationInfo(info);
    if (!fire) return std::nullopt;
    return LocalNotificationParameters{*fire, RepeatNone, 1};
}

// None means the reminder has no end that could pass, so the expiry check leaves it alone. That
// holds for an end day of -1, for a missing cycle, and for -2 until ovulation is confirmed.
OptionalDate MNNotificationService::ttcNotificationEndDateForTTCMethodWithID(const std::string& methodID,
                                                                             const NotificationInfo& info) const {
    OptionalDate cycleStart = Period::currentCycleDate();
    if (!cycleStart) return std::nullopt;
    const std::int64_t endDay = ni::integer(info, ni::EndDay);
    if (endDay >= 1) return cycleDay(cycleStart, endDay, info);
    if (endDay == -2) return ovulationConfirmedDateForTTCMethodWithID(methodID);
    return std::nullopt;
}

// Follows the same end day rules as the TTC methods, but counts from the date of the current
// period record.
OptionalDate MNNotificationService::fertilityNotificationEndDateUsingNotificationInfo(const NotificationInfo& info) const {
    std::optional<Period> current = Period::currentPeriod();
    if (!current) return std::nullopt;
    const std::int64_t endDay = ni::integer(info, ni::EndDay);
    if (endDay >= 1) return cycleDay(current->date(), endDay, info);
    if (endDay == -2) return confirmedOvulationOfCurrentCycle();
    return std::nullopt;
}

// The method ID plays no part, since the confirmation belongs to the cycle and is the same for all
// methods.
OptionalDate MNNotificationService::ovulationConfirmedDateForTTCMethodWithID(const std::string&) const {
    return confirmedOvulationOfCurrentCycle();
}

// Ovulation on the 14th with 12 days past gives the 26th. The on-resume check uses this same date
// to decide that the test is over, so a change here also changes when the reminder is disabled.
OptionalDate MNNotificationService::pregnancyTestNotificationFireDateUsingNotificationInfo(
    const NotificationInfo& info) const {
    OptionalDate ovulation = Period::nextOvulationDate();
    if (!ovulation) return std::nullopt;
    return atTime(DateByAddingDaysKeepingLocalTime(*ovulation, ni::integer(info, ni::DaysPastOvulation)), info);
}

OptionalDate MNNotificationService::intimacyNotificationFireDateUsingNotificationInfo(const NotificationInfo& info) const {
    OptionalDate ovulation = Period::nextOvulationDate();
    if (!ovulation) return std::nullopt;
    // Five days ahead of the predicted ovulation: the 14th gives the 9th. The date can already
    // have passed, as it is not held against the clock.
    return atTime(DateByAddingDaysKeepingLocalTime(*ovulation, -5), info);
}
