/*
 * Gives a plain view its outline once, at construction.
 */
#include "views/MNRoundedRectView.h"

MNRoundedRectView::MNRoundedRectView(const ui::Rect& frame) : ui::View(frame) {
    setBorderWidth(0.5);
    setBorderColor(ui::Color::lightGray());
    setCornerRadius(6);
}
