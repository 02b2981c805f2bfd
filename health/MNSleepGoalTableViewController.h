/*
 * Declares a one-row table screen that is also the delegate of its own value picker: the row opens
 * the panel, and the panel's two callbacks store the chosen hours and end the picking.
 */
#pragma once
#include "platform/ui/TableViewController.h"
#include "views/MNValuePickerView.h"

// The hours of sleep aimed at, picked on a slide-up panel of 1 to 24 hours and stored at every
// wheel selection.
class MNSleepGoalTableViewController : public ui::TableViewController, public MNValuePickerViewDelegate {
public:
    // Given to the panel when it opens and compared in valuePickerView, which ignores a panel with
    // another context.
    static constexpr const char* PickerContext = "sleepGoal";

    explicit MNSleepGoalTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    bool isPicking() const { return isPicking_; }
    double viewBottomInset() const { return viewBottomInset_; }

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex) override;
    void valuePickerViewDidFinish(MNValuePickerView&) override;

    // "8 Hours", "1 Hour".
    static std::string goalText(std::int64_t hours);

private:
    bool isPicking_ = false;
    // Taken from the safe area at each layout; 0 until the first one.
    double viewBottomInset_ = 0;
};
