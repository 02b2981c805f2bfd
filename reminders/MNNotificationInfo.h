#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

// A reminder as the screens and the service pass it around, and the user info of every
// notification scheduled for it: a JSON object with the keys below. A null value stands for
// "no info". Dates are kept as {"$date": seconds since 1970}, the form user defaults use.
using NotificationInfo = nlohmann::json;

namespace notification_info {

inline constexpr const char* Type = "type";
inline constexpr const char* Key = "key";
inline constexpr const char* Enabled = "enabled";
inline constexpr const char* Time = "time";
inline constexpr const char* DaysBefore = "daysBefore";
inline constexpr const char* Name = "name";
inline constexpr const char* Message = "message";
inline constexpr const char* DayOfWeek = "dayOfWeek";
inline constexpr const char* DayOfMonth = "dayOfMonth";
inline constexpr const char* DayInterval = "dayInterval";
inline constexpr const char* Date = "date";
inline constexpr const char* Count = "count";
inline constexpr const char* StartDay = "startDay";
inline constexpr const char* EndDay = "endDay";
inline constexpr const char* DaysPastOvulation = "daysPastOvulation";

// Keys of the custom reminders' frequencies.
inline constexpr const char* Daily = "Daily";
inline constexpr const char* Weekly = "Weekly";
inline constexpr const char* Monthly = "Monthly";
inline constexpr const char* EveryXDays = "EveryXDays";

// Keys of the period, fertility and ovulation reminders.
inline constexpr const char* PeriodKey = "Period";
inline constexpr const char* FertilityKey = "Fertility";
inline constexpr const char* OvulationKey = "Ovulation";

// The bounds of an every-x-days interval; a value outside (from older data) is moved inside.
inline constexpr std::int64_t MinimumDayInterval = 1;
inline constexpr std::int64_t MaximumDayInterval = 90;

nlohmann::json dateValue(foundation::Date date);
// A date value as dateValue() writes it, or a plain number of seconds since 1970.
foundation::OptionalDate dateFromValue(const nlohmann::json& value);

bool has(const NotificationInfo& info, const char* key);
// A number (or boolean) under the key; `fallback` when it is missing or of another kind.
std::int64_t integer(const NotificationInfo& info, const char* key, std::int64_t fallback = 0);
// A boolean, or a number other than 0.
bool boolean(const NotificationInfo& info, const char* key);
// A text, or the empty text.
std::string string(const NotificationInfo& info, const char* key);
foundation::OptionalDate date(const NotificationInfo& info, const char* key);

std::int64_t clampedDayInterval(std::int64_t interval);

} // namespace notification_info
