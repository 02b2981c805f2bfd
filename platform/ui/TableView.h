#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewSeparatorStyle { None, SingleLine };

// Every method is optional. Texts that are absent (nullopt) show no header or footer.
class TableViewDataSource : public virtual Object {
public:
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) { return 0; }
    // A null cell shows as an empty row.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) { return nullptr; }
    virtual std::optional<std::string> titleForHeader(TableView&, int section) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int section) { return std::nullopt; }
    // Whether the row offers Delete (a swipe, the editing mode): only a source that deletes the
    // row in commitEditingStyle says so.
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual bool canMoveRow(TableView&, IndexPath) { return false; }
    virtual void moveRow(TableView&, IndexPath from, IndexPath to) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Heights: nullopt leaves the table's own.
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int section) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int section) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int section) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
    // The row to select instead (nullopt: none).
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual std::optional<IndexPath> willDeselectRow(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void accessoryButtonTapped(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) { return TableViewCellEditingStyle::Delete; }
    virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return "Delete"; }
};

// A scrolling list of sections of rows. Rows are virtual: the table asks its data source for
// counts and heights, but builds cells only for the rows on screen, reusing cells that
// scrolled away (dequeueReusableCell). Plain and grouped styles, header and footer texts and
// views, selection, editing with swipe to delete, reloads, inserts and deletes.
class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    void setDataSource(Weak<TableViewDataSource> dataSource);
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDelegate(Weak<TableViewDelegate> delegate);
    TableViewDelegate* delegate() const { return delegate_.get(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h);
    double estimatedRowHeight = 0;
    // A row height that asks the row's cell for its own (sizeThatFits at the table's width);
    // a cell that cannot tell takes the estimate, or 44.
    static constexpr double kAutomaticDimension = -1;
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle s) { separatorStyle_ = s; setNeedsLayout(); }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; setNeedsLayout(); }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets e) { separatorInset_ = e; setNeedsLayout(); }
    std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<View> view);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool on) { allowsMultiple_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionEditing_ = on; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // Data.
    void reloadData();
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void moveRow(IndexPath from, IndexPath to);
    void beginUpdates();
    void endUpdates();
    // Every update asked of the table, for tests: kind ("reloadData", "reloadSections",
    // "reloadRows", "insertRows", "deleteRows", "insertSections", "deleteSections", "moveRow"),
    // rows or sections and the animation.
    struct Update {
        std::string kind;
        std::vector<IndexPath> rows;
        std::vector<int> sections;
        TableViewRowAnimation animation = TableViewRowAnimation::None;
    };
    const std::vector<Update>& updates() const { return updates_; }
    // Counts that did not add up after an insert or delete (the table then reloaded).
    int inconsistentUpdates() const { return inconsistent_; }

    int numberOfSections();
    int numberOfRows(int section);
    Rect rectForRow(IndexPath indexPath);
    Rect rectForSection(int section);
    Rect rectForHeader(int section);
    Rect rectForFooter(int section);
    std::optional<IndexPath> indexPathForRow(Point contentPoint);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    // The cell on screen for the row (null when the row is not on screen).
    std::shared_ptr<TableViewCell> cellForRow(IndexPath indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The header (or footer) view on screen for a section, if any.
    std::shared_ptr<View> headerView(int section);
    std::shared_ptr<View> footerView(int section);
    std::optional<std::string> headerTitle(int section);
    std::optional<std::string> footerTitle(int section);

    // Reuse: a cell that scrolled away with that identifier, or null; the second form makes one
    // with the registered factory (or a default-style cell) when none is waiting.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, IndexPath indexPath);
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    // Cells built so far (for tests of reuse).
    int cellsCreated() const { return cellsCreated_; }

    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRow(std::optional<IndexPath> indexPath, bool animated = false,
                   TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(IndexPath indexPath, bool animated = false);
    void scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated = false);

    // What a finger does: select a row (through the delegate), tap an accessory button, swipe a
    // row to show its delete button and press it.
    void userSelectRow(IndexPath indexPath);
    void userTapAccessory(IndexPath indexPath);
    bool userSwipeToDelete(IndexPath indexPath);
    void userCommitDelete(IndexPath indexPath);

    void layoutSubviews() override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> visibleSubviews() const override;

private:
    struct Section {
        double y = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::optional<std::string> headerTitle;
        std::optional<std::string> footerTitle;
        std::vector<double> rowY;      // relative to the table's content
        std::vector<double> rowHeight;
        double height() const;
    };
    void ensureGeometry();
    double measuredRowHeight(IndexPath indexPath);
    // Every row is built afresh at the next layout.
    void invalidate();
    // Only the rows the updates name are: reloads of rows and sections; inserts, deletes and
    // moves make every row new. An empty list asks the heights again and keeps every cell.
    void invalidateRows(const std::vector<Update>& updates);
    void applyUpdate(Update update);
    void layoutVisible();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<View> makeHeaderFooter(int section, bool header);
    double defaultHeaderHeight(int section, const std::optional<std::string>& title) const;
    double defaultFooterHeight(int section, const std::optional<std::string>& title) const;
    int sectionCountFromSource();
    int rowCountFromSource(int section);

    TableViewStyle style_;
    Weak<TableViewDataSource> dataSource_;
    Weak<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double headerHeight_ = -1;
    double footerHeight_ = -1;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> tableHeader_, tableFooter_, backgroundView_;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    bool allowsSelectionEditing_ = false;
    bool editing_ = false;

    bool valid_ = false;
    // The cells shown that the next rebuild asks the data source for again. The cell holding
    // the text being edited stays at its row through every reload (its text, caret and
    // keyboard with it); only rows that moved (inserts, deletes, moves) take it away.
    struct Stale {
        bool all = true;
        bool moved = false;
        std::set<IndexPath> rows;
        std::set<int> sections;
    };
    Stale stale_;

    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> deleteConfirmation_;
    std::vector<Update> updates_;
    int updateDepth_ = 0;
    std::vector<Update> pendingUpdates_;
    std::vector<int> oldCounts_;
    int inconsistent_ = 0;
    int cellsCreated_ = 0;
    bool inLayout_ = false;
};

} // namespace ui
