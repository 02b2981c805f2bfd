#pragma once
// The slide-up month and year panel: a month column and a year column under a top bar with
// Cancel and Go. It reports only on Go and Cancel.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "views/MNSlideUpPanel.h"

class MNDateMonthYearPickerView;

// Every message is optional.
class MNDateMonthYearPickerViewDelegate : public virtual ui::Object {
public:
    // Go tapped, with month 1 to 12 and the year; the panel then hides.
    virtual void dateMonthYearPickerView(MNDateMonthYearPickerView& panel, long didSelectMonth, long year) {}
    // Cancel tapped; the panel then hides.
    virtual void dateMonthYearPickerViewDidCancel(MNDateMonthYearPickerView& panel) {}
};

class MNDateMonthYearPickerView : public MNSlideUpPanel,
                                  public ui::PickerViewDataSource,
                                  public ui::PickerViewDelegate {
public:
    static constexpr double kHeight = 261;

    MNDateMonthYearPickerView(long month, long year, ui::Weak<MNDateMonthYearPickerViewDelegate> delegate);

    ui::PickerView& pickerView() { return *picker_; }
    // The first year shown and the number of years: the calendar's maximum range of the year.
    ui::YearRange yearRange() const { return yearRange_; }
    // The calendar's month names, as shown.
    const std::vector<std::string>& monthNames() const { return monthNames_; }
    MNDateMonthYearPickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNDateMonthYearPickerViewDelegate> delegate) { delegate_ = delegate; }
    ui::Button& goButton() { return *goButton_; }
    ui::Button& cancelButton() { return *cancelButton_; }

    // Go, Cancel.
    void save();
    void cancel();

    int numberOfComponents(ui::PickerView&) override { return 2; }
    int numberOfRows(ui::PickerView&, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView&, int row, int component) override;

protected:
    ui::Button* returnButton() const override { return goButton_.get(); }
    ui::Button* escapeButton() const override { return cancelButton_.get(); }

private:
    ui::YearRange yearRange_;
    std::vector<std::string> monthNames_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ui::Button> goButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    ui::Weak<MNDateMonthYearPickerViewDelegate> delegate_;
};
