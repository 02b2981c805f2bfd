#pragma once
// Changes the day of a recorded period start together with its end, or the end day of a
// pregnancy, or deletes either. Read-only in companion mode.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/Period.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"

class EditPeriodViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public MNDatePickerViewDelegate,
                                 public ui::LinkLabelDelegate,
                                 public ui::AlertViewDelegate {
public:
    static constexpr long kDeleteAlertTag = 500;
    static constexpr long kStartAfterEndAlertTag = 501;

    explicit EditPeriodViewController(std::string interfaceFile = "EditPeriodViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    const Period& period() const { return period_; }
    void setPeriod(const Period& period) { period_ = period; }
    // For a start: its recorded end, or an unstored end on the last default period day.
    const std::optional<Period>& endPeriod() const { return endPeriod_; }
    std::int32_t editPeriodType() const { return editPeriodType_; }
    std::shared_ptr<ui::TableView> editPeriodTableView() const { return editPeriodTableView_; }
    // The ignored-cycle notice, once built; shown only while the table carries it.
    std::shared_ptr<ui::View> footerView() const { return footerView_; }
    std::shared_ptr<ui::LinkLabel> footerLabel() const { return footerLabel_; }
    double viewBottomInset() const { return viewBottomInset_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    void showDatePickerForPeriod(const Period& record);
    // Whether the new day was saved; a refused day leaves the record as it was.
    bool updatePeriodToDate(foundation::Date date);
    // Strictly a later day than the end; the same day is no conflict.
    bool isPeriodStartLaterThanPeriodEnd() const;
    void showInvalidPeriodEndAlert();
    void showDeletePeriodAlert();
    void showPeriodValidationErrors(const Period& record);
    void updateFooterView();

    // Table.
    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<ui::IndexPath> willSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldHighlightRow(ui::TableView&, ui::IndexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Date panel.
    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;

    void didSelectLinkWithURL(ui::LinkLabel&, const std::string& url) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    bool isStart() const { return period_.type() == Period::PeriodStart; }
    void buildFooterView();

    std::string interfaceFile_;
    Period period_;
    std::optional<Period> endPeriod_;
    std::int32_t editPeriodType_ = Period::PeriodStart;
    std::shared_ptr<ui::TableView> editPeriodTableView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::LinkLabel> footerLabel_;
    double viewBottomInset_ = 0;
};
