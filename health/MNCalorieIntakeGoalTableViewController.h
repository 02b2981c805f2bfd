/*
 * Hands the title and the number 100 to the shared typed-goal screen and adds only how this goal
 * is read and stored.
 */
#pragma once
#include "health/MNTypedGoalTableViewController.h"

// The daily kilocalories eaten aimed at.
class MNCalorieIntakeGoalTableViewController : public MNTypedGoalTableViewController {
public:
    explicit MNCalorieIntakeGoalTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNTypedGoalTableViewController("Calorie Intake Goal", 100, style) {}

protected:
    std::string currentText() const override;
    bool store(const std::string& text) override;
};
