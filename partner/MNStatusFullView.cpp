/*
 * Fills an area with a light grey background and one centred label, whose frame is recomputed from
 * the bounds at every layout.
 */
#include "partner/MNStatusFullView.h"

#include <algorithm>

MNStatusFullView::MNStatusFullView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white(0.92));
    label_ = std::make_shared<ui::Label>(ui::Rect{});
    label_->setTag(kLabelTag);
    label_->setFont(ui::Font::boldSystemFont(17));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setNumberOfLines(1000);
    label_->setBackgroundColor(ui::Color::clear());
    addSubview(label_);
    layoutSubviews();
}

void MNStatusFullView::setMessage(const std::string& message) {
    message_ = message;
    label_->setText(message);
}

void MNStatusFullView::layoutSubviews() {
    const ui::Rect b = bounds();
    // Clamped at zero: a view 30 points wide would otherwise give the label 30 - 40 = -10.
    label_->setFrame({kInset, kInset, std::max(0.0, b.width - 2 * kInset), std::max(0.0, b.height - 2 * kInset)});
}
