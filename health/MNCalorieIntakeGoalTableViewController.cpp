/*
 * Reads and writes the calorie intake goal in DBInfo as text for the typed-goal base screen.
 */
#include "health/MNCalorieIntakeGoalTableViewController.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/DBInfo.h"

std::string MNCalorieIntakeGoalTableViewController::currentText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", DBInfo::calorieIntakeGoal());
    return text;
}

bool MNCalorieIntakeGoalTableViewController::store(const std::string& text) {
    // Text without a leading number gives 0; infinity and NaN are stored as 0 too.
    const float calories = std::strtof(text.c_str(), nullptr);
    return DBInfo::setCalorieIntakeGoal(std::isfinite(calories) ? calories : 0);
}
