/*
 * Builds one multi-line label, measures its text at the width left between the margins, and then
 * sizes the view around it.
 */
#include "views/MNTextHeaderView.h"

#include "model/UIFunctions.h"

MNTextHeaderView::MNTextHeaderView(const ui::Rect& frame, const std::string& text)
    : MNTextHeaderView(frame, text, ui::Color::black(), ui::Font::systemFont(17)) {}

MNTextHeaderView::MNTextHeaderView(const ui::Rect& frame, const std::string& text, const ui::Color& color,
                                   const ui::Font& font)
    : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    constexpr int kLines = 1000;
    double width = frame.width - 40;
    textLabel_ = std::make_shared<ui::Label>();
    textLabel_->setBackgroundColor(ui::Color::clear());
    textLabel_->setTextColor(color);
    textLabel_->setFont(font);
    textLabel_->setNumberOfLines(kLines);
    textLabel_->setText(text);
    textLabel_->setFrame({20, 20, width, TextSizeForLabel(text, font, kLines, width).height});
    addSubview(textLabel_);
    // The origin and height passed in are dropped; only the width counts. A label 50 high ends at
    // 70, so the view becomes 90 high.
    setFrame({0, 0, frame.width, textLabel_->frame().maxY() + 20});
}
