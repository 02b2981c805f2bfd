/*
 * Declares a one-row table screen that is also the delegate of its own value picker. A row tap
 * opens the picker, whose callbacks change the held feet and inches until it reports that it has
 * finished.
 */
#pragma once
#include "platform/ui/TableViewController.h"
#include "views/MNValuePickerView.h"

// The user's height in feet and inches, picked in two columns and stored in inches the moment a
// wheel stops.
class MNHeightTableViewController : public ui::TableViewController, public MNValuePickerViewDelegate {
public:
    explicit MNHeightTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    bool isPicking() const { return isPicking_; }
    int feet() const { return feet_; }
    int inches() const { return inches_; }
    double viewBottomInset() const { return viewBottomInset_; }

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex, int forComponent) override;
    void valuePickerViewDidFinish(MNValuePickerView&) override;

private:
    // True from the row tap until the picker finishes; the table does not scroll meanwhile.
    bool isPicking_ = false;
    int feet_ = 0;
    int inches_ = 0;
    // Bottom safe-area inset, zero until the first layout pass.
    double viewBottomInset_ = 0;
};
