#pragma once
// The end-of-pregnancy screen: the user says how the pregnancy ended (a delivery, a miscarriage
// on a chosen day, or the mode turned on by mistake) and returns to the root screen.

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"

class PregnancyOffReasonViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public MNDatePickerViewDelegate {
public:
    explicit PregnancyOffReasonViewController(std::string interfaceFile = "PregnancyOffReasonViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    ~PregnancyOffReasonViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }
    ui::TableView& reasonOffTableView() { view(); return *reasonOffTableView_; }
    // 1 while the miscarriage date panel is up (its row then bears the checkmark), else 0.
    float choosingMiscarriageReason() const { return choosingMiscarriageReason_; }
    double viewBottomInset() const { return viewBottomInset_; }

    void loadPregnancyDeliveryVC();
    void loadDatePicker();
    void deletePregnancyLog();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;
    void datePickerViewDidCancel(MNDatePickerView& panel) override;

private:
    // Without a pregnancy record there is nothing to end or move: the mode only goes off.
    bool endModeIfNoPregnancy();
    void popToRoot();

    std::string interfaceFile_;
    float choosingMiscarriageReason_ = 0;
    double viewBottomInset_ = 0;
    std::shared_ptr<ui::TableView> reasonOffTableView_;
};
