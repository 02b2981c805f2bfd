/*
 * Keeps a page count and a current page and draws them as a row of dots. Both setters clamp the
 * current page into the count, and it is 0 when there are no pages. The setters are silent; a tap
 * sends value-changed, and only when it really moves the page.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

namespace ui {

PageControl::PageControl() = default;
PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    updateHidden();
}

void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

void PageControl::setHidesForSinglePage(bool on) {
    hidesForSingle_ = on;
    updateHidden();
}

void PageControl::updateHidden() {
    // Without the option the hidden state is left alone.
    if (hidesForSingle_) setHidden(pages_ <= 1);
}

void PageControl::tapped(Point p) {
    int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
    next = std::clamp(next, 0, std::max(0, pages_ - 1));
    if (next == current_) return;
    current_ = next;
    sendActions(ControlEvent::ValueChanged);
}

Size PageControl::sizeThatFits(Size) const { return {std::max(0, pages_) * 16.0, 37}; }

void PageControl::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    double total = pages_ * 16.0;
    // Left edge of the first dot: 7 points wide in a 16-point cell, it has (16 - 7) / 2 = 4.5 on
    // each side.
    double x = b.midX() - total / 2 + 4.5;
    for (int i = 0; i < pages_; ++i) {
        Color c = i == current_ ? currentPageIndicatorTintColor.value_or(Color::whiteColor())
                                : pageIndicatorTintColor.value_or(Color::white(1, 0.35));
        ctx.setFillColor(c);
        ctx.fillEllipse({x + i * 16.0, b.midY() - 3.5, 7, 7});
    }
}

std::string PageControl::describe() const {
    return "PageControl page " + std::to_string(current_ + 1) + " of " + std::to_string(pages_);
}

} // namespace ui
