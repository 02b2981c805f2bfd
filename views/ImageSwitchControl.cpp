/*
 * Flips between off and on at each touch and keeps picture and label in step with the index. The
 * setters and the touch all go through redraw, but only the touch posts a notification, later,
 * from the run loop; an index set in code stays silent.
 */
#include "views/ImageSwitchControl.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"

ImageSwitchControl::ImageSwitchControl(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    imageView_ = std::make_shared<ui::ImageView>(bounds());
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    imageView_->setContentMode(ui::ContentMode::TopLeft);
    addSubview(imageView_);
    label_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 50, 20});
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setFont(ui::Font::boldSystemFont(17));
    addSubview(label_);
    // Uses both subviews, so it has to come after they are made.
    redraw();
}

void ImageSwitchControl::setSelectedIndex(int index) {
    selectedIndex_ = index;
    redraw();
}

void ImageSwitchControl::setSegmentImagesName(const std::string& name) {
    segmentImagesName_ = name;
    redraw();
}

void ImageSwitchControl::redraw() {
    imageView_->setImage(ui::Image::named(segmentImagesName_ + std::to_string(selectedIndex_) + ".png"));
    ui::Rect image = imageView_->frame();
    ui::Rect f = label_->frame();
    f.y = image.y + 4;
    // Any index other than 0 counts as on for the label, while the picture's name takes the number
    // itself.
    if (selectedIndex_ != 0) {
        label_->setText(foundation::Localized("ON"));
        label_->setTextColor(ui::Color::whiteColor());
        f.x = 4;
    } else {
        label_->setText(foundation::Localized("OFF"));
        label_->setTextColor(ui::Color::lightGray());
        // Leaves 5 points at the right: an image 80 wide and the label's 50 give x = 25.
        f.x = image.width - f.width - 5;
    }
    label_->setFrame(f);
}

void ImageSwitchControl::touchesBegan(const std::vector<ui::Touch>&) {
    selectedIndex_ = selectedIndex_ != 0 ? 0 : 1;
    redraw();
    // The pending notice keeps the control, as the platform's delayed messages keep their target.
    auto self = std::static_pointer_cast<ImageSwitchControl>(weak_from_this().lock());
    // The object is a plain ImageSwitchControl*, and a listener must cast to exactly that type.
    // The index is not sent along, so two quick touches post twice and both notices can find the
    // final state.
    foundation::dispatchAfter(kNotificationDelay, [self] {
        foundation::NotificationCenter::defaultCenter().post(ImageSwitchControlValueChanged, nullptr,
                                                             std::any(self.get()));
    });
}
