#pragma once
// The slide-up cervix panel: position, texture and opening, each a row of three picture
// segments, under a top bar with Done. Touches are reported to the delegate; the starting
// values stay as given.

#include <array>
#include <memory>

#include "views/ImageSegmentedControl.h"
#include "views/MNSlideUpPanel.h"

class MNCOPickerView;

// Every message is optional.
class MNCOPickerViewDelegate : public virtual ui::Object {
public:
    // Any control changed: the three values (selected segment plus one, 0 for a cleared one).
    virtual void coPickerViewDidSelect(MNCOPickerView& panel, int position, int texture, int opening) {}
    // Done tapped; the panel then hides.
    virtual void coPickerViewDidFinish(MNCOPickerView& panel) {}
};

class MNCOPickerView : public MNSlideUpPanel, public ImageSegmentedControlDelegate {
public:
    static constexpr double kHeight = 261;
    static constexpr double kRowHeight = 73;
    static constexpr long kRowTag = 100;
    static constexpr long kControlTag = 200;

    // Every control on its first segment.
    explicit MNCOPickerView(const ui::Rect& frame);
    // Values 0 to 3; 0 selects nothing.
    MNCOPickerView(int position, int texture, int opening, ui::Weak<MNCOPickerViewDelegate> delegate);

    int position() const { return position_; }
    int texture() const { return texture_; }
    int opening() const { return opening_; }
    MNCOPickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNCOPickerViewDelegate> delegate) { delegate_ = delegate; }

    ImageSegmentedControl& positionImageSegmentedControl() { return *controls_[0]; }
    ImageSegmentedControl& textureImageSegmentedControl() { return *controls_[1]; }
    ImageSegmentedControl& openingImageSegmentedControl() { return *controls_[2]; }
    ui::Button& doneButton() { return *doneButton_; }

    // Done: tells the delegate, then hides.
    void save();
    void didSelectImageSegmentedControl(ImageSegmentedControl& control) override;

protected:
    ui::Button* returnButton() const override { return doneButton_.get(); }
    double contentHeight() const override { return kHeight; }

private:
    void setupUI();

    int position_ = 0, texture_ = 0, opening_ = 0;
    ui::Weak<MNCOPickerViewDelegate> delegate_;
    std::array<std::shared_ptr<ImageSegmentedControl>, 3> controls_;
    std::shared_ptr<ui::Button> doneButton_;
};
