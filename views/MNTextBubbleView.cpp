/*
 * Shows a message beside an arrow and sizes itself from the text. One measurement serves both the
 * label's frame and the preferred height, so the two agree for a given width. A tap recognizer on
 * the whole view passes taps to the delegate.
 */
#include "views/MNTextBubbleView.h"

#include "model/UIFunctions.h"
#include "platform/ui/GestureRecognizer.h"

MNTextBubbleView::MNTextBubbleView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNTextBubbleView::setup() {
    setBackgroundColor(ui::Color::whiteColor());
    setCornerRadius(4);
    messageLabel_ = std::make_shared<ui::LinkLabel>();
    messageLabel_->setTextColor(ui::Color::rgb(95, 56, 23));
    messageLabel_->setFont(ui::Font::systemFont(15));
    messageLabel_->setAdjustsFontSizeToFitWidth(false);
    // The same limit is passed to the measurement in messageSize; change both together.
    messageLabel_->setNumberOfLines(100);
    messageLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    messageLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(messageLabel_);
    disclosureImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("disclosure_arrow"));
    addSubview(disclosureImageView_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(this, &MNTextBubbleView::tapped);
    addGestureRecognizer(tap);
}

void MNTextBubbleView::tapped(ui::GestureRecognizer&) {
    // The delegate is held weakly, so a tap with none left is ignored.
    if (auto* d = delegate_.get()) d->textBubbleViewDidTap(*this);
}

ui::Size MNTextBubbleView::messageSize() const {
    float width = static_cast<float>(bounds().width) - 30;
    return TextSizeForLinkLabel(messageLabel_->text(), messageLabel_->font(), 100, static_cast<double>(width));
}

// Adds 10 points above and 10 below the text, so a text 36 high gives 56. The text wraps at the
// current width, so set that first.
ui::Size MNTextBubbleView::preferredSize() const { return {bounds().width, messageSize().height + 20}; }

void MNTextBubbleView::layoutSubviews() {
    ui::Size size = messageSize();
    messageLabel_->setFrame({10, 10, size.width, size.height});
    // 10.5 is half the arrow's 21 points, which centres it vertically: in a bubble 56 high it
    // starts at 17.5.
    disclosureImageView_->setFrame({bounds().width - 25, bounds().height / 2 - 10.5, 21, 21});
}
