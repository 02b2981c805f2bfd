/*
 * Builds a picture view that fills the icon, passes finished taps to the delegate, and turns the
 * stored properties into picture, corners and shadow when update() runs.
 */
#include "views/MNCustomAdIconView.h"

MNCustomAdIconView::MNCustomAdIconView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNCustomAdIconView::setup() {
    setBackgroundColor(ui::Color::clear());
    imageView_ = std::make_shared<ui::ImageView>(bounds());
    imageView_->setContentMode(ui::ContentMode::ScaleToFill);
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    addSubview(imageView_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, &MNCustomAdIconView::tapped);
    addGestureRecognizer(tap);
}

void MNCustomAdIconView::tapped(ui::GestureRecognizer& recognizer) {
    // Other recognizer states are ignored, so the delegate is told when the tap is complete.
    if (recognizer.state() != ui::GestureRecognizer::State::Ended) return;
    if (auto* d = delegate_.get()) d->customAdIconViewDidTap(*this);
}

void MNCustomAdIconView::update() {
    imageView_->setImage(image_);
    imageView_->setCornerRadius(cornerRadius_);
    imageView_->setClipsToBounds(true);
    if (isViewed_) {
        setShadow(ui::Color::whiteColor(), {0, 0}, 0);
    } else {
        setShadow(ui::Color::whiteColor(), {0, 0}, glowOpacity_, glowRadius_);
        // The glow falls outside the bounds, so this view must not clip; the rounding is clipped
        // on the picture view instead.
        setClipsToBounds(false);
    }
}
