/*
 * Draws framed buttons and drives them straight from the touch handlers. setPressed switches the
 * background and the label highlighting together, and a touch that ends runs the stored action
 * before the normal look returns. The two concrete buttons differ in the labels they build from
 * the initial frame and hand to the base through labels().
 */
#include "views/MNSubtitleButton.h"

namespace {

std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color,
                                     ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(ui::Color::whiteColor());
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clear());
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // The labels take no touches, so a touch on the text reaches the button beneath.
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

MNTapButton::MNTapButton(const ui::Rect& frame) : ui::Button(frame, ui::ButtonType::Custom) {
    setBackgroundColor(ui::Color::whiteColor());
}

void MNTapButton::draw(ui::DrawingContext& ctx, const ui::Rect& rect) {
    // The base class draws first, so the frame line ends up on top of what it paints.
    ui::Button::draw(ctx, rect);
    ctx.setStrokeColor(ui::Color::lightGray());
    ctx.setLineWidth(0.5);
    ctx.strokeRect(rect);
}

void MNTapButton::setPressed(bool pressed) {
    setBackgroundColor(pressed ? ui::Color::blueColor() : ui::Color::whiteColor());
    for (auto* label : labels()) label->setHighlighted(pressed);
    setNeedsDisplay();
}

void MNTapButton::touchesBegan(const std::vector<ui::Touch>&) { setPressed(true); }

void MNTapButton::touchesEnded(const std::vector<ui::Touch>&) {
    // The action may release the last outside reference to this button, and setPressed still needs
    // it afterwards.
    auto keep = weak_from_this().lock();
    if (tap_) {
        auto tap = tap_; // the action may replace itself
        tap();
    }
    setPressed(false);
}

// The labels leave their white pressed colour too, or they would vanish on the white background.
void MNTapButton::touchesCancelled(const std::vector<ui::Touch>&) { setPressed(false); }

MNSubtitleButton::MNSubtitleButton(const ui::Rect& frame) : MNTapButton(frame) {
    ui::Rect b = bounds();
    // The title covers y 5 to 26 and the detail y 26 to 47, whatever the height of the frame.
    textLabel_ = makeLabel({b.x, b.y + 5, b.width, 21}, ui::Font::boldSystemFont(13), ui::Color::lightGray(),
                           ui::TextAlignment::Center);
    addSubview(textLabel_);
    detailTextLabel_ = makeLabel({b.x, b.y + 26, b.width, 21}, ui::Font::boldSystemFont(15), ui::Color::black(),
                                 ui::TextAlignment::Center);
    addSubview(detailTextLabel_);
}

MNDefaultButton::MNDefaultButton(const ui::Rect& frame) : MNTapButton(frame) {
    ui::Rect b = bounds();
    // Inset by 10 at the sides and 5 above and below: a 100 by 44 button has an 80 by 34 label.
    textLabel_ = makeLabel({b.x + 10, b.y + 5, b.width - 20, b.height - 10}, ui::Font::boldSystemFont(13),
                           ui::Color::black(), ui::TextAlignment::Natural);
    addSubview(textLabel_);
}
