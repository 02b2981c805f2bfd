/*
 * Turns the day's totals into display texts with the right unit word and translation. The number
 * texts come about in two ways: either a number is joined to a translated unit word, or a whole
 * format is translated first and the number filled in afterwards, so that a translation can move
 * it. FillFloatFormat does the filling for float values, and the source texts read the import
 * switches afresh on each call.
 */
#include "health/MNLifestyleTexts.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "health/MNFitbitService.h"
#include "health/MNHealthKitIntegrationService.h"
#include "model/DateFunctions.h"
#include "model/TextFunctions.h"
#include "platform/foundation/Strings.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

// Scans once and replaces one float field. With 2.5, "%.1f %% of %.2f" becomes "2.5 % of %.2f":
// the doubled sign shrinks to one and the second field is copied as text.
std::string FillFloatFormat(const std::string& format, double value) {
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has nothing after it to examine and is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%f" or "%.Nf" with one precision digit; anything else stays as it is.
        std::size_t end = i + 1;
        // Plain "%f" gets six decimals, as in printf.
        int precision = 6;
        if (format[end] == '.' && end + 1 < format.size() && std::isdigit(static_cast<unsigned char>(format[end + 1]))) {
            precision = format[end + 1] - '0';
            end += 2;
        }
        if (!filled && end < format.size() && format[end] == 'f') {
            char buffer[64];
            // snprintf cuts the text at 63 characters rather than write past the buffer.
            std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
            out += buffer;
            filled = true;
            i = end;
            continue;
        }
        // Only the percent sign is copied here; the rest of the unmatched field follows as
        // ordinary characters in later rounds.
        out += format[i];
    }
    return out;
}

std::string CaloriesText(float calories) {
    // The word follows the rounded number: 1849.6 gives "1850 " and the plural.
    return FillFloatFormat("%.0f ", calories) + Localized(PluralizeUnlessOne(std::lround(calories), "Calorie"));
}

std::string DistanceText(float miles) {
    // The doubled percent sign survives this first pass as a single one, so 3.4 miles looks up
    // "%.1f Miles" before the number goes in.
    const std::string format = FormatText("%%.1f %@", {Localized(PluralizeIf("Mile", miles != 1.0f))});
    return FillFloatFormat(Localized(format), miles);
}

std::string StepWord(std::int64_t count) { return Localized(PluralizeUnlessOne(static_cast<long>(count), "Step")); }

std::string StepsText(std::int64_t count) { return FormatText("%d %@", {count, StepWord(count)}); }

std::string SleepDurationText(double seconds) {
    // The first pass sets the unit word and leaves "%@" for the duration: 27000 seconds gives "%@
    // Hours", then "7:30 Hours".
    const std::string format = FormatText("%%@ %@", {Localized(PluralizeIf("Hour", seconds != 3600))});
    return FormatText(Localized(format), {DurationStringHoursMinutes(seconds)});
}

std::string CaloriesBurnedText(float calories) {
    if (std::lround(calories) == 1) return Localized("1 Calorie Burned");
    return FillFloatFormat(Localized("%.0f Calories Burned"), calories);
}

std::int64_t WaterAmountInUnit(std::int64_t fluidOunces, std::uint64_t unit) {
    // Any unit other than 0 takes the millilitre path, and the final cast there drops the
    // fraction.
    if (unit == 0) return fluidOunces;
    return static_cast<std::int64_t>(CupsToMilliliters(static_cast<float>(FluidOuncesToCups(static_cast<int>(fluidOunces)))));
}

namespace {

std::string otherSources(bool healthStore, bool fitnessTracker) {
    std::string text;
    if (healthStore) text = Localized("Health App");
    // The comma is added only when a name already stands before it, so one source alone has no
    // separator.
    if (fitnessTracker) text += (text.empty() ? "" : ", ") + Localized("Fitbit");
    return text;
}

} // namespace

std::string ExerciseOtherSourcesText() {
    return otherSources(MNHealthKitIntegrationService::sharedService().enabledExerciseImport(),
                        MNFitbitService::sharedService().enabledExerciseImport());
}

std::string NutritionOtherSourcesText() {
    return otherSources(MNHealthKitIntegrationService::sharedService().enabledNutritionImport(),
                        MNFitbitService::sharedService().enabledNutritionImport());
}

std::string SleepOtherSourcesText() {
    return otherSources(MNHealthKitIntegrationService::sharedService().enabledSleepImport(),
                        MNFitbitService::sharedService().enabledSleepImport());
}

std::string StepsOtherSourcesText() {
    return otherSources(MNHealthKitIntegrationService::sharedService().enabledStepsImport(),
                        MNFitbitService::sharedService().enabledStepImport());
}
