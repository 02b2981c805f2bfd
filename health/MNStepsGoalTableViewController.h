/*
 * Sets up the typed goal screen for steps: it gives the label and field width, and reads and
 * stores the goal as text.
 */
#pragma once
#include "health/MNTypedGoalTableViewController.h"

// The daily steps aimed at.
class MNStepsGoalTableViewController : public MNTypedGoalTableViewController {
public:
    explicit MNStepsGoalTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : MNTypedGoalTableViewController("Steps Goal", 180, style) {}

protected:
    std::string currentText() const override;
    bool store(const std::string& text) override;
};
