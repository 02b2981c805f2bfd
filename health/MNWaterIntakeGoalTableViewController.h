#pragma once
#include <memory>

#include "platform/ui/PickerView.h"
#include "platform/ui/TableViewController.h"

class MNHeaderBodyTableViewCell;

// The water aimed at each day and the unit it is shown in: a unit section with a checkmark, and
// a goal row that opens into a picker of 1 to 20 cups in the unit, stored at every selection.
class MNWaterIntakeGoalTableViewController : public ui::TableViewController,
                                             public ui::PickerViewDataSource,
                                             public ui::PickerViewDelegate {
public:
    static constexpr int Cups = 20;
    static constexpr double RowHeight = 44;

    explicit MNWaterIntakeGoalTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    int numberOfComponents(ui::PickerView&) override { return 1; }
    int numberOfRows(ui::PickerView&, int) override { return Cups; }
    std::optional<std::string> titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

    ui::PickerView& goalPickerView() { return *goalPickerView_; }
    bool isShowingGoalPicker() const { return isShowingGoalPicker_; }
    // "64 fl oz", "1920 ml".
    static std::string goalText();

private:
    std::shared_ptr<ui::PickerView> goalPickerView_;
    std::shared_ptr<MNHeaderBodyTableViewCell> goalCell_;
    bool isShowingGoalPicker_ = false;
};
