/*
 * Draws the message bubble as a shape behind a label. The setters store message, colours, font
 * size and radius, and update() applies them; layoutSubviews redoes what depends on the size, the
 * frames and the outline. sizeThatFits and layoutSubviews share the same margins, 8 points on each
 * side and 4 above and below, so they must be changed together.
 */
#include "views/MNCustomAdView.h"

#include <cmath>
#include <numbers>

#include "platform/ui/Animation.h"

MNCustomAdView::MNCustomAdView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNCustomAdView::setup() {
    setBackgroundColor(ui::Color::clear());
    bubbleShapeLayer_ = std::make_shared<ui::ShapeView>(bounds());
    bubbleShapeLayer_->setFillColor(ui::Color::clear());
    insertSubview(bubbleShapeLayer_, 0);
    textLabel_ = std::make_shared<ui::Label>();
    textLabel_->setNumberOfLines(1000);
    textLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    textLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(textLabel_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, &MNCustomAdView::tapped);
    addGestureRecognizer(tap);
}

void MNCustomAdView::tapped(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizer::State::Ended) return;
    if (auto* d = delegate_.get()) d->customAdViewDidTap(*this);
}

ui::Size MNCustomAdView::sizeThatFits(ui::Size size) const {
    ui::Size fit = textLabel_->sizeThatFits({size.width - 16, size.height - 8});
    // Rounding up before adding the margins keeps the label no smaller than its text: 100.2 by
    // 17.9 gives 117 by 26.
    return {std::ceil(fit.width) + 16, std::ceil(fit.height) + 8};
}

void MNCustomAdView::layoutSubviews() {
    ui::Rect b = bounds();
    bubbleShapeLayer_->setFrame(b);
    bubbleShapeLayer_->setPath(bubblePath());
    textLabel_->setFrame({b.x + 8, b.y + 4, b.width - 16, b.height - 8});
}

void MNCustomAdView::update() {
    ui::Animation::performWithoutAnimation([this] {
        // The outline is rebuilt here too, because a new corner radius alone need not cause a
        // layout pass.
        bubbleShapeLayer_->setPath(bubblePath());
        bubbleShapeLayer_->setFillColor(bgColor_);
    });
    textLabel_->setTextColor(textColor_);
    textLabel_->setFont(ui::Font::systemFont(fontSize_));
    textLabel_->setText(message_);
}

ui::Path MNCustomAdView::bubblePath() const {
    using std::numbers::pi;
    const double r = cornerRadius_;
    const double w = bounds().width, h = bounds().height;
    ui::Path path;
    path.moveTo({0, r});
    path.addArc({r, r}, r, pi, -pi / 2, false);
    // The pointer keeps its distance from the right edge: at a width of 200 it leaves the top edge
    // at 169, peaks at 174.5 and returns at 180. Its tip has a negative y, outside the bounds, so
    // clipping this view would cut it off.
    path.lineTo({w - 31, 0});
    path.lineTo({w - 25.5, -7});
    path.lineTo({w - 20, 0});
    path.lineTo({w - r, 0});
    path.addArc({w - r, r}, r, -pi / 2, 0, false);
    path.lineTo({w, h - r});
    path.addArc({w - r, h - r}, r, 0, pi / 2, false);
    path.lineTo({r, h});
    path.addArc({r, h - r}, r, pi / 2, pi, false);
    path.close();
    return path;
}
