#pragma once
// A goal typed on the number pad into a text field at the end of its one row, stored when the
// screen is popped (not when a screen is pushed over it). No check is made: an empty field
// stores 0.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

class MNTypedGoalTableViewController : public ui::TableViewController {
public:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    ui::TextField& valueTextField() { return *valueTextField_; }

protected:
    MNTypedGoalTableViewController(std::string label, double fieldWidth, ui::TableViewStyle style)
        : ui::TableViewController(style), label_(std::move(label)), fieldWidth_(fieldWidth) {}
    virtual std::string currentText() const = 0;
    // False when the goal could not be stored.
    [[nodiscard]] virtual bool store(const std::string& text) = 0;

private:
    std::string label_;
    double fieldWidth_;
    std::shared_ptr<ui::TextField> valueTextField_;
};
