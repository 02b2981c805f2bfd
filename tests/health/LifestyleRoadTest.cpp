// The runner types a weight, enters calories and taps a cup in the Lifestyle tab, and the day
// note is stored with all three once the editor saves.

#include <string>

#include <gtest/gtest.h>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Each value goes in through its own screen and Save comes last, so one stored row has to show
// what the keypad, the calorie editor and the cups each left in the same note. Steps is opened and
// left without an entry.
TEST(LifestyleRoadTest, WeightCaloriesAndWaterAreSavedWithTheNote) {
    testsupport::TempFolder data;
    auto run = roadtest::runRoad(
        data.path(), "2018-04-02T09:00",
        R"road(launch; wait 1; )road" + roadtest::kPastFirstRun + R"road(; tap "add note"; wait 1; tap "Lifestyle"; tap "Weight (lbs)"; tap "1"; tap "4"; tap "0"; )road"
        R"road(tap "Done"; tap "Nutrition"; tap "Input Calories"; type "450"; wait 1; tap "Done"; back; tap "Water"; )road"
        R"road(tap "Cup 3"; back; tap "Steps"; back; tap "Save")road");
    ASSERT_EQ(run.status, 0) << run.output;
    // The run has ended by now, so the sqlite3 command reads what reached the disk, not what the
    // program held in memory.
    auto stored = roadtest::runCommand(
        "sqlite3 " + roadtest::quoted((data.path() / "documents" / "menolia_0.sqlite").string()) + " " +
        roadtest::quoted("select weight, json_extract(other_data, '$.nutrition_infos[0].calories'), "
                         "json_extract(other_data, '$.nutrition_infos[0].type'), "
                         "json_array_length(other_data, '$.nutrition_infos'), "
                         "json_extract(other_data, '$.water_infos[0].amount') from ptnotes2 where yyyymmdd = 20180402"));
    // The fields follow the select: weight 140, calories 450, type 1 for a meal typed by hand, one
    // meal in the list, and 24 fl oz for three cups of 8.
    EXPECT_EQ(stored.output, "140.0|450.0|1|1|24\n");
}

// A road that leaves with Cancel keeps nothing of what the tab changed.
TEST(LifestyleRoadTest, CancelKeepsNothing) {
    testsupport::TempFolder data;
    auto run = roadtest::runRoad(data.path(), "2018-04-02T09:00",
                                 R"road(launch; wait 1; )road" + roadtest::kPastFirstRun + R"road(; tap "add note"; wait 1; tap "Lifestyle"; tap "Water"; )road"
                                 R"road(tap "Cup 2"; back; tap "Cancel")road");
    ASSERT_EQ(run.status, 0) << run.output;
    // A count prints a line even when the day has no row, so "0" tells an unsaved day from a query
    // that printed nothing.
    auto stored = roadtest::runCommand("sqlite3 " +
                                     roadtest::quoted((data.path() / "documents" / "menolia_0.sqlite").string()) +
                                     " 'select count(*) from ptnotes2 where yyyymmdd = 20180402'");
    EXPECT_EQ(stored.output, "0\n");
}

// Two equal meals are two meals: both are stored, and one more of the same entered after a
// restart of the program joins them.
TEST(LifestyleRoadTest, EqualMealsAreAllStoredAcrossRuns) {
    // Both runs share this folder; the second finds the note that the first one saved.
    testsupport::TempFolder data;
    // The wait comes before Done because the editor enables that button a moment after the typing
    // stops.
    const std::string mealOf450 = R"road(tap "Input Calories"; type "450"; wait 1; tap "Done"; )road";
    // Gives the number of meals and the calories of the first two; a third shows up in the count
    // alone.
    auto meals = [&] {
        return roadtest::runCommand(
            "sqlite3 " + roadtest::quoted((data.path() / "documents" / "menolia_0.sqlite").string()) + " " +
            roadtest::quoted("select json_array_length(other_data, '$.nutrition_infos'), "
                             "json_extract(other_data, '$.nutrition_infos[0].calories'), "
                             "json_extract(other_data, '$.nutrition_infos[1].calories') "
                             "from ptnotes2 where yyyymmdd = 20180402"));
    };
    // The two meals are entered before a single Save, so neither may replace the other while the
    // note is still being edited.
    auto first = roadtest::runRoad(data.path(), "2018-04-02T09:00",
                                   R"road(launch; wait 1; )road" + roadtest::kPastFirstRun +
                                       R"road(; tap "add note"; wait 1; tap "Lifestyle"; tap "Nutrition"; )road" +
                                       mealOf450 + mealOf450 + R"road(back; tap "Save")road");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(meals().output, "2|450.0|450.0\n");

    // The same day at 18:00, so the editor opens on the stored note. The first-run steps are left
    // out, as the folder has already been through them.
    auto second = roadtest::runRoad(data.path(), "2018-04-02T18:00",
                                    R"road(launch; wait 1; tap "add note"; wait 1; tap "Lifestyle"; tap "Nutrition"; )road" +
                                        mealOf450 + R"road(back; tap "Save")road");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(meals().output, "3|450.0|450.0\n");
}

} // namespace
