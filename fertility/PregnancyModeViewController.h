#pragma once
// The pregnancy mode screen: the switch that starts a pregnancy (recording its due date) or leads
// to the end-of-pregnancy screen, and the due date, which the date panel moves.

#include <memory>
#include <string>

#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNDatePickerView.h"

class PregnancyModeViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public MNDatePickerViewDelegate {
public:
    // Days from the newest period start to the estimated due date.
    static constexpr int kDaysToDueDate = 280;

    explicit PregnancyModeViewController(std::string interfaceFile = "PregnancyModeViewController")
        : interfaceFile_(std::move(interfaceFile)) {}
    ~PregnancyModeViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }
    // Set before the view loads: the root of a navigation controller the home screen presents.
    bool isFromMain() const { return isFromMain_; }
    void setIsFromMain(bool on) { isFromMain_ = on; }
    double viewBottomInset() const { return viewBottomInset_; }
    ui::Switch& pregnancySwitch() { return *pregnancySwitch_; }
    ui::TableView& tableView() { view(); return *tableView_; }

    // The switch's action: on records the pregnancy, off opens the end-of-pregnancy screen.
    void enablePregnancyMode();
    void showDatePicker();
    void loadPregnancyOffReasonVC();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) override;

private:
    static bool modeOn();

    std::string interfaceFile_;
    bool isFromMain_ = false;
    double viewBottomInset_ = 0;
    std::shared_ptr<ui::Switch> pregnancySwitch_;
    std::shared_ptr<ui::TableView> tableView_;
};
