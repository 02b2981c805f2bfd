#include "model/TemperatureUnitRepair.h"

#include <optional>

#include "model/DBInfo.h"
#include "model/NotesToldTogether.h"
#include "model/SettingKeys.h"

namespace {

constexpr float kFahrenheitLow = 90.0f, kFahrenheitHigh = 105.0f;
constexpr float kCelsiusLow = 30.0f, kCelsiusHigh = 40.0f;
constexpr int kSuspiciousNotesNeeded = 3;

bool inFahrenheitRange(float v) { return v >= kFahrenheitLow && v <= kFahrenheitHigh; }
bool suspicious(float v) { return v < kCelsiusLow || inFahrenheitRange(v); }

} // namespace

TemperatureUnitRepair temperatureUnitRepair(const std::vector<MNNote2::DayTemperature>& temps) {
    TemperatureUnitRepair repair;
    int found = 0;
    for (const auto& t : temps) found += suspicious(static_cast<float>(t.value));
    if (found < kSuspiciousNotesNeeded) return repair;
    for (const auto& t : temps) {
        const float v = static_cast<float>(t.value);
        std::optional<float> fixed;
        if (inFahrenheitRange(v)) {
            const float c = static_cast<float>((v - 32) * 0.5555555555555556);
            if (c >= kCelsiusLow && c < kCelsiusHigh) {
                fixed = c;
                repair.fahrenheitSeen = true;
            }
        } else if (v < kCelsiusLow) {
            const float f = v * 1.8f + 32;
            if (f >= kCelsiusLow && f < kCelsiusHigh) fixed = f;
        }
        if (fixed) repair.fixes.push_back({t.primaryKey, *fixed});
    }
    return repair;
}

bool repairTemperatureUnits() {
    // Most stores hold no such value: they are counted first among the few the store finds
    // (its bounds a little wider, since the test is made in float).
    int found = 0;
    for (double t : MNNote2::firstTemperaturesBelowOrWithin(kCelsiusLow + 0.01, kFahrenheitLow - 0.01, kFahrenheitHigh + 0.01))
        found += suspicious(static_cast<float>(t));
    if (found < kSuspiciousNotesNeeded) return true;
    // Only day keys and first temperatures are read; a full note is loaded only to be saved.
    const TemperatureUnitRepair repair = temperatureUnitRepair(MNNote2::allFirstTemperatures());
    // All or nothing: a repair cut short could leave too few wrong values for the next one to
    // find the rest. The notes' listeners answer them once.
    NotesToldTogether together;
    return DBInfo::writeInOneUnit({TempUnitKey}, [&] {
        for (const TemperatureUnitFix& fix : repair.fixes) {
            std::optional<MNNote2> note = MNNote2::noteWithPrimaryKey(fix.primaryKey);
            if (!note) continue;
            std::vector<Temperature> entries = note->temperatures();
            if (entries.empty()) continue;
            entries.front().setValue(fix.value);
            note->setTemperatures(std::move(entries));
            if (!note->save()) return false;
        }
        // Stored in the database as well, so the next opening does not bring back the old unit.
        return !repair.fahrenheitSeen || DBInfo::setBool(1, TempUnitKey).has_value();
    });
}
