#pragma once
#include <memory>

#include "platform/ui/TableViewController.h"

namespace ui {
class Label;
class Switch;
} // namespace ui

// The switch for predicting the next period from ovulation plus the luteal length, with an
// explanation below it.
class TTCPredictUsingLutealLengthTableViewController : public ui::TableViewController {
public:
    explicit TTCPredictUsingLutealLengthTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    // The explanation under the row, made on first use.
    const std::shared_ptr<ui::View>& footerView();
    const std::shared_ptr<ui::Label>& explanationFooterLabel() const { return explanationFooterLabel_; }
    // The explanation's three paragraphs, through the string table.
    static std::string explanationText();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;

    void switchValueChanged(ui::Switch& control);

private:
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Label> explanationFooterLabel_;
};
