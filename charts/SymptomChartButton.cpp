/*
 * Draws a toggle tile whose look follows from selected_. A touch flips the state, asks for a
 * redraw and reports the change; draw then picks the face, title and edge colours from it. The
 * title is shown by a label subview, while title_ keeps the text for describe.
 */
#include "charts/SymptomChartButton.h"

SymptomChartButton::SymptomChartButton(const ui::Rect& frame) : ui::Button(frame, ui::ButtonType::Custom) {
    label_ = std::make_shared<ui::Label>(bounds());
    label_->setFont(ui::Font::systemFont(13));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setBackgroundColor(ui::Color::clear());
    label_->setTextColor(ui::Color::whiteColor());
    label_->setShadowColor(ui::Color::black());
    label_->setShadowOffset({0, 1});
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setUserInteractionEnabled(false);
    label_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    addSubview(label_);
}

void SymptomChartButton::setTitle(const std::string& title) {
    title_ = title;
    label_->setText(title);
}

void SymptomChartButton::draw(ui::DrawingContext& ctx, const ui::Rect& rect) {
    const bool on = selected_ == 1;
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    ctx.setFillColor(ui::Color::white(on ? 0.25 : 0.75));
    ctx.fillRect(rect);
    // Set at each draw, so a colour given to setTextColor shows from the next draw with the tile
    // on.
    label_->setTextColor(on ? textColor_ : ui::Color::black());
    label_->setShadowColor(on ? std::optional<ui::Color>(ui::Color::black()) : std::nullopt);
    ctx.setLineWidth(0.5);
    // Light from the top left when off, from the bottom right when on.
    ctx.setStrokeColor(on ? ui::Color::whiteColor() : ui::Color::black());
    ctx.beginPath();
    // This path runs up the left edge and along the top; the second runs down the right edge and
    // along the bottom.
    ctx.moveTo({x, y + h});
    ctx.lineTo({x, y});
    ctx.lineTo({x + w, y});
    ctx.strokePath();
    ctx.setStrokeColor(on ? ui::Color::black() : ui::Color::whiteColor());
    ctx.beginPath();
    ctx.moveTo({x + w, y});
    ctx.lineTo({x + w, y + h});
    ctx.lineTo({x, y + h});
    ctx.strokePath();
}

void SymptomChartButton::touchesBegan(const std::vector<ui::Touch>&) {
    // Flipped before the action is sent, so handlers read the new state. One call flips once,
    // however many touches it carries.
    selected_ = selected_ == 1 ? 0 : 1;
    setNeedsDisplay();
    sendActions(ui::ControlEvent::ValueChanged);
}

std::string SymptomChartButton::describe() const {
    return "SymptomChartButton \"" + title_ + "\"" + (selected_ ? " on" : " off");
}
