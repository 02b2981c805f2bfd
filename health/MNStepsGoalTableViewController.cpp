/*
 * Links the typed goal screen to the stored steps goal, as decimal text; text without leading
 * digits stores 0.
 */
#include "health/MNStepsGoalTableViewController.h"

#include <cstdlib>

#include "model/DBInfo.h"

std::string MNStepsGoalTableViewController::currentText() const { return std::to_string(DBInfo::stepsGoal()); }

bool MNStepsGoalTableViewController::store(const std::string& text) {
    return DBInfo::setStepsGoal(std::strtoll(text.c_str(), nullptr, 10));
}
