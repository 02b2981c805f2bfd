/*
 * Shows a row of segments as one picture chosen by the selection. The index and name setters and a
 * touch store their change and then call redraw, but only a touch tells the delegate.
 */
#include "views/ImageSegmentedControl.h"

ImageSegmentedControl::ImageSegmentedControl(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    imageView_ = std::make_shared<ui::ImageView>(bounds());
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    imageView_->setContentMode(ui::ContentMode::TopLeft);
    addSubview(imageView_);
}

void ImageSegmentedControl::setSelectedIndex(int index) {
    selectedIndex_ = index;
    redraw();
}

void ImageSegmentedControl::setSegmentImagesName(const std::string& name) {
    segmentImagesName_ = name;
    redraw();
}

void ImageSegmentedControl::redraw() {
    // Adding 1 maps -1 (none) to picture 0 and segment 2 to picture 3.
    imageView_->setImage(ui::Image::named(segmentImagesName_ + std::to_string(selectedIndex_ + 1) + ".png"));
}

int ImageSegmentedControl::segmentAt(double x) const {
    if (segments_ < 1) return 0;
    float w = static_cast<float>(bounds().width) / static_cast<float>(segments_);
    // A right edge belongs to its own segment: with 3 segments over 300 points, x = 100 picks 0
    // and 101 picks 1.
    for (int i = 0; i < segments_; ++i)
        if (x <= static_cast<double>(w * static_cast<float>(i + 1))) return i;
    return 0;
}

void ImageSegmentedControl::touchesBegan(const std::vector<ui::Touch>& touches) {
    if (touches.empty()) return;
    // Keeps the control alive until redraw, even if the delegate drops its last other owner.
    auto keep = weak_from_this().lock();
    int segment = segmentAt(touches.front().locationIn(*this).x);
    // Set before the delegate call, so the delegate reads the new selection.
    selectedIndex_ = segment == selectedIndex_ ? -1 : segment;
    if (auto* d = delegate_.get()) d->didSelectImageSegmentedControl(*this);
    redraw();
}

ui::Rect ImageSegmentedControl::rectForSegment(int index) const {
    if (segments_ < 1) return {};
    const double w = bounds().width / segments_;
    return {w * index, 0, w, bounds().height};
}
