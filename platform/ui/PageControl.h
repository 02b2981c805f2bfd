#pragma once
#include "platform/ui/Control.h"

namespace ui {

// Dots for the pages of a paged scroll view; a tap left or right of the current dot moves one
// page and sends value-changed.
class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSingle_; }
    void setHidesForSinglePage(bool on);
    std::optional<Color> pageIndicatorTintColor;
    std::optional<Color> currentPageIndicatorTintColor;

    Size sizeThatFits(Size) const override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

protected:
    void tapped(Point location) override;

private:
    void updateHidden();
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSingle_ = false;
};

} // namespace ui
