#include "health/MNStepsGoalTableViewController.h"

#include <cstdlib>

#include "model/DBInfo.h"

std::string MNStepsGoalTableViewController::currentText() const { return std::to_string(DBInfo::stepsGoal()); }

void MNStepsGoalTableViewController::store(const std::string& text) {
    DBInfo::setStepsGoal(std::strtoll(text.c_str(), nullptr, 10));
}
