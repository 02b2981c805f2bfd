// Moves the alert settings of older versions (user defaults and pending notifications) into
// reminder records, once per installation.
#include <algorithm>
#include <cctype>

#include "model/DateFunctions.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::OptionalDate;

namespace {

// Fields of an older custom alert's user info.
constexpr const char* customKey = "customKey";
// Holds the alert's frequency, one of the values below.
constexpr const char* indexKey = "indexKey";
constexpr const char* uniqueIDKey = "uniqueIDKey";
constexpr const char* contentKey = "contentKey";
// Its meaning depends on the frequency: a weekday counted from 1, a day of the month, or the
// interval in days.
constexpr const char* dayComponent = "dayComponent";
constexpr const char* hourComponent = "hourComponent";
constexpr const char* minuteComponent = "minuteComponent";
constexpr const char* ampmComponent = "ampmComponent";
constexpr const char* alertBodyKey = "alertBodyKey";
constexpr const char* startDateKey = "startDateKey";

// These values are read from stored alerts, so they must keep their numbers.
constexpr std::int64_t FrequencyDaily = 0;
constexpr std::int64_t FrequencyWeekly = 1;
constexpr std::int64_t FrequencyMonthly = 2;
constexpr std::int64_t FrequencyEveryXDays = 3;

// The alert screens offer 0 to 5 days before.
constexpr std::int64_t MaximumDaysBefore = 5;
// The older versions shared 46 notifications among their every-x-days alerts, at most 7 each.
constexpr std::int64_t EveryXDaysShare = 46;
constexpr std::int64_t MaximumEveryXDaysCount = 7;

// The leading integer of a text (" 3" is 3); none when it starts with no digit.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    // Text after the digits is ignored: "3 days" gives 3 and "-2x" gives -2, while "days", "-" and
    // an empty text give none.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at every step keeps a long run of digits from overflowing, and a capped value is
        // still far outside the days accepted.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1'000'000);
    }
    return negative ? -value : value;
}

} // namespace

// Works in a fixed order: write the records, cancel the old notifications, schedule anew from the
// records, then set the flag that ends the migration. A failed write stops it before anything is
// cancelled.
void MNNotificationService::migrateOldAlerts() {
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.boolForKey(migratedOldPeriodAlerts)) return;

    bool saved = migrateOldPeriodAlerts();
    // The call stands left of && so that it runs even after an earlier failure; swapped, one
    // refused record would keep the later steps from being tried.
    saved = migrateOldNonEveryXDaysCustomAlerts() && saved;
    saved = migrateOldEveryXDaysCustomAlerts() && saved;
    defaults.synchronize();
    // A record that could not be written keeps its old setting (and the old notifications)
    // for the next launch; what was recorded is found again then rather than doubled.
    if (!saved) return;

    // Must come after the records are saved, because the pending notifications are the only source
    // the daily, weekly and monthly alerts are migrated from.
    notifications::Center::shared().cancelAll();
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypePFO)) {
        if (record.enabled()) scheduleLocalNotificationForPFOUsingNotificationInfo(notificationInfoForPFONotification(record));
    }
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom)) {
        if (record.enabled()) {
            scheduleLocalNotificationForCustomUsingNotificationInfo(notificationInfoForCustomNotification(record));
        }
    }

    // Set last, so that an interruption during the scheduling leads to another run, which
    // schedules again from the records already written.
    defaults.setBool(migratedOldPeriodAlerts, true);
    defaults.synchronize();
}

bool MNNotificationService::migrateOldPeriodAlerts() {
    bool saved = true;
    for (const auto& [prefix, key] : {std::pair{"Period", ni::PeriodKey}, std::pair{"Fertile", ni::FertilityKey},
                                      std::pair{"Ovulation", ni::OvulationKey}}) {
        // A kind that fails keeps both of its settings for the next try, while the other kinds
        // still go ahead. A kind that was switched off counts as done, and its settings are
        // removed as well.
        if (!migrateOldPFOAlertsWithKey(prefix, key)) {
            saved = false;
            continue;
        }
        auto& defaults = foundation::UserDefaults::standard();
        defaults.removeObjectForKey(std::string(prefix) + "AlertKey");
        defaults.removeObjectForKey(std::string(prefix) + "AlertSchedKey");
    }
    return saved;
}

// Returns false only when a record could not be written; an alert that was off or has no schedule
// leaves nothing to do. The schedule maps a text with the days before to a time, and each entry
// becomes a record of its own.
bool MNNotificationService::migrateOldPFOAlertsWithKey(const std::string& oldPrefix, const std::string& newKey) {
    auto& defaults = foundation::UserDefaults::standard();
    if (!defaults.boolForKey(oldPrefix + "AlertKey")) return true;
    const nlohmann::json schedule = defaults.objectForKey(oldPrefix + "AlertSchedKey");
    if (!schedule.is_object()) return true;
    bool saved = true;
    for (const auto& [daysText, time] : schedule.items()) {
        std::optional<std::int64_t> daysBefore = leadingInteger(daysText);
        // Unusable entries are skipped without counting as failures, otherwise one of them would
        // hold up the migration at every launch.
        if (!daysBefore || *daysBefore < 0 || *daysBefore > MaximumDaysBefore) continue;
        NotificationInfo info{{ni::Type, MNNotificationTypePFO},
                              {ni::Key, newKey},
                              {ni::Enabled, true},
                              {ni::DaysBefore, *daysBefore}};
        // An unreadable time leaves the field out. The record is still written, but no fire date
        // can be worked out until it has a time.
        if (OptionalDate date = ni::dateFromValue(time)) info[ni::Time] = ni::dateValue(*date);
        saved = recordNotificationWithTypeWithNotificationInfo(info) && saved;
    }
    return saved;
}

bool MNNotificationService::migrateOldNonEveryXDaysCustomAlerts() {
    bool saved = true;
    for (const notifications::Request& request : notifications::Center::shared().pending()) {
        const nlohmann::json& userInfo = request.userInfo;
        if (!userInfo.is_object() || !ni::boolean(userInfo, customKey)) continue;
        const std::int64_t frequency = ni::integer(userInfo, indexKey);
        // These come from the stored array in the next step, which also has their start dates;
        // taking them here as well would handle the same alerts twice.
        if (frequency == FrequencyEveryXDays) continue;
        // The count of 0 does no harm for the repeating keys, which are charged 1 before the count
        // is looked at.
        saved = migrateCustomAlertWithUserInfo(userInfo, frequency, request.alertBody, std::nullopt, 0) && saved;
    }
    return saved;
}

bool MNNotificationService::migrateOldEveryXDaysCustomAlerts() {
    auto& defaults = foundation::UserDefaults::standard();
    const nlohmann::json alerts = defaults.arrayForKey(xAlertArraysKey);
    if (!alerts.is_array() || alerts.empty()) {
        defaults.removeObjectForKey(xAlertArraysKey);
        return true;
    }
    // At least 1 here, as an empty array has returned above, so the division is defined. 4 alerts
    // give 46 / 4 = 11, cut to 7; 10 give 4 each; 50 give 0, raised to 1.
    const auto n = static_cast<std::int64_t>(alerts.size());
    // Many alerts would share fewer than one notification each; every one keeps at least one.
    const std::int64_t count = std::clamp<std::int64_t>(EveryXDaysShare / n, 1, MaximumEveryXDaysCount);
    bool saved = true;
    for (const nlohmann::json& entry : alerts) {
        if (!entry.is_object()) continue;
        saved = migrateCustomAlertWithUserInfo(entry, FrequencyEveryXDays, ni::string(entry, alertBodyKey),
                                               ni::date(entry, startDateKey), count) &&
                saved;
    }
    // The array is dropped only as a whole: a single failed entry keeps all of them for the next
    // run.
    if (saved) defaults.removeObjectForKey(xAlertArraysKey);
    return saved;
}

// Builds one record from either source, a pending notification's user info or an entry of the
// stored array. Only the array supplies a start date and a count above 0.
bool MNNotificationService::migrateCustomAlertWithUserInfo(const nlohmann::json& userInfo, std::int64_t frequency,
                                                           const std::string& message, OptionalDate startDate,
                                                           std::int64_t count) {
    NotificationInfo info{{ni::Type, MNNotificationTypeCustom},
                          {ni::Message, message},
                          {ni::Name, ni::string(userInfo, uniqueIDKey)},
                          {ni::Enabled, true},
                          {ni::Count, count}};
    // The key is checked first because reading a missing key from a const JSON object is
    // undefined.
    const nlohmann::json content = ni::has(userInfo, contentKey) ? userInfo[contentKey] : nlohmann::json();
    // A daily alert stores its time directly as a date value; the others store separate
    // components.
    if (frequency == FrequencyDaily) {
        if (OptionalDate time = ni::dateFromValue(content)) info[ni::Time] = ni::dateValue(*time);
        info[ni::Key] = ni::Daily;
    } else {
        std::int64_t hour = ni::integer(content, hourComponent);
        // Turns the 12-hour clock into 24 hours: 12 AM becomes 0, 12 PM becomes 0 + 12 = 12 and 3
        // PM becomes 15. Without this step 12 PM would give 24 and fail the range check below.
        if (hour == 12) hour = 0;
        if (ni::integer(content, ampmComponent) == 1) hour += 12;
        const std::int64_t minute = ni::integer(content, minuteComponent);
        if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
            OptionalDate time = DateFromHourMinuteSecond(static_cast<int>(hour), static_cast<int>(minute), 0);
            if (time) info[ni::Time] = ni::dateValue(*time);
        }
        // The every-x-days series is counted from this date; without it the reminder gets no fire
        // date.
        if (startDate) info[ni::Date] = ni::dateValue(*startDate);
        const std::int64_t day = ni::integer(content, dayComponent);
        if (frequency == FrequencyEveryXDays) {
            info[ni::Key] = ni::EveryXDays;
            info[ni::DayInterval] = ni::clampedDayInterval(day);
        } else if (frequency == FrequencyMonthly) {
            info[ni::Key] = ni::Monthly;
            info[ni::DayOfMonth] = day;
        } else if (frequency == FrequencyWeekly) {
            info[ni::Key] = ni::Weekly;
            // Shifts to the weekday counted from 0 that the weekly fire date compares with: a
            // stored 4 becomes 3.
            info[ni::DayOfWeek] = day - 1;
        }
    }
    return recordNotificationWithTypeWithNotificationInfo(info);
}
