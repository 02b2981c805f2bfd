/*
 * Builds one tab from three layers: a title, a selection bar under it and a button over both. The
 * constructor fixes the width from the measured title; later changes of selection or colour only
 * show or hide the bar and recolour the text.
 */
#include "views/MNTabBarItemControl.h"

#include <glib.h>

#include <algorithm>

namespace {

// Upper case of every letter, not only the ASCII ones.
std::string upperCase(const std::string& text) {
    // g_utf8_strup needs valid UTF-8, so other text is returned unchanged.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string result = upper ? upper : text;
    // GLib allocated the upper-case string; it is freed once copied into the result.
    g_free(upper);
    return result;
}

} // namespace

MNTabBarItemControl::MNTabBarItemControl(const std::string& title) : ui::Control(ui::Rect{}) {
    setBackgroundColor(ui::Color::clear());
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{}, upperCase(title));
    titleLabel_->setFont(ui::Font::systemFont(12));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextColor(deselectedTextColor_);
    titleLabel_->sizeToFit();
    ui::Size text = titleLabel_->frame().size();
    // A text 30 wide would give 42 and is raised to 55; one 60 wide gives 72.
    double width = std::max(text.width + 12, kMinimumWidth);
    // The title's bottom edge lies 3 points above the indicator.
    titleLabel_->setFrame({0, 30 - text.height, width, text.height});
    addSubview(titleLabel_);
    setFrame({0, 0, width, kHeight});

    selectionIndicatorView_ = std::make_shared<ui::View>(ui::Rect{0, 33, width, 9});
    selectionIndicatorView_->setBackgroundColor(ui::Color::whiteColor());
    selectionIndicatorView_->setHidden(true);
    addSubview(selectionIndicatorView_);

    // Added last so that it lies over the title and the bar. The frame still has its origin at
    // zero here, so it covers the whole control.
    button_ = ui::Button::make(ui::ButtonType::Custom, frame());
    button_->setAccessibilityLabel(titleLabel_->text());
    addSubview(button_);
}

void MNTabBarItemControl::setTag(long tag) {
    ui::View::setTag(tag);
    button_->setTag(tag);
}

void MNTabBarItemControl::setSelected(bool selected) {
    // The base class must store the new state first, because recolour reads it back through
    // isSelected.
    ui::Control::setSelected(selected);
    selectionIndicatorView_->setHidden(!selected);
    recolour();
}

void MNTabBarItemControl::setDeselectedTextColor(const ui::Color& color) {
    deselectedTextColor_ = color;
    recolour();
}

void MNTabBarItemControl::recolour() {
    titleLabel_->setTextColor(isSelected() ? selectedTextColor_ : deselectedTextColor_);
}
