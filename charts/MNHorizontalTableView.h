#pragma once
// A horizontally scrolling strip of equal columns that keeps only the columns of the visible
// span: scrolling places the columns coming into view and drops those that left it.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

class MNHorizontalTableView;

class MNHorizontalTableViewDataSource : public virtual ui::Object {
public:
    virtual std::size_t horizontalTableViewNumberOfItems(MNHorizontalTableView&) { return 0; }
    // A new column for the item (row = item index); the table sets its position.
    virtual std::shared_ptr<ui::View> horizontalTableViewCellForRowAtIndexPath(MNHorizontalTableView&,
                                                                              const ui::IndexPath&) {
        return std::make_shared<ui::View>();
    }
};

class MNHorizontalTableView : public ui::ScrollView {
public:
    explicit MNHorizontalTableView(const ui::Rect& frame = {});

    double columnWidth() const { return columnWidth_; }
    void setColumnWidth(double width) { columnWidth_ = width; }
    void setDataSource(ui::Weak<MNHorizontalTableViewDataSource> source) { dataSource_ = source; }
    std::size_t numberOfItems() const { return numberOfItems_; }

    ui::View& containerView() const { return *containerView_; }
    const std::vector<std::shared_ptr<ui::View>>& visibleViews() const { return visibleViews_; }
    const std::vector<ui::IndexPath>& visibleIndexPaths() const { return visibleIndexPaths_; }

    // Drops every column, asks the data source again and goes back to the start.
    void reloadData();
    // Shows the last columns (the start when everything fits).
    void scrollToEndAnimated(bool animated);

    void layoutSubviews() override;

private:
    void tileCellsFromMinX(double minX, double maxX);
    void place(std::size_t item, double x, bool atEnd);
    void removeColumn(bool last);

    double columnWidth_ = 50;
    ui::Weak<MNHorizontalTableViewDataSource> dataSource_;
    std::size_t numberOfItems_ = 0;
    std::shared_ptr<ui::View> containerView_;
    std::vector<std::shared_ptr<ui::View>> visibleViews_;
    std::vector<ui::IndexPath> visibleIndexPaths_;
};
