#pragma once
// The repair of temperatures saved in the wrong unit: once at least three days' first
// temperatures show it (below any body temperature in Celsius, or in the Fahrenheit range),
// every day's first temperature that converts into the Celsius range is put back in Celsius.

#include <cstdint>
#include <vector>

#include "model/MNNote2.h"

struct TemperatureUnitFix {
    std::int64_t primaryKey;
    float value;
    bool operator==(const TemperatureUnitFix&) const = default;
};

struct TemperatureUnitRepair {
    std::vector<TemperatureUnitFix> fixes;
    // A Fahrenheit value was brought back: the unit setting becomes Fahrenheit.
    bool fahrenheitSeen = false;
};

// The fixes the day temperatures call for; none while fewer than three look wrong.
TemperatureUnitRepair temperatureUnitRepair(const std::vector<MNNote2::DayTemperature>& temps);

// Reads the open store's first temperatures and saves the fixes they call for, with the unit
// setting, all in one unit. False when a write failed: then nothing changed, and the next call
// (the home screen's next load) tries again, so its caller has nothing more to do.
bool repairTemperatureUnits();
