/*
 * Builds the date panel once and lets setShowSkin switch it between two looks. Cancel and Save
 * each consist of a button and a label lying over it: the skinned look shows the labels above the
 * buttons' pictures, the plain one hides them and relies on the button titles. Input goes from the
 * controls to save(), cancel() or datePickerChanged() and on to the weakly held delegate. The
 * overridden panel hooks resize the background picture and report showing and hiding to the same
 * delegate.
 */
#include "views/MNDatePickerView.h"

#include "model/DateFunctions.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "views/Skin.h"

using foundation::Localized;

// A given limit counts only where it is tighter than the carried range; otherwise, or when absent,
// the range's own end is used. If days 1 to 100 are carried, an earliest of 20 and a latest of 150
// give 20 to 100.
void LimitToRecordDays(ui::DatePicker& picker, foundation::OptionalDate earliest, foundation::OptionalDate latest) {
    const foundation::Date first = EarliestRecordDate(), last = LatestRecordDate();
    picker.setMinimumDate(earliest && *earliest > first ? *earliest : first);
    picker.setMaximumDate(latest && *latest < last ? *latest : last);
}

MNDatePickerView::MNDatePickerView(const std::string& title, foundation::Date date,
                                   ui::Weak<MNDatePickerViewDelegate> delegate)
    : MNDatePickerView(title, date, static_cast<long>(ui::DatePickerMode::Date), true, delegate) {}

MNDatePickerView::MNDatePickerView(const std::string& title, foundation::Date date, long mode, bool withSkin,
                                   ui::Weak<MNDatePickerViewDelegate> delegate)
    : MNSlideUpPanel({0, 0, ApplicationFrameSize().width, kHeight}) {
    const double w = frame().width;
    setBackgroundColor(ui::Color::whiteColor());

    topBar_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, kTopBarHeight});
    topBar_->setBackgroundColor(MNPanelTopBarColor());
    addSubview(topBar_);

    datePicker_ = std::make_shared<ui::DatePicker>();
    // The picker is asked for the height it wants at this width; the 0 is only a placeholder for
    // the height.
    datePicker_->setFrame({0, 48, w, datePicker_->sizeThatFits({w, 0}).height});
    datePicker_->setDatePickerMode(ui::DatePickerMode::Date);
    datePicker_->addTarget(this, &MNDatePickerView::datePickerChanged, ui::ControlEvent::ValueChanged);
    addSubview(datePicker_);

    // Later subviews lie in front, so this picture covers the bar's colour while the title,
    // buttons and labels added below stay visible on it.
    topbarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, kTopBarHeight});
    addSubview(topbarImageView_);
    // The skin's picture lies over the picker; it is drawn to let the wheels show through.
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, kTopBarHeight, w, 216});
    addSubview(backgroundImageView_);

    // Leaving 86 points free on both sides keeps the title centred and clear of the buttons, which
    // reach 63 points in from either edge.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{86, 2, w - 172, 39});
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setNumberOfLines(5);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(titleLabel_);

    saveButton_ = MNMakePanelButton({w - 63, 4, 55, 35}, Localized("Save"));
    saveButton_->addTarget(this, &MNDatePickerView::save, ui::ControlEvent::TouchUpInside);
    addSubview(saveButton_);
    cancelButton_ = MNMakePanelButton({8, 4, 55, 35}, Localized("Cancel"));
    cancelButton_->addTarget(this, &MNDatePickerView::cancel, ui::ControlEvent::TouchUpInside);
    addSubview(cancelButton_);

    auto makeLabel = [](const ui::Rect& frame, const std::string& text) {
        auto label = std::make_shared<ui::Label>(frame, text);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setMinimumScaleFactor(0.5);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setBackgroundColor(ui::Color::clear());
        // The label lies over its button, so it has to let taps through to it.
        label->setUserInteractionEnabled(false);
        return label;
    };
    cancelLabel_ = makeLabel({9, 5, 53, 34}, Localized("Cancel"));
    addSubview(cancelLabel_);
    saveLabel_ = makeLabel({w - 62, 5, 53, 34}, Localized("Save"));
    addSubview(saveLabel_);

    titleLabel_->setText(Localized(title));
    datePicker_->setDate(date);
    datePicker_->setDatePickerMode(static_cast<ui::DatePickerMode>(mode));
    // Has to follow the creation of all the views above, since it sets up the labels, the buttons
    // and both pictures.
    setShowSkin(withSkin);
    // Set last, so the setDate call above cannot report a change to the delegate.
    delegate_ = delegate;
}

// Button and label are separate views, so both are hidden. A later setShowSkin(true) shows the
// label again, so choose the look before calling this.
void MNDatePickerView::hideCancelOption() {
    cancelButton_->setHidden(true);
    cancelLabel_->setHidden(true);
}

// The label carries the word in the skinned look and the button's title in the plain one; setting
// both keeps them equal when the look changes. The title is used as given, without a lookup in
// Localized.
void MNDatePickerView::setSaveOptionTitle(const std::string& title) {
    saveLabel_->setText(title);
    saveButton_->setTitle(title, ui::ControlState::Normal);
}

void MNDatePickerView::setShowSkin(bool showSkin) {
    ui::Font font = showSkin ? ui::Font::named("Georgia-Bold", 15) : ui::Font::boldSystemFont(17);
    ui::Color textColor = showSkin ? ui::Color::whiteColor() : ui::Color::black();
    ui::Color buttonColor = showSkin ? MNPanelTopBarColor() : ui::Color::clear();

    for (auto* label : {titleLabel_.get(), cancelLabel_.get(), saveLabel_.get()}) {
        label->setFont(font);
        label->setTextColor(textColor);
    }
    // Both looks first pass through the plain state, with labels hidden and pictures cleared, so a
    // switch away from a skin leaves none of its pictures behind. The skinned look then builds on
    // that.
    cancelLabel_->setHidden(true);
    saveLabel_->setHidden(true);

    for (auto* button : {cancelButton_.get(), saveButton_.get()}) {
        button->setBackgroundColor(buttonColor);
        button->setImage(nullptr, ui::ControlState::Normal);
        button->setImage(nullptr, ui::ControlState::Highlighted);
    }
    topbarImageView_->setImage(nullptr);
    backgroundImageView_->setImage(nullptr);
    if (!showSkin) return;

    cancelLabel_->setHidden(false);
    saveLabel_->setHidden(false);
    std::string folder = MNSkin::currentFolderPath();
    // With no skin folder the pictures are null, and the white titles stand on the plain bar and
    // button colours set above.
    auto picture = [&](const char* file) -> ui::ImageRef {
        return folder.empty() ? nullptr : ui::Image::fromFile(folder + "/" + file);
    };
    backgroundImageView_->setImage(picture("datepicker.png"));
    topbarImageView_->setImage(picture("datepickertop.png"));
    ui::ImageRef normal = picture("datepickerunpressed.png");
    ui::ImageRef pressed = picture("datepickerpressed.png");
    for (auto* button : {cancelButton_.get(), saveButton_.get()}) {
        button->setImage(normal, ui::ControlState::Normal);
        button->setImage(pressed, ui::ControlState::Highlighted);
    }
}

void MNDatePickerView::save() {
    auto keep = weak_from_this().lock(); // the delegate may let go of the host
    if (auto* d = delegate_.get()) d->datePickerView(*this, datePicker_->date());
    hide();
}

void MNDatePickerView::cancel() {
    // Held for the same reason as in save(): hide() still runs on this object after the delegate
    // returns.
    auto keep = weak_from_this().lock();
    if (auto* d = delegate_.get()) d->datePickerViewDidCancel(*this);
    hide();
}

void MNDatePickerView::datePickerChanged() {
    if (auto* d = delegate_.get()) d->datePickerViewDidUpdateToDate(*this, datePicker_->date());
}

// The picture is 216 points high without an inset; an inset of 34 makes it 250, still starting
// under the top bar.
void MNDatePickerView::prepareToShow(float bottomInset) {
    // The skin's picture also covers the inset strip.
    backgroundImageView_->setFrame({0, kTopBarHeight, frame().width, static_cast<double>(bottomInset) + 216});
}

void MNDatePickerView::sendWillShow() {
    if (auto* d = delegate_.get()) d->datePickerViewWillShow(*this);
}

void MNDatePickerView::sendWillHide() {
    if (auto* d = delegate_.get()) d->datePickerViewWillHide(*this);
}
