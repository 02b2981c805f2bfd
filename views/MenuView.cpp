/*
 * Paints a picture, hangs a caption label below it and handles the touches itself. The caption's
 * frame depends on both the text and the bounds, so it is worked out again when the text is set
 * and on each layout pass.
 */
#include "views/MenuView.h"

#include <algorithm>

MenuView::MenuView(const ui::Rect& frame) : ui::Button(frame, ui::ButtonType::Custom) {
    setBackgroundColor(ui::Color::clear());
    caption_ = std::make_shared<ui::Label>();
    caption_->setFont(ui::Font::systemFont(11));
    caption_->setTextColor(ui::Color::black());
    caption_->setTextAlignment(ui::TextAlignment::Center);
    caption_->setNumberOfLines(3);
    caption_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    caption_->setBackgroundColor(ui::Color::clear());
    addSubview(caption_);
    layoutCaption();
}

void MenuView::setImage(ui::ImageRef image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void MenuView::setSubTitle(const std::string& subTitle) {
    subTitle_ = subTitle;
    caption_->setText(subTitle);
    layoutCaption();
}

void MenuView::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    caption_->setTextColor(enabled ? ui::Color::black() : ui::Color::darkGray());
}

void MenuView::layoutCaption() {
    ui::Rect b = bounds();
    // A button 60 wide gets a caption 80 wide that starts 10 points to its left. The height stops
    // at 40, which cuts off longer captions.
    double width = b.width + 20;
    double height = std::min(40.0, gfx::measureText(subTitle_, caption_->font(), width, 0, ui::LineBreakMode::WordWrap).height);
    caption_->setFrame({b.x - 10, b.height + 5, width, height});
}

void MenuView::layoutSubviews() {
    ui::Button::layoutSubviews();
    layoutCaption();
}

void MenuView::draw(ui::DrawingContext& ctx, const ui::Rect& rect) {
    if (image_) ctx.drawImage(*image_, {0, 0, bounds().width, kImageHeight});
}

void MenuView::touchesBegan(const std::vector<ui::Touch>&) { setAlpha(0.5); }

void MenuView::touchesEnded(const std::vector<ui::Touch>&) {
    // Keeps the button alive until sendActions returns, as an action may release it.
    auto keep = weak_from_this().lock();
    setAlpha(1);
    sendActions(ui::ControlEvent::TouchUpInside);
}

// A cancelled touch undoes the dimming but sends no action.
void MenuView::touchesCancelled(const std::vector<ui::Touch>&) { setAlpha(1); }
