/*
 * Turns recorded events into the left and right texts of a list row. The right text measures the
 * gap to the following event in the vector, so it relies on the oldest-first order.
 */
#include "charts/PeriodLogTexts.h"

#include <cmath>

#include "model/DBInfo.h"
#include "platform/foundation/Strings.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

std::string PeriodLogLeftText(const Period& event) {
    // Every type other than a start gets the pregnancy text.
    if (event.type() != Period::PeriodStart) return FormatText("*%@*", {Localized("Pregnant")});
    const foundation::OptionalDate day = event.date();
    return day ? FormatDate(*day, "MMM d, yyyy") : std::string();
}

int RoundedDaysBetweenEvents(const Period& from, const Period& to) {
    const foundation::OptionalDate a = from.date();
    const foundation::OptionalDate b = to.date();
    if (!a || !b) return 0;
    // Rounding absorbs a clock change: 28 days less one hour is about 27.96 and gives 28.
    return static_cast<int>(std::lround(b->timeIntervalSince(*a) / 86400.0));
}

std::string PeriodLogRightText(const std::vector<Period>& events, std::size_t index, int averageCycleLength) {
    if (index >= events.size() || events[index].type() != Period::PeriodStart) return {};
    // The last event has no successor to measure against, so the average is shown. Returning here
    // also keeps index + 1 in bounds below.
    if (index + 1 == events.size())
        return FormatText("%@ %@", {Localized("(expected)"), LocalizedFormat("%d Day Cycle", {std::int64_t{averageCycleLength}})});
    const Period& next = events[index + 1];
    if (next.type() != Period::PeriodStart) return {};
    const int days = RoundedDaysBetweenEvents(events[index], next);
    const bool ignored = !DBInfo::alwaysUseDefaultCycleLength() && !DBInfo::isCycleLengthWithinValidRange(days);
    return FormatText("%@ %@", {ignored ? Localized("(ignored)") : std::string(),
                                LocalizedFormat("%d Day Cycle", {std::int64_t{days}})});
}
