#pragma once
// The slide-up date panel: a top bar with Cancel, a title and Save over the platform's date
// picker, in a plain or a skinned look.

#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "views/MNSlideUpPanel.h"

class MNDatePickerView;

// Every message is optional. `datePickerView:didSaveDate:` is `datePickerView`; its sibling
// `datePickerView:didUpdateToDate:` takes the same arguments and so carries its full name.
class MNDatePickerViewDelegate : public virtual ui::Object {
public:
    // Save tapped, with the picker's date; the panel then hides.
    virtual void datePickerView(MNDatePickerView& panel, foundation::Date didSaveDate) {}
    // Cancel tapped; the panel then hides.
    virtual void datePickerViewDidCancel(MNDatePickerView& panel) {}
    // Each value change while the user turns the picker.
    virtual void datePickerViewDidUpdateToDate(MNDatePickerView& panel, foundation::Date date) {}
    virtual void datePickerViewWillShow(MNDatePickerView& panel) {}
    virtual void datePickerViewWillHide(MNDatePickerView& panel) {}
};

// Limits a picker of record days to the days the program carries (EarliestRecordDate() to
// LatestRecordDate()), and within them to `earliest` ... `latest` where given: every panel that
// picks a day for a record uses it, so none offers a day a backup could not carry.
void LimitToRecordDays(ui::DatePicker& picker, foundation::OptionalDate earliest = std::nullopt,
                       foundation::OptionalDate latest = std::nullopt);

class MNDatePickerView : public MNSlideUpPanel {
public:
    static constexpr double kHeight = 261;

    // Date mode, skinned.
    MNDatePickerView(const std::string& title, foundation::Date date, ui::Weak<MNDatePickerViewDelegate> delegate);
    // `mode`: the platform's date-picker modes (0 time, 1 date, 2 date and time).
    MNDatePickerView(const std::string& title, foundation::Date date, long mode, bool withSkin,
                     ui::Weak<MNDatePickerViewDelegate> delegate);

    ui::DatePicker& datePicker() { return *datePicker_; }
    MNDatePickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNDatePickerViewDelegate> delegate) { delegate_ = delegate; }
    ui::Label& titleLabel() { return *titleLabel_; }
    ui::Label& saveLabel() { return *saveLabel_; }
    ui::Label& cancelLabel() { return *cancelLabel_; }
    ui::Button& saveButton() { return *saveButton_; }
    ui::Button& cancelButton() { return *cancelButton_; }
    ui::ImageView& backgroundImageView() { return *backgroundImageView_; }
    ui::ImageView& topbarImageView() { return *topbarImageView_; }

    // Leaves Save as the only button.
    void hideCancelOption();
    // The Save label's text and the Save button's normal title.
    void setSaveOptionTitle(const std::string& title);
    // The plain look, or the current skin's pictures with white Georgia titles.
    void setShowSkin(bool showSkin);

    // Top-bar actions; both end in hide().
    void save();
    void cancel();
    // The picker's value-changed action.
    void datePickerChanged();

protected:
    ui::Button* returnButton() const override { return saveButton_.get(); }
    ui::Button* escapeButton() const override { return cancelButton_.get(); }
    bool keepsOwnWidth() const override { return true; }
    void prepareToShow(float bottomInset) override;
    void sendWillShow() override;
    void sendWillHide() override;

private:
    std::shared_ptr<ui::View> topBar_;
    std::shared_ptr<ui::DatePicker> datePicker_;
    std::shared_ptr<ui::ImageView> topbarImageView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> saveButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Label> cancelLabel_;
    std::shared_ptr<ui::Label> saveLabel_;
    ui::Weak<MNDatePickerViewDelegate> delegate_;
};
