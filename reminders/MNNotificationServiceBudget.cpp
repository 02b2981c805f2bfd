// How many notifications a reminder is charged against the budget, from its info alone.
#include <nlohmann/json.hpp>

#include "platform/foundation/Clock.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;

namespace {

// Stands in for a stored count below 1, so a custom series always has a charge.
constexpr std::int32_t DefaultEveryXDaysCount = 7;
constexpr std::int32_t IntimacyCount = 7;

// Limits only the upper end: both callers pass values of at least 1, so nothing can fall below the
// 32-bit range.
std::int32_t clampedCount(std::int64_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
}

} // namespace

// Info that is no object, or whose type matches no case, costs nothing. The fertility medicine
// shares the day-window count with the TTC methods, since both store a start and an end day.
std::int32_t MNNotificationService::notificationCountForNotificationInfo(const NotificationInfo& info) const {
    if (!info.is_object()) return 0;
    switch (ni::integer(info, ni::Type, -1)) {
    case MNNotificationTypePFO: return notificationCountForPFOWithNotificationInfo(info);
    case MNNotificationTypeCustom: return notificationCountForCustomWithNotificationInfo(info);
    case MNNotificationTypeTTCMethod: return notificationCountForTTCWithNotificationInfo(info);
    case MNNotificationTypePregnancyTest: return notificationCountForPregnancyTestWithNotificationInfo(info);
    case MNNotificationTypeFertilityMedicine: return notificationCountForTTCDailyManualWithNotificationInfo(info);
    case MNNotificationTypeIntimacy: return notificationCountForIntimacyWithNotificationInfo(info);
    default: return 0;
    }
}

std::int32_t MNNotificationService::notificationCountForPFOWithNotificationInfo(const NotificationInfo&) const {
    return 1;
}

std::int32_t MNNotificationService::notificationCountForCustomWithNotificationInfo(const NotificationInfo& info) const {
    const std::string key = ni::string(info, ni::Key);
    // These three are handed over as a single repeating notification, so a stored count is not
    // even read. Any other key is charged as a series of separate notifications.
    if (key == ni::Daily || key == ni::Weekly || key == ni::Monthly) return 1;
    const std::int64_t count = ni::integer(info, ni::Count);
    // A count below 1 would charge nothing for a whole series.
    return count < 1 ? DefaultEveryXDaysCount : clampedCount(count);
}

std::int32_t MNNotificationService::notificationCountForTTCWithNotificationInfo(const NotificationInfo& info) const {
    switch (alertTypeForTTCMethod(ni::string(info, ni::Key)).value_or(-1)) {
    case 2: {
        foundation::OptionalDate moment = ni::date(info, ni::Date);
        // A one-time reminder is charged only while its moment is ahead, the same test that
        // decides whether it gets a fire date at all.
        return moment && *moment > foundation::Clock::now() ? 1 : 0;
    }
    case 1: return notificationCountForTTCDailyManualWithNotificationInfo(info);
    default: return 1;
    }
}

std::int32_t MNNotificationService::notificationCountForPregnancyTestWithNotificationInfo(const NotificationInfo&) const {
    return 1;
}

std::int32_t MNNotificationService::notificationCountForTTCDailyManualWithNotificationInfo(
    const NotificationInfo& info) const {
    const auto startDay = static_cast<std::int32_t>(ni::integer(info, ni::StartDay));
    const auto endDay = static_cast<std::int32_t>(ni::integer(info, ni::EndDay));
    // An end day below 1 sets no last day (-1 and -2 are open-ended), and one notification covers
    // it.
    if (endDay < 1) return 1;
    // Both ends count: days 10 to 14 give 14 - 10 + 1 = 5. Widening before the subtraction keeps
    // extreme days from overflowing. The whole window is charged, even when some of its days have
    // passed and fewer are scheduled. A reversed or one-day window costs 1.
    const std::int64_t n = static_cast<std::int64_t>(endDay) - startDay + 1;
    return n >= 2 ? clampedCount(n) : 1;
}

std::int32_t MNNotificationService::notificationCountForIntimacyWithNotificationInfo(const NotificationInfo&) const {
    return IntimacyCount;
}
