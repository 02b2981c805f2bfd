/*
 * Base fixture for the reminder tests: it builds the notification infos they schedule and reads
 * back what is pending afterwards. A test opens the store, adds the period starts a prediction
 * needs, builds an info with one of the builders and hands it to the service. The requests that
 * result are then read from the notification centre, filtered by type or turned into local-time
 * text. Store and service are shared instances, so one test's state would reach the next without
 * the resets at both ends of the fixture's life.
 */
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNNotification.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "reminders/MNNotificationService.h"
#include "tests/support/TestEnvironment.h"

namespace remindertest {

namespace ni = notification_info;
using foundation::Date;
using testsupport::LocalDate;

// A ready store on the fixture's own documents folder; the clock stands at Monday 2018-04-02
// 09:00 local.
class ReminderTest : public testsupport::AppTest {
protected:
    ReminderTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
    }
    // The service is reset first, while the store it works with is still there.
    ~ReminderTest() override {
        service().resetForTesting();
        MNDataStore::resetForTesting();
    }

    static MNNotificationService& service() { return MNNotificationService::sharedService(); }
    static notifications::Center& center() { return notifications::Center::shared(); }
    static MNDataStore& store() { return MNDataStore::defaultStore(); }

    // A failed ASSERT leaves just this helper; the calling test still runs on to its own checks.
    void openStore() {
        ASSERT_TRUE(store().useAccount(0, false));
        ASSERT_TRUE(store().migrateDB());
        store().updateData();
        runLoop();
    }

    // Saves the record without calling updateData() on the store.
    static void addPeriod(int type, Date day) {
        Period p;
        p.setType(type);
        p.setDate(day);
        ASSERT_TRUE(p.save());
    }
    static void addStart(int y, int m, int d) { addPeriod(Period::PeriodStart, LocalDate(y, m, d)); }

    static std::vector<notifications::Request> pending() { return center().pending(); }
    // Pending requests whose user info has that type.
    static std::vector<notifications::Request> pendingOfType(std::int64_t type) {
        std::vector<notifications::Request> found;
        // The fallback of -1 keeps a request without a type from passing as type 0, the period
        // reminders.
        for (auto& r : pending())
            if (ni::integer(r.userInfo, ni::Type, -1) == type) found.push_back(r);
        return found;
    }
    // "2018-04-17 07:00" in local time.
    static std::string local(Date date) {
        int y, mo, d, h, mi, s;
        DateGetYearMonthDay(date, &y, &mo, &d);
        DateGetHourMinuteSecond(date, &h, &mi, &s);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, mi);
        return text;
    }
    static std::vector<std::string> pendingTimes(const std::vector<notifications::Request>& list) {
        std::vector<std::string> times;
        for (auto& r : list) times.push_back(local(r.fireDate));
        return times;
    }
    static nlohmann::json timeAt(int hour, int minute = 0) {
        return ni::dateValue(*DateFromHourMinuteSecond(hour, minute, 0));
    }

    // The info carries daysBefore as a positive number, while the stored record is looked up with
    // it negated: 2 here is -2 there.
    static NotificationInfo pfo(const std::string& key, int daysBefore, bool enabled = true, int hour = 7) {
        return {{ni::Type, 0}, {ni::Key, key}, {ni::Enabled, enabled}, {ni::DaysBefore, daysBefore},
                {ni::Time, timeAt(hour)}};
    }
    // A TTC method's reminder from cycle day `start` to `end`, on.
    static NotificationInfo method(const char* id, int start, int end, int hour = 7) {
        return {{ni::Type, 2},         {ni::Key, id},     {ni::Enabled, true},
                {ni::StartDay, start}, {ni::EndDay, end}, {ni::Time, timeAt(hour)}};
    }
    // TTC mode with the temperature method on, as the TTC reminders need.
    static void useTemperatureMethod() {
        foundation::UserDefaults::standard().setBool(TTCModeKey, true);
        foundation::UserDefaults::standard().setBool("BBTTTCMethodKey", true);
    }
    // `first` is the day the interval counts from. With 1 April, interval 3 and count 5, and the
    // clock at 2 April, the reminders fall on 4, 7, 10, 13 and 16 April.
    static NotificationInfo everyXDays(const std::string& name, int interval, Date first, int count,
                                       bool enabled = true, int hour = 8) {
        NotificationInfo info{{ni::Type, 1},           {ni::Key, ni::EveryXDays}, {ni::Enabled, enabled},
                              {ni::Name, name},        {ni::Message, "Pill " + name},
                              {ni::Time, timeAt(hour)}, {ni::DayInterval, interval},
                              {ni::Date, ni::dateValue(first)}};
        if (count != -1) info[ni::Count] = count; // -1: none
        return info;
    }
    // Starts from the service's own defaults for the key, so the time and any weekday or day of
    // month come from there. Key and name together identify the record, so tests tell their
    // reminders apart by name.
    static NotificationInfo custom(const std::string& key, const std::string& name, bool enabled = true) {
        NotificationInfo info = service().defaultNotificationInfoForCustomWithKey(key);
        info[ni::Name] = name;
        info[ni::Message] = "Message " + name;
        info[ni::Enabled] = enabled;
        return info;
    }
    // Fills the budget with one every-x-days reminder charged `count`.
    static void chargeBudget(int count, const std::string& name = "filler") {
        // Charges under different names add up: nine calls with 7 make 63.
        ASSERT_EQ(service().scheduleNotificationWithInfo(everyXDays(name, 3, LocalDate(2018, 4, 1), count)),
                  MNScheduleAccepted);
    }
};

} // namespace remindertest
