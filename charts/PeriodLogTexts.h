#pragma once
// The texts of a recorded event in the period lists (the period log and its summary block),
// given the events oldest first as the records list them.

#include <cstddef>
#include <string>
#include <vector>

#include "model/Period.h"

// "Mar 1, 2015" for a start; "*Pregnant*" for a pregnancy.
std::string PeriodLogLeftText(const Period& event);
// The newest start: "(expected) 28 Day Cycle" with the average. An older start: the days to
// the next newer event, with "(ignored) " in front when the valid cycle range rejects them
// (never while the default cycle is always used), " 28 Day Cycle" otherwise. Empty for a
// pregnancy and for a start followed by one.
std::string PeriodLogRightText(const std::vector<Period>& events, std::size_t index, int averageCycleLength);
// Whole days from one event's day to a later one's, halves away from zero.
int RoundedDaysBetweenEvents(const Period& from, const Period& to);
