#pragma once
// The slide-up panel that picks the day and the time of a weekly, monthly or every-x-days
// reminder in one step: a day wheel, then hour, minute (five-minute steps) and AM/PM.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "views/MNSlideUpPanel.h"

class MNIntervalTimePickerView;

// Every message is optional. A day callback answers whether it was heard; the default answers
// false, and the panel then keeps its values as they were.
class MNIntervalTimePickerViewDelegate : public virtual ui::Object {
public:
    virtual bool intervalTimePickerViewDidSelectDayOfWeek(MNIntervalTimePickerView&, int dayOfWeek, foundation::Date time) {
        return false;
    }
    virtual bool intervalTimePickerViewDidSelectDayOfMonth(MNIntervalTimePickerView&, int dayOfMonth, foundation::Date time) {
        return false;
    }
    virtual bool intervalTimePickerViewDidSelectDayInterval(MNIntervalTimePickerView&, int dayInterval, foundation::Date time) {
        return false;
    }
    // "Done" tapped; the panel hides itself afterwards.
    virtual void intervalTimePickerViewDidFinish(MNIntervalTimePickerView&) {}
};

class MNIntervalTimePickerView : public MNSlideUpPanel, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    enum Mode : int { DayOfWeekMode = 0, DayOfMonthMode = 1, DayIntervalMode = 2 };
    static constexpr double kHeight = 261;
    static constexpr double kWheelWidths[4] = {160, 40, 40, 60};

    // A day index outside the weekday names shows the first weekday. The day of the month
    // (1-31) and the interval (2-90) are brought into their lists.
    static std::shared_ptr<MNIntervalTimePickerView> withDayOfWeek(int dayOfWeek, foundation::Date time,
                                                                   ui::Weak<MNIntervalTimePickerViewDelegate> delegate);
    static std::shared_ptr<MNIntervalTimePickerView> withDayOfMonth(int dayOfMonth, foundation::Date time,
                                                                    ui::Weak<MNIntervalTimePickerViewDelegate> delegate);
    static std::shared_ptr<MNIntervalTimePickerView> withDayInterval(int dayInterval, foundation::Date time,
                                                                     ui::Weak<MNIntervalTimePickerViewDelegate> delegate);

    Mode mode() const { return mode_; }
    foundation::Date time() const { return time_; }
    int dayOfWeek() const { return dayOfWeek_; }
    int dayOfMonth() const { return dayOfMonth_; }
    int dayInterval() const { return dayInterval_; }
    MNIntervalTimePickerViewDelegate* delegate() const { return delegate_.get(); }
    ui::PickerView& pickerView() { return *picker_; }
    ui::Button& doneButton() { return *doneButton_; }
    const std::vector<std::string>& intervalArray() const { return intervalArray_; }
    const std::vector<std::string>& hoursArray() const { return hoursArray_; }
    const std::vector<std::string>& minutesArray() const { return minutesArray_; }
    const std::vector<std::string>& ampmArray() const { return ampmArray_; }

    // "Done".
    void save();

    int numberOfComponents(ui::PickerView&) override { return 4; }
    int numberOfRows(ui::PickerView&, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView&, int row, int component) override;
    std::optional<double> widthForComponent(ui::PickerView&, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

    // Use the factories; public for make_shared.
    explicit MNIntervalTimePickerView(const ui::Rect& frame);

protected:
    ui::Button* returnButton() const override { return doneButton_.get(); }
    void sendWillShow() override;

private:
    void setup(Mode mode, foundation::Date time, ui::Weak<MNIntervalTimePickerViewDelegate> delegate);
    const std::vector<std::string>* column(int component) const;
    void setPickerViewIntervalSelection();
    void setPickerViewTimeSelections();

    Mode mode_ = DayOfWeekMode;
    foundation::Date time_;
    int dayOfWeek_ = 0;
    int dayOfMonth_ = 1;
    int dayInterval_ = 2;
    std::vector<std::string> intervalArray_, hoursArray_, minutesArray_, ampmArray_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ui::Button> doneButton_;
    ui::Weak<MNIntervalTimePickerViewDelegate> delegate_;
};
