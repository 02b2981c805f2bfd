/*
 * Reads typed fields out of a reminder's JSON and answers with a fallback or an empty result when
 * a field is absent, null or of another kind. The field readers ask has() first, which also turns
 * away an info that is itself null, so the lookup by key is not made on a missing entry. Dates are
 * written and read through one shared tag, and the two sides must keep agreeing on it.
 */
#include "reminders/MNNotificationInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace notification_info {

namespace {
constexpr const char* DateTag = "$date";
}

nlohmann::json dateValue(foundation::Date date) {
    return nlohmann::json{{DateTag, date.timeIntervalSince1970()}};
}

foundation::OptionalDate dateFromValue(const nlohmann::json& value) {
    double seconds = 0;
    if (value.is_object() && value.contains(DateTag) && value[DateTag].is_number()) {
        seconds = value[DateTag].get<double>();
    } else if (value.is_number()) {
        seconds = value.get<double>();
    } else {
        return std::nullopt;
    }
    // Infinity and NaN count as no date, so callers only get finite times.
    if (!std::isfinite(seconds)) return std::nullopt;
    return foundation::Date(seconds);
}

bool has(const NotificationInfo& info, const char* key) {
    return info.is_object() && info.contains(key) && !info[key].is_null();
}

std::int64_t integer(const NotificationInfo& info, const char* key, std::int64_t fallback) {
    if (!has(info, key)) return fallback;
    const auto& v = info[key];
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return fallback;
        // The bounds lie just inside the 64-bit range, since casting a double beyond it is
        // undefined. The cast drops the fraction: 7.9 becomes 7.
        d = std::clamp(d, -9.0e18, 9.0e18);
        return static_cast<std::int64_t>(d);
    }
    return fallback;
}

bool boolean(const NotificationInfo& info, const char* key) {
    return integer(info, key, 0) != 0;
}

std::string string(const NotificationInfo& info, const char* key) {
    if (!has(info, key) || !info[key].is_string()) return {};
    return info[key].get<std::string>();
}

foundation::OptionalDate date(const NotificationInfo& info, const char* key) {
    if (!has(info, key)) return std::nullopt;
    return dateFromValue(info[key]);
}

std::int64_t clampedDayInterval(std::int64_t interval) {
    return std::clamp(interval, MinimumDayInterval, MaximumDayInterval);
}

} // namespace notification_info
