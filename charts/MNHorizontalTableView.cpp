/*
 * Shows a long row of equal columns while holding views for the visible span alone. reloadData
 * empties the strip and sets the content size; the columns are made later, when layoutSubviews
 * passes the visible span to the tiling code. Tiling extends the row of placed columns at either
 * end and then trims what has left the view. The view list and the index path list describe the
 * same columns in the same order, so they have to change together.
 */
#include "charts/MNHorizontalTableView.h"

#include <algorithm>
#include <cmath>

MNHorizontalTableView::MNHorizontalTableView(const ui::Rect& frame) : ui::ScrollView(frame) {
    setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    setContentSize({0, frame.height});
    containerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 0, frame.height});
    containerView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    // The columns take no touches, which leaves them to the scroll view.
    containerView_->setUserInteractionEnabled(false);
    addSubview(containerView_);
    setAlwaysBounceVertical(false);
    setAlwaysBounceHorizontal(true);
    setShowsHorizontalScrollIndicator(false);
}

void MNHorizontalTableView::reloadData() {
    for (auto& v : visibleViews_) v->removeFromSuperview();
    visibleViews_.clear();
    visibleIndexPaths_.clear();
    auto* source = dataSource_.get();
    if (!source) return;
    numberOfItems_ = source->horizontalTableViewNumberOfItems(*this);
    const ui::Size size{columnWidth_ * static_cast<double>(numberOfItems_), frame().height};
    setContentSize(size);
    setContentOffset({0, 0});
    containerView_->setFrame({0, 0, size.width, size.height});
    // Tiling waits for the layout pass, so a scroll made straight after the reload decides which
    // columns are built first.
    setNeedsLayout();
}

void MNHorizontalTableView::scrollToEndAnimated(bool animated) {
    const ui::EdgeInsets inset = contentInset();
    const double width = bounds().width;
    // Twelve columns of 50 in a view 320 wide, without insets, scroll to 600 - 320 = 280.
    if (contentSize().width < width) setContentOffset({-inset.left, 0}, animated);
    else setContentOffset({contentSize().width + inset.right - width, 0}, animated);
}

void MNHorizontalTableView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (frame().height != contentSize().height) setContentSize({contentSize().width, frame().height});
    // Column frames are in the container's coordinates, so the visible span is converted to them
    // first.
    const ui::Rect visible = convert(bounds(), containerView_.get());
    tileCellsFromMinX(visible.x, visible.maxX());
}

void MNHorizontalTableView::place(std::size_t item, double x, bool atEnd) {
    auto* source = dataSource_.get();
    std::shared_ptr<ui::View> column =
        source ? source->horizontalTableViewCellForRowAtIndexPath(*this, {0, static_cast<int>(item)}) : nullptr;
    // A blank view stands in for a missing column, as the tiling loops read the frame of the last
    // one placed.
    if (!column) column = std::make_shared<ui::View>();
    containerView_->addSubview(column);
    const ui::IndexPath path{0, static_cast<int>(item)};
    if (atEnd) {
        visibleViews_.push_back(column);
        visibleIndexPaths_.push_back(path);
    } else {
        visibleViews_.insert(visibleViews_.begin(), column);
        visibleIndexPaths_.insert(visibleIndexPaths_.begin(), path);
    }
    // A column keeps the height it came with and stands on the container's bottom edge; its x and
    // width are set here.
    const double height = column->frame().height;
    column->setFrame({x, containerView_->bounds().height - height, columnWidth_, height});
}

// Needs at least one placed column; the tiling loops call it with two or more.
void MNHorizontalTableView::removeColumn(bool last) {
    auto it = last ? visibleViews_.end() - 1 : visibleViews_.begin();
    (*it)->removeFromSuperview();
    visibleViews_.erase(it);
    visibleIndexPaths_.erase(last ? visibleIndexPaths_.end() - 1 : visibleIndexPaths_.begin());
}

void MNHorizontalTableView::tileCellsFromMinX(double minX, double maxX) {
    if (numberOfItems_ == 0) return;
    const auto last = static_cast<int>(numberOfItems_) - 1;
    if (visibleViews_.empty()) {
        // Start at the column under the left edge, so that a chart scrolled to its end right
        // after a reload never builds the columns it passes over.
        int first = columnWidth_ > 0 ? static_cast<int>(std::floor(minX / columnWidth_)) : 0;
        // A left edge at 280 with columns of 50 starts at column 5, placed at 250. An edge below
        // 0, as in a bounce, gives -1 and is raised to 0.
        first = std::clamp(first, 0, last);
        place(static_cast<std::size_t>(first), columnWidth_ * first, true);
    }
    // Each new column is placed against its neighbour, so the row has no gaps. Growing comes
    // before trimming, and trimming leaves one column, because these loops read the front and back
    // of the list.
    while (visibleViews_.back()->frame().maxX() < maxX && visibleIndexPaths_.back().row < last)
        place(static_cast<std::size_t>(visibleIndexPaths_.back().row + 1), visibleViews_.back()->frame().maxX(), true);
    while (visibleViews_.front()->frame().x > minX && visibleIndexPaths_.front().row > 0)
        place(static_cast<std::size_t>(visibleIndexPaths_.front().row - 1), visibleViews_.front()->frame().x - columnWidth_,
              false);
    while (visibleViews_.size() > 1 && visibleViews_.back()->frame().x > maxX) removeColumn(true);
    while (visibleViews_.size() > 1 && visibleViews_.front()->frame().maxX() < minX) removeColumn(false);
}
