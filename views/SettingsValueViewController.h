#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/MNValuePickerView.h"

// What the one-column value screens of the general settings share: a table inside
// `contentSubview` below the bars, and the slide-up picker kept above the bottom inset. While
// the picker is up the table takes no touches; Done gives them back.
class SettingsValueViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public MNValuePickerViewDelegate {
public:
    explicit SettingsValueViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}
    const std::string& interfaceFile() const { return interfaceFile_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    ui::View* contentSubview() const { return contentSubview_.get(); }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    double viewBottomInset() const { return viewBottomInset_; }

    void loadValuePickerWithValues(std::vector<std::string> values, int selectedIndex, const std::string& context);
    void valuePickerViewDidFinish(MNValuePickerView&) override;

protected:
    // Opens a picker from a row tap: the table stops taking touches until Done.
    void openPicker(ui::TableView& table, ui::IndexPath ip, std::vector<std::string> values, int selectedIndex,
                    const std::string& context);
    // A value cell: detail on the right, disclosure indicator, text shrinking to fit.
    static std::shared_ptr<ui::TableViewCell> valueCell(ui::TableView& table, double minimumScale = 0.5);

private:
    std::string interfaceFile_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> tableView_;
    double viewBottomInset_ = 0;
};

// "4 Days", "1 Day" or, with the format "%%d %@ Before Period", "12 Days Before Period": the
// unit made plural unless the count is 1, the whole key looked up, then the count filled in.
std::string DayCountText(int count, const std::string& format = "%%d %@");

class PeriodDaysViewController : public SettingsValueViewController {
public:
    explicit PeriodDaysViewController(std::string interfaceFile = "PeriodDaysViewController")
        : SettingsValueViewController(std::move(interfaceFile)) {}
    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex) override;
};

class DefaultCycleViewController : public SettingsValueViewController, public ui::AlertViewDelegate {
public:
    explicit DefaultCycleViewController(std::string interfaceFile = "DefaultCycleViewController")
        : SettingsValueViewController(std::move(interfaceFile)) {}
    void viewDidLoad() override;
    void switchValueChanged(ui::Switch& control);
    void defaultCycleChanged(bool on);
    void didDismissWithButtonIndex(ui::AlertView&, int buttonIndex) override;

    int numberOfRows(ui::TableView&, int) override { return 4; }
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex) override;
};

class DefaultOvulationViewController : public SettingsValueViewController {
public:
    explicit DefaultOvulationViewController(std::string interfaceFile = "DefaultOvulationViewController")
        : SettingsValueViewController(std::move(interfaceFile)) {}
    void viewDidLoad() override;
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void valuePickerView(MNValuePickerView& panel, int didSelectIndex) override;
};
