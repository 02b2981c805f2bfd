/*
 * Dims an area and keeps a running spinner in its middle, placed at construction and again on each
 * layout pass.
 */
#include "views/MNLoadingView.h"

namespace {

// Keeps the view's size, so it must be sized first; a 20-point view in a width of 320 lands at x
// 150.
void centre(ui::View& view, const ui::Rect& bounds) {
    ui::Rect f = view.frame();
    view.setFrame({bounds.x + (bounds.width - f.width) / 2, bounds.y + (bounds.height - f.height) / 2, f.width,
                   f.height});
}

} // namespace

MNLoadingView::MNLoadingView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::black().withAlpha(0.3));
    spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    spinner_->sizeToFit();
    spinner_->startAnimating();
    addSubview(spinner_);
    centre(*spinner_, bounds());
}

void MNLoadingView::layoutSubviews() { centre(*spinner_, bounds()); }

void MNShowLoadingView(std::shared_ptr<MNLoadingView>& overlay, ui::View& view) {
    if (!overlay) overlay = std::make_shared<MNLoadingView>(view.bounds());
    // A reused overlay takes the host's present size.
    overlay->setFrame(view.bounds());
    view.addSubview(overlay);
}
