/*
 * Keeps a set of item views of which one is shown at a time, under tabs whose outlines are painted
 * in draw and whose titles are label subviews found again by tag. reloadData queues rebuild on the
 * main loop; rebuild copies titles and views out of the delegate, makes the labels anew and ends
 * in selectIndex, which swaps the view inside the content view. A touch in the strip ends in
 * selectIndex too. Layout, drawing and touch handling read the same static strip height.
 */
#include "views/MNSplitView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Path.h"

namespace {

// Returned by reference so that setHideTabs and resetTabStripHeight write the very value that
// tabStripHeight reads.
double& sharedTabStripHeight() {
    static double height = MNSplitView::kTabStripHeight;
    return height;
}

} // namespace

double MNSplitView::tabStripHeight() { return sharedTabStripHeight(); }
void MNSplitView::resetTabStripHeight() { sharedTabStripHeight() = kTabStripHeight; }

MNSplitView::MNSplitView(const ui::Rect& frame) : ui::View(frame) { setup(); }

void MNSplitView::setup() {
    setBackgroundColor(ui::Color::lightGray());
    contentView_ = std::make_shared<ui::View>();
    contentView_->setBackgroundColor(ui::Color::whiteColor());
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);
    selectedIndex_ = 0;
}

void MNSplitView::setHideTabs(bool hide) {
    hideTabs_ = hide;
    sharedTabStripHeight() = hide ? 0 : kTabStripHeight;
    setNeedsLayout();
    // Lays out at once, so the content view already has its new frame on return. Other split views
    // are not told and take up the new height at their own next layout.
    layoutIfNeeded();
    setNeedsDisplay();
}

void MNSplitView::setFillColor(const ui::Color& color) {
    fillColor_ = color;
    setNeedsDisplay();
}

void MNSplitView::reloadData() {
    // The queued block holds only a weak pointer: a view destroyed before the block runs is
    // skipped, neither kept alive nor touched.
    std::weak_ptr<ui::View> weak = weak_from_this();
    foundation::dispatchMain([weak] {
        if (auto self = std::static_pointer_cast<MNSplitView>(weak.lock())) self->rebuild();
    });
}

float MNSplitView::tabWidth() const {
    // The 10 leaves 5 points free at each end of the strip: a view 310 wide with 3 items gets tabs
    // 100 wide. Callers check for at least one item first, since the count is the divisor.
    return static_cast<float>(bounds().width - 10) / static_cast<float>(totalItems_);
}

void MNSplitView::rebuild() {
    // Holds the view for the whole rebuild, because the delegate calls below may release the last
    // outside reference.
    auto keep = weak_from_this().lock();
    itemTitles_.clear();
    itemViews_.clear();
    auto* d = delegate_.get();
    // A negative count from the delegate is treated as no items.
    totalItems_ = d ? std::max(0L, d->numberOfItemsInSplitView(*this)) : 0;
    for (long i = 0; i < totalItems_; ++i) {
        // The delegate may be gone or change its mind half-way; what it gave is kept.
        d = delegate_.get();
        itemTitles_.push_back(d ? d->splitView(*this, i) : std::string());
        itemViews_.push_back(d ? d->splitViewViewForItemAtIndex(*this, i) : nullptr);
    }
    // Walks a copy, since each removal changes the view's own list. The content view goes as well
    // and is put back below, ahead of the labels.
    for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(subviews())) subview->removeFromSuperview();
    // An item view of the previous items would otherwise stay under the new one.
    for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(contentView_->subviews()))
        subview->removeFromSuperview();
    addSubview(contentView_);
    if (!hideTabs_ && totalItems_ > 0) {
        float w = tabWidth();
        for (long i = 0; i < totalItems_; ++i) {
            auto label = std::make_shared<ui::Label>(
                ui::Rect{5 + static_cast<double>(static_cast<float>(i) * w), 0, static_cast<double>(w), tabStripHeight()},
                itemTitles_[static_cast<size_t>(i)]);
            // The tag is how styleLabel finds the label again: item 2 gets 3002.
            label->setTag(kLabelTagBase + i);
            label->setFont(ui::Font::boldSystemFont(13));
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setAdjustsFontSizeToFitWidth(true);
            label->setMinimumScaleFactor(0.5);
            label->setBackgroundColor(ui::Color::clear());
            label->setShadowOffset({0, 1});
            addSubview(label);
            styleLabel(i, false);
        }
    }
    // Shows the earlier selection again when the new items still include that index.
    selectIndex(selectedIndex_);
    setNeedsLayout();
    setNeedsDisplay();
}

void MNSplitView::styleLabel(long index, bool selected) {
    auto* label = dynamic_cast<ui::Label*>(viewWithTag(kLabelTagBase + index).get());
    // With the tabs hidden during a rebuild no labels are made, so selection has to work without
    // one.
    if (!label) return;
    label->setTextColor(selected ? ui::Color::whiteColor() : ui::Color::black());
    label->setShadowColor(selected ? ui::Color::black() : ui::Color::whiteColor());
}

void MNSplitView::selectIndex(long index) {
    // Only an index with an item: a rebuild with no items, or fewer than before, shows nothing.
    if (index < 0 || index >= totalItems_ || static_cast<size_t>(index) >= itemViews_.size()) return;
    // selectedIndex_ may lie beyond the list after a rebuild with fewer items, so it is checked
    // before use.
    if (selectedIndex_ >= 0 && static_cast<size_t>(selectedIndex_) < itemViews_.size()) {
        styleLabel(selectedIndex_, false);
        // The superview test leaves alone a view that has since moved to another parent, and one
        // that rebuild already took out.
        if (auto& old = itemViews_[static_cast<size_t>(selectedIndex_)]; old && old->superview() == contentView_.get())
            old->removeFromSuperview();
    }
    selectedIndex_ = index;
    styleLabel(index, true);
    if (auto& view = itemViews_[static_cast<size_t>(index)]) {
        view->setFrame(contentView_->bounds());
        contentView_->addSubview(view);
    }
    setNeedsDisplay();
}

void MNSplitView::layoutSubviews() {
    ui::Rect b = bounds();
    double t = tabStripHeight();
    contentView_->setFrame({0, t, b.width, b.height - t});
    // selectIndex keeps one item view here at a time, so resizing the front one is enough. It was
    // given the bounds of the moment it was selected, which may have changed.
    if (!contentView_->subviews().empty()) contentView_->subviews().front()->setFrame(contentView_->bounds());
}

void MNSplitView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    if (hideTabs_ || totalItems_ < 1) return;
    const double width = bounds().width;
    const double t = tabStripHeight();
    const double w = static_cast<double>(tabWidth());
    // Left edge of the selected tab. In a view 310 wide with 3 items and index 1 it is 5 + 100 =
    // 105, so with a strip of 36 the tab spans x 105 to 205 and rises from y 32 to y 5.
    const double s = 5 + w * static_cast<double>(selectedIndex_);
    const double base = t - 4;
    const double r = 4;
    // The selected tab rises from the base line like a folder tab; the rest of the strip's
    // bottom edge closes the shape.
    std::vector<ui::Point> corners{{s, base}, {s, 5}, {s + w, 5}, {s + w, base}, {width, base}, {width, t}, {0, t}, {0, base}};
    gfx::Path path;
    // Starts halfway along the first straight edge, not on a corner, so that all eight corners can
    // be rounded. The last one, at the left end, turns towards the first, and closing the path
    // draws the remaining half edge.
    path.moveTo({(0 + s) / 2, base});
    for (size_t i = 0; i < corners.size(); ++i) path.lineToRoundedCorner(corners[i], corners[(i + 1) % corners.size()], r);
    path.close();
    ctx.beginPath();
    path.addTo(ctx);
    ctx.setFillColor(fillColor_);
    ctx.setStrokeColor(ui::Color::black());
    ctx.setLineWidth(0.5);
    ctx.fillAndStrokePath();
}

void MNSplitView::touchesBegan(const std::vector<ui::Touch>& touches) {
    if (touches.empty()) return;
    ui::Point p = touches.front().locationIn(*this);
    if (hideTabs_ || p.y > tabStripHeight() || totalItems_ < 1) {
        ui::View::touchesBegan(touches);
        return;
    }
    // Touch slices divide the full width, without the 5 point margins of the drawn tabs, so a
    // touch in a margin still picks the first or last tab. The ranges are half open: a point on a
    // boundary belongs to the tab on its right.
    double slice = bounds().width / static_cast<double>(totalItems_);
    for (long i = 0; i < totalItems_; ++i) {
        if (p.x >= slice * static_cast<double>(i) && p.x < slice * static_cast<double>(i + 1)) {
            selectIndex(i);
            return;
        }
    }
}
