#pragma once
// The number texts of the lifestyle tab and its day screens, each built in one place.

#include <cstdint>
#include <string>

// "1 Calorie", "0 Calories", "1850 Calories".
std::string CaloriesText(float calories);
// "1.0 Mile", "3.4 Miles": the format is made for the unit word, then looked up whole.
std::string DistanceText(float miles);
// "Step" for 1, else "Steps", looked up.
std::string StepWord(std::int64_t count);
// "8042 Steps".
std::string StepsText(std::int64_t count);
// "1:00 Hour", "7:30 Hours".
std::string SleepDurationText(double seconds);
// "1 Calorie Burned" when the total rounds to 1, else "%.0f Calories Burned".
std::string CaloriesBurnedText(float calories);
// The water as the unit shows it: fluid ounces for unit 0, else the whole cups in millilitres.
std::int64_t WaterAmountInUnit(std::int64_t fluidOunces, std::uint64_t unit);
// Fills the first float field of a format ("%.0f", "%.1f", "%.2f") with the value; "%%" gives "%".
std::string FillFloatFormat(const std::string& format, double value);
// The imports that are on for a day screen's entries, as its "Other sources" row names them:
// "Health App", "Fitbit", both ("Health App, Fitbit"), or "".
std::string ExerciseOtherSourcesText();
std::string NutritionOtherSourcesText();
std::string SleepOtherSourcesText();
std::string StepsOtherSourcesText();
