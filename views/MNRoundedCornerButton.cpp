/*
 * Styles a button and shows presses by swapping its background colour through touch actions, whose
 * ids are kept so that they can be removed again.
 */
#include "views/MNRoundedCornerButton.h"

MNRoundedCornerButton::MNRoundedCornerButton(const ui::Rect& frame) : ui::Button(frame, ui::ButtonType::Custom) {
    setBackgroundColor(ui::Color::whiteColor());
    setBorderColor(ui::Color::rgb(232, 229, 229));
    setBorderWidth(1);
    setCornerRadius(10);
    // The flag starts as true, so this call passes the equality check and adds the actions.
    setDisableHighlighting(false);
}

void MNRoundedCornerButton::setDisableHighlighting(bool disable) {
    // Without this check a repeated call with false would add the actions twice and lose the first
    // ids.
    if (disable == disableHighlighting_) return;
    disableHighlighting_ = disable;
    if (disable) {
        removeAction(highlightAction_);
        removeAction(unhighlightAction_);
        highlightAction_ = unhighlightAction_ = 0;
        return;
    }
    highlightAction_ = addTarget(this, &MNRoundedCornerButton::highlight,
                                 ui::ControlEvent::TouchDown | ui::ControlEvent::TouchDragEnter);
    unhighlightAction_ = addTarget(this, &MNRoundedCornerButton::unhighlight,
                                   ui::ControlEvent::TouchDragExit | ui::ControlEvent::TouchUpInside |
                                       ui::ControlEvent::TouchCancel);
}

void MNRoundedCornerButton::highlight() { setBackgroundColor(ui::Color::white(0.85)); }

void MNRoundedCornerButton::unhighlight() { setBackgroundColor(ui::Color::whiteColor()); }
