/*
 * Shows one localized message in the middle of a light grey area, centred at construction and
 * again on each layout pass.
 */
#include "views/MNNoInternetView.h"

#include "platform/foundation/Strings.h"

namespace {

// Moves the view without resizing it, so the label is sized to its text before the first call.
void centre(ui::View& view, const ui::Rect& bounds) {
    ui::Rect f = view.frame();
    view.setFrame({bounds.x + (bounds.width - f.width) / 2, bounds.y + (bounds.height - f.height) / 2, f.width,
                   f.height});
}

} // namespace

MNNoInternetView::MNNoInternetView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white(0.92));
    label_ = std::make_shared<ui::Label>(ui::Rect{}, foundation::Localized("No internet connection"));
    label_->setFont(ui::Font::boldSystemFont(17));
    label_->sizeToFit();
    addSubview(label_);
    centre(*label_, bounds());
}

void MNNoInternetView::layoutSubviews() { centre(*label_, bounds()); }
