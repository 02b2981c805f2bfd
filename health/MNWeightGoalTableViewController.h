#pragma once
#include <optional>
#include <string>

#include "platform/ui/TableViewController.h"
#include "views/MNNumericKeyboardView.h"

// The goal weight in the display unit, typed on a slide-up keypad and stored (in pounds) at
// every key and at Done.
class MNWeightGoalTableViewController : public ui::TableViewController, public MNNumericKeyboardViewDelegate {
public:
    explicit MNWeightGoalTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    bool isPicking() const { return isPicking_; }
    double viewBottomInset() const { return viewBottomInset_; }

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void numericKeyboardViewDidUpdate(MNNumericKeyboardView& panel) override;
    void numericKeyboardViewDidFinish(MNNumericKeyboardView& panel) override;

    void loadWeightPicker();
    // A value in the display unit: above 0 converted to pounds when the unit is kg.
    static void updateGoalWeightWithValue(float value);
    // The goal in the display unit: "%.1f", or "0".
    static std::string goalText();

private:
    bool isPicking_ = false;
    double viewBottomInset_ = 0;
    // What the keypad shows while it is open.
    std::optional<std::string> typed_;
};
