/*
 * Shows sections of rows in a scrolling view, with cells held for the rows in sight. Changes to
 * the source, delegate, heights or rows mark the cached geometry out of date; ensureGeometry
 * rebuilds it when it is next needed, and layoutVisible then places cells, headers and footers for
 * the current bounds. Cells that leave go through recycle into pools by identifier, from which
 * dequeueReusableCell serves the data source. Selection and the pending delete confirmation are
 * stored by index path, apart from the cells, so they outlast scrolling. The methods for user
 * actions consult the delegate, while selectRow and deselectRow do not.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/ui/Appearance.h"
#include "platform/ui/Label.h"

namespace ui {
namespace {

// The header or footer the table makes for a title.
class HeaderFooterView : public View {
public:
    HeaderFooterView(const std::string& title, bool header, bool grouped) : header_(header) {
        label_ = std::make_shared<Label>(Rect{}, title);
        if (grouped) {
            label_->setFont(Font::systemFont(13));
            label_->setTextColor(Color::rgb(109, 109, 114));
            // Zero lines lets a long grouped title wrap; the default heights measure it at the
            // same font and width, so a change here must be made there too.
            label_->setNumberOfLines(0);
        } else {
            label_->setFont(Font::boldSystemFont(17));
            setBackgroundColor(Color::rgb(247, 247, 247));
        }
        grouped_ = grouped;
        addSubview(label_);
    }
    void layoutSubviews() override {
        Rect b = bounds();
        if (!grouped_) {
            label_->setFrame({15, 0, b.width - 30, b.height});
            return;
        }
        // Grouped titles are measured again at the width left by 15-point margins. A header sits 7
        // points above the bottom edge: in a 55-point header, 16 points of text start at 55 - 7 -
        // 16 = 32. A footer starts 8 points down, which leaves 8 below it in the default height of
        // text plus 16.
        double w = b.width - 30;
        double h = std::ceil(gfx::measureText(label_->text(), label_->font(), w).height);
        if (header_) label_->setFrame({15, std::max(0.0, b.height - 7 - h), w, h});
        else label_->setFrame({15, 8, w, h});
    }
    std::string describe() const override { return (header_ ? "Header " : "Footer ") + quote(label_->text()); }
    // The label is left out of dumps because describe already gives its text.
    std::vector<std::shared_ptr<View>> dumpSubviews() const override { return {}; }
    std::string text() const override { return label_->text(); }

private:
    std::shared_ptr<Label> label_;
    bool header_;
    bool grouped_ = false;
};

} // namespace

// Adds up the rows on each call, so the cost grows with the row count; the table header and footer
// views are not part of it.
double TableView::Section::height() const {
    double rows = 0;
    for (double h : rowHeight) rows += h;
    return headerHeight + rows + footerHeight;
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::groupTableBackground() : Color::whiteColor());
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(Weak<TableViewDataSource> dataSource) {
    dataSource_ = dataSource;
    invalidate();
}

void TableView::setDelegate(Weak<TableViewDelegate> delegate) {
    delegate_ = delegate;
    // The scroll view base keeps its own delegate reference, so the same object has to be set
    // there too to hear of scrolling.
    ScrollView::setDelegate(Weak<ScrollViewDelegate>(delegate.get()));
    invalidate();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    invalidate();
}
void TableView::setSectionHeaderHeight(double h) {
    // A value of zero or more overrides the style's default height; a negative one leaves the
    // choice to defaultHeaderHeight.
    headerHeight_ = h;
    invalidate();
}
void TableView::setSectionFooterHeight(double h) {
    footerHeight_ = h;
    invalidate();
}

// The rows start below this view's height as it stands when the geometry is rebuilt. If the view
// changes height later, the rows move only after another rebuild, for example from setting it
// again.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(view);
    if (tableHeader_) addSubview(tableHeader_);
    invalidate();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(view);
    if (tableFooter_) addSubview(tableFooter_);
    invalidate();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind the cells. It takes no part in the row geometry, so a layout pass is
    // enough and nothing is asked of the data source again.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    // Switching modes drops an open delete confirmation. Cells in view change here, and those that
    // appear later take the mode from editing_ in layoutVisible; in both places a row the source
    // will not let be edited stays out of the mode.
    deleteConfirmation_.reset();
    for (auto& [ip, cell] : visible_) {
        bool can = dataSource_.get() && dataSource_.get()->canEditRow(*this, ip);
        cell->setEditing(editing && can, animated);
    }
    setNeedsLayout();
}

// Discards the geometry and any narrower record of stale rows. The rebuild itself waits for
// ensureGeometry, so several setters in a row cost one rebuild.
void TableView::invalidate() {
    valid_ = false;
    stale_ = Stale{};
    setNeedsLayout();
}

// Narrows the next rebuild to the cells that the updates name. Heights and titles are still asked
// for every section, but a cell in view that is not named stays as it is.
void TableView::invalidateRows(const std::vector<Update>& updates) {
    // Rows named while the table was already to be rebuilt add to what was to be rebuilt.
    Stale stale = valid_ ? Stale{false, false, {}, {}} : stale_;
    for (const auto& u : updates) {
        if (u.kind == "reloadRows") {
            stale.rows.insert(u.rows.begin(), u.rows.end());
        } else if (u.kind == "reloadSections") {
            stale.sections.insert(u.sections.begin(), u.sections.end());
        } else {
            // Inserts, deletes and moves shift index paths, so no cell can be matched to its old
            // row and moved is set as well. A plain reloadData sets only all, which lets a cell
            // being edited stay in place.
            stale.all = true;
            stale.moved = stale.moved || u.kind != "reloadData";
        }
    }
    valid_ = false;
    stale_ = std::move(stale);
    setNeedsLayout();
}

// A missing source counts as no sections, and a negative answer is raised to zero, so callers can
// loop and index with the result.
int TableView::sectionCountFromSource() {
    auto ds = dataSource_.get();
    return ds ? std::max(0, ds->numberOfSections(*this)) : 0;
}

int TableView::rowCountFromSource(int section) {
    auto ds = dataSource_.get();
    return ds ? std::max(0, ds->numberOfRows(*this, section)) : 0;
}

// Picks the height used when the delegate gives none. A grouped title 16 points tall needs max(55,
// 16 + 40) = 56 in the first section and max(38, 16 + 23) = 39 in later ones; without a title the
// gaps are 35 and 18. The width is kept to at least 1 so that a table not yet sized can still
// measure.
double TableView::defaultHeaderHeight(int section, const std::optional<std::string>& title) const {
    if (headerHeight_ >= 0) return headerHeight_;
    if (style_ == TableViewStyle::Plain) return title ? 28 : 0;
    if (title && !title->empty()) {
        double h = std::ceil(gfx::measureText(*title, Font::systemFont(13), std::max(1.0, bounds().width - 30)).height);
        return std::max(section == 0 ? 55.0 : 38.0, h + (section == 0 ? 40.0 : 23.0));
    }
    return section == 0 ? 35 : 18;
}

// Follows the header's rules without a special first section: a grouped title of 16 points gives
// 16 + 16 = 32, and no title gives a gap of 17.
double TableView::defaultFooterHeight(int, const std::optional<std::string>& title) const {
    if (footerHeight_ >= 0) return footerHeight_;
    if (style_ == TableViewStyle::Plain) return title ? 28 : 0;
    if (title && !title->empty())
        return std::ceil(gfx::measureText(*title, Font::systemFont(13), std::max(1.0, bounds().width - 30)).height) + 16;
    return 17;
}

// Rebuilds sections_ from the source and delegate if it is out of date. Methods that read
// sections_ by index call this first, since the old entries may not match the source's present
// counts.
void TableView::ensureGeometry() {
    if (valid_) return;
    // Set before the callbacks below, so that one which asks the table for a rect or a count does
    // not start the rebuild again. It is not set again at the end, so an invalidate made by a
    // callback still takes effect afterwards.
    valid_ = true;
    const Stale stale = std::exchange(stale_, Stale{});
    const int n = sectionCountFromSource();
    std::vector<int> counts;
    for (int s = 0; s < n; ++s) counts.push_back(rowCountFromSource(s));
    // The cells of rows asked again go back for reuse before the data source asks for cells.
    const View* editing = View::firstResponder();
    // Walks a copy, because entries are erased from visible_ on the way.
    for (auto& [ip, cell] : std::map(visible_)) {
        const bool exists = ip.section < n && ip.row < counts[static_cast<size_t>(ip.section)];
        const bool edited = editing && editing->isDescendantOf(cell.get());
        const bool asked = stale.all || stale.rows.count(ip) || stale.sections.count(ip.section);
        // A row that is gone always loses its cell. The cell holding the first responder stays
        // even when its row is reloaded, since taking it out of the view would interrupt typing;
        // it goes only when rows moved. Other cells stay unless their row or section was named.
        if (exists && (edited ? !stale.moved : !asked)) {
            cell->setSelected(selected_.count(ip) > 0);
            continue;
        }
        recycle(cell);
        visible_.erase(ip);
    }
    // Header and footer views are not pooled; they are dropped here and made again by
    // layoutVisible from the new titles.
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    sections_.clear();
    auto ds = dataSource_.get();
    auto d = delegate_.get();
    // y runs down the content and becomes the top of each section. With no table header, a first
    // section with a 35-point header, two 44-point rows and a 17-point footer has rows at 35 and
    // 79, and the next section starts at 140.
    double y = tableHeader_ ? tableHeader_->bounds().height : 0;
    for (int s = 0; s < n; ++s) {
        Section sec;
        sec.y = y;
        if (ds) {
            sec.headerTitle = ds->titleForHeader(*this, s);
            sec.footerTitle = ds->titleForFooter(*this, s);
        }
        // In a grouped table a delegate's zero or negative height means the default, so the gap
        // between groups remains. In a plain table zero removes the header or footer, and
        // negatives are raised to zero.
        auto pick = [&](std::optional<double> v, double fallback) {
            if (!v) return fallback;
            if (style_ == TableViewStyle::Grouped) return *v > 0 ? *v : fallback;
            return std::max(0.0, *v);
        };
        sec.headerHeight = pick(d ? d->heightForHeader(*this, s) : std::nullopt, defaultHeaderHeight(s, sec.headerTitle));
        sec.footerHeight = pick(d ? d->heightForFooter(*this, s) : std::nullopt, defaultFooterHeight(s, sec.footerTitle));
        const int rows = counts[static_cast<size_t>(s)];
        sec.rowY.reserve(rows);
        sec.rowHeight.reserve(rows);
        double ry = y + sec.headerHeight;
        for (int r = 0; r < rows; ++r) {
            double h = rowHeight_;
            bool automatic = h == kAutomaticDimension;
            // The delegate's answer for a row replaces the table-wide height, including whether
            // that row is measured: a fixed answer turns measuring off even when rowHeight_ is
            // automatic.
            if (d)
                if (auto v = d->heightForRow(*this, {s, r})) {
                    automatic = *v == kAutomaticDimension;
                    h = std::max(0.0, *v);
                }
            if (automatic) h = measuredRowHeight({s, r});
            sec.rowY.push_back(ry);
            sec.rowHeight.push_back(h);
            ry += h;
        }
        y += sec.height();
        sections_.push_back(std::move(sec));
    }
    if (tableFooter_) y += tableFooter_->bounds().height;
    setContentSize({bounds().width, y});
}

// Asks the source for a cell just to measure it. The cell is not attached or entered in visible_,
// so layoutVisible asks again when the row comes into view. This happens for every automatic row
// at each rebuild, not only for those in sight.
double TableView::measuredRowHeight(IndexPath indexPath) {
    const double fallback = estimatedRowHeight > 0 ? estimatedRowHeight : 44;
    auto* source = dataSource();
    auto cell = source ? source->cellForRow(*this, indexPath) : nullptr;
    if (!cell) return fallback;
    // The width is set before measuring so that wrapping content is sized for the table as it is
    // now.
    cell->setFrame({0, 0, bounds().width, fallback});
    const double h = cell->sizeThatFits({bounds().width, 0}).height;
    // Rounded up to whole points; a cell that reports no height gets the fallback, so its row does
    // not collapse.
    return h > 0 ? std::ceil(h) : fallback;
}

int TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRows(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[section].rowY.size());
}

// Gives the row's place in content coordinates, whether or not it has a cell. An index out of
// range gives an empty rect.
Rect TableView::rectForRow(IndexPath ip) {
    ensureGeometry();
    if (ip.section < 0 || ip.section >= static_cast<int>(sections_.size())) return {};
    auto& s = sections_[ip.section];
    if (ip.row < 0 || ip.row >= static_cast<int>(s.rowY.size())) return {};
    return {0, s.rowY[ip.row], bounds().width, s.rowHeight[ip.row]};
}

Rect TableView::rectForSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return {0, sections_[section].y, bounds().width, sections_[section].height()};
}

Rect TableView::rectForHeader(int section) {
    Rect r = rectForSection(section);
    // An empty rect covers both a section out of range and one without area, so the index below is
    // reached only for a section that exists.
    if (r.isEmpty()) return {};
    return {0, r.y, r.width, sections_[section].headerHeight};
}

Rect TableView::rectForFooter(int section) {
    Rect r = rectForSection(section);
    if (r.isEmpty()) return {};
    return {0, r.maxY() - sections_[section].footerHeight, r.width, sections_[section].footerHeight};
}

std::optional<std::string> TableView::headerTitle(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return std::nullopt;
    return sections_[section].headerTitle;
}

std::optional<std::string> TableView::footerTitle(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return std::nullopt;
    return sections_[section].footerTitle;
}

// Looks at the vertical position alone. upper_bound finds the first row starting below the point,
// and the row before it is the candidate: with 44-point rows at 35, 79 and 123, y = 100 gives row
// 1. Points on a header or footer fall outside the candidate's height and match nothing.
std::optional<IndexPath> TableView::indexPathForRow(Point p) {
    ensureGeometry();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& sec = sections_[s];
        auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), p.y);
        if (it == sec.rowY.begin()) continue;
        int r = static_cast<int>(it - sec.rowY.begin()) - 1;
        if (p.y < sec.rowY[r] + sec.rowHeight[r]) return IndexPath{s, r};
    }
    return std::nullopt;
}

// Lays out first so that visible_ matches the current offset; a cell that is no longer in view has
// no index path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    layoutIfNeeded();
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Returns the cell in view or null. It does not ask the data source for a row that is off screen.
std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) {
    layoutIfNeeded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<View> TableView::headerView(int section) {
    layoutIfNeeded();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerView(int section) {
    layoutIfNeeded();
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// Takes the cell most recently put back and has it clear its old content. The pool gives up its
// reference, so a cell the source does not return to the table is not offered again.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Unlike the form without an index path, this never returns null: it tries the pool, then the
// registered factory, then a default cell carrying the identifier.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    if (auto c = dequeueReusableCell(identifier)) return c;
    auto f = factories_.find(identifier);
    auto cell = f != factories_.end() && f->second ? f->second() : nullptr;
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    return cell;
}

void TableView::registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

// Clears the state that belonged to the old row before pooling, so it does not show on the next
// one. A cell without an identifier is not pooled, as nothing could ask for it.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->hideDeleteConfirmation();
    if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// The delegate's own view wins over a title. Null is a valid result and leaves the space blank, as
// with the gap above an untitled group.
std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    auto d = delegate_.get();
    std::shared_ptr<View> v = d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr;
    if (v) return v;
    auto& sec = sections_[section];
    const auto& title = header ? sec.headerTitle : sec.footerTitle;
    if (!title) return nullptr;
    return std::make_shared<HeaderFooterView>(*title, header, style_ == TableViewStyle::Grouped);
}

void TableView::layoutVisible() {
    ensureGeometry();
    Rect visible = bounds();
    double width = bounds().width;
    // A width change needs no new row offsets, only a new content width; the row frames below use
    // the current width.
    if (!(contentSize().width == width)) setContentSize({width, contentSize().height});
    if (backgroundView_) backgroundView_->setFrame(visible);
    if (tableHeader_) tableHeader_->setFrame({0, 0, width, tableHeader_->bounds().height});
    if (tableFooter_) {
        // The table footer follows the last section, or the table header when there are no
        // sections.
        double y = sections_.empty() ? (tableHeader_ ? tableHeader_->bounds().height : 0)
                                     : sections_.back().y + sections_.back().height();
        tableFooter_->setFrame({0, y, width, tableFooter_->bounds().height});
    }
    // The table's own color comes first, then the shared appearance, then a light gray.
    Color sepColor = separatorColor_.value_or(Appearance::tableView().separatorColor.value_or(Color::rgb(200, 199, 204)));
    // The new sets are built beside the old ones, so the clean-up at the end can tell which views
    // dropped out.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keep;
    std::map<int, std::shared_ptr<View>> keepHeaders, keepFooters;
    auto ds = dataSource_.get();
    auto d = delegate_.get();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& sec = sections_[s];
        Rect secRect{0, sec.y, width, sec.height()};
        if (!secRect.intersects(visible) && !(visible.isEmpty())) continue;
        if (sec.headerHeight > 0) {
            Rect hr{0, sec.y, width, sec.headerHeight};
            if (hr.intersects(visible)) {
                auto it = headers_.find(s);
                std::shared_ptr<View> v = it != headers_.end() ? it->second : makeHeaderFooter(s, true);
                if (v) {
                    v->setFrame(hr);
                    if (v->superview() != this) addSubview(v);
                    keepHeaders[s] = v;
                }
            }
        }
        if (sec.footerHeight > 0) {
            Rect fr{0, secRect.maxY() - sec.footerHeight, width, sec.footerHeight};
            if (fr.intersects(visible)) {
                auto it = footers_.find(s);
                std::shared_ptr<View> v = it != footers_.end() ? it->second : makeHeaderFooter(s, false);
                if (v) {
                    v->setFrame(fr);
                    if (v->superview() != this) addSubview(v);
                    keepFooters[s] = v;
                }
            }
        }
        int rows = static_cast<int>(sec.rowY.size());
        // Starts at the last row that begins at or above the top edge. With rows at 35, 79 and 123
        // and the top at 100, that is row 1, which is partly in view; a section starting lower
        // down begins at row 0.
        auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), visible.y);
        int r = std::max(0, static_cast<int>(first - sec.rowY.begin()) - 1);
        for (; r < rows && sec.rowY[r] < visible.maxY(); ++r) {
            Rect rr{0, sec.rowY[r], width, sec.rowHeight[r]};
            // Rows of zero height pass this test, so they still get a cell although they cover
            // nothing.
            if (!rr.intersects(visible) && sec.rowHeight[r] > 0) continue;
            IndexPath ip{s, r};
            std::shared_ptr<TableViewCell> cell;
            bool fresh = false;
            if (auto it = visible_.find(ip); it != visible_.end()) {
                cell = it->second;
            } else {
                // A source that returns no cell gets a blank one, so the row still has something
                // to attach and select.
                cell = ds ? ds->cellForRow(*this, ip) : nullptr;
                if (!cell) cell = std::make_shared<TableViewCell>();
                fresh = true;
                // A data source that keeps its cells may hand back one waiting for reuse.
                if (auto pool = reuse_.find(cell->reuseIdentifier()); pool != reuse_.end())
                    pool->second.erase(std::remove(pool->second.begin(), pool->second.end(), cell), pool->second.end());
            }
            cell->attach(this, ip);
            cell->setFrame(rr);
            bool grouped = style_ == TableViewStyle::Grouped;
            // Grouped sections are closed by a line above the first row and a full-width one below
            // the last; plain rows have only the line below.
            TableViewCell::Separators sep;
            sep.top = grouped && r == 0 && separatorStyle_ != TableViewSeparatorStyle::None;
            sep.bottom = separatorStyle_ != TableViewSeparatorStyle::None;
            sep.bottomFull = grouped && r == rows - 1;
            cell->setSeparators(sep);
            cell->setSeparatorColor(sepColor);
            // Only a cell new to this row goes through this. Selection and editing are restored
            // from the table's records, because recycling cleared them, and the delegate is called
            // after that but before the cell joins the table, so its changes come last.
            if (fresh) {
                if (cell->reuseIdentifier().empty()) ++cellsCreated_;
                cell->setSelected(selected_.count(ip) > 0);
                bool can = ds && ds->canEditRow(*this, ip);
                cell->setEditing(editing_ && can);
                if (d) d->willDisplayCell(*this, *cell, ip);
                if (cell->superview() != this) addSubview(cell);
                if (deleteConfirmation_ == ip) cell->showDeleteConfirmation(d ? d->titleForDeleteConfirmationButton(*this, ip) : "Delete");
            }
            keep[ip] = cell;
        }
    }
    // Runs after the source has been asked for new cells, so a cell that leaves in this pass can
    // be reused from the next pass on.
    for (auto& [ip, cell] : visible_)
        if (!keep.count(ip) || keep[ip] != cell) recycle(cell);
    for (auto& [s, v] : headers_)
        if (!keepHeaders.count(s)) v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (!keepFooters.count(s)) v->removeFromSuperview();
    visible_ = std::move(keep);
    headers_ = std::move(keepHeaders);
    footers_ = std::move(keepFooters);
}

void TableView::layoutSubviews() {
    // Callbacks made during layout may call methods that lay out first, such as cellForRow; the
    // flag stops them from starting a second pass inside this one.
    if (inLayout_) return;
    inLayout_ = true;
    ScrollView::layoutSubviews();
    layoutVisible();
    inLayout_ = false;
}

// Drops the selection and any delete confirmation, then marks all rows to be asked again. Nothing
// is rebuilt until the next layout or geometry query.
void TableView::reloadData() {
    selected_.clear();
    deleteConfirmation_.reset();
    updates_.push_back({"reloadData", {}, {}, TableViewRowAnimation::None});
    invalidateRows({updates_.back()});
}

void TableView::applyUpdate(Update update) {
    updates_.push_back(update);
    // Reloading keeps index paths meaningful, so only the named rows and sections lose their
    // selection. Other updates shift rows, so the whole selection and the delete confirmation go
    // at once, even inside a batch.
    if (update.kind == "reloadRows" || update.kind == "reloadSections") {
        for (auto& ip : update.rows) selected_.erase(ip);
        std::erase_if(selected_, [&update](const IndexPath& ip) {
            return std::find(update.sections.begin(), update.sections.end(), ip.section) != update.sections.end();
        });
    } else {
        selected_.clear();
        deleteConfirmation_.reset();
    }
    // Inside beginUpdates the change only queues; the counts are compared when the outermost
    // endUpdates runs.
    if (updateDepth_ > 0) {
        pendingUpdates_.push_back(std::move(update));
        return;
    }
    std::vector<Update> batch{std::move(update)};
    // Check the counts the data source now gives against the rows inserted and deleted.
    bool rowsOnly = std::all_of(batch.begin(), batch.end(), [](auto& u) {
        return u.kind == "insertRows" || u.kind == "deleteRows" || u.kind.rfind("reload", 0) == 0 || u.kind == "moveRow";
    });
    bool ok = true;
    // The old counts in sections_ can be trusted as a starting point only while the geometry is
    // valid. A section of 3 rows with one inserted must now be reported as 4. Inserting or
    // deleting sections skips the comparison.
    if (valid_ && rowsOnly) {
        std::vector<int> expected;
        for (auto& s : sections_) expected.push_back(static_cast<int>(s.rowY.size()));
        for (auto& u : batch) {
            for (auto& ip : u.rows) {
                if (ip.section < 0 || ip.section >= static_cast<int>(expected.size())) continue;
                if (u.kind == "insertRows") ++expected[ip.section];
                if (u.kind == "deleteRows") --expected[ip.section];
            }
            // A reloaded section may come back with any number of rows.
            if (u.kind == "reloadSections")
                for (int section : u.sections)
                    if (section >= 0 && section < static_cast<int>(expected.size())) expected[section] = rowCountFromSource(section);
        }
        ok = sectionCountFromSource() == static_cast<int>(expected.size());
        for (int s = 0; ok && s < static_cast<int>(expected.size()); ++s) ok = rowCountFromSource(s) == expected[s];
        // A mismatch is counted and logged, then answered with a complete rebuild, so the table
        // ends up with what the source reports.
        if (!ok) {
            ++inconsistent_;
            std::fprintf(stderr, "ui: table update does not match the data source's counts; reloading\n");
        }
    }
    if (ok) invalidateRows(batch);
    else invalidate();
}

// The outermost call makes sure sections_ is filled in, giving endUpdates the counts to compare
// with. Call it before changing the data, or an out-of-date table would take in the new counts
// here.
void TableView::beginUpdates() {
    if (updateDepth_++ == 0) ensureGeometry();
}

void TableView::endUpdates() {
    // An unmatched call does nothing, and inner calls of a nested pair leave the work to the
    // outermost one.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    auto pending = std::move(pendingUpdates_);
    pendingUpdates_.clear();
    if (pending.empty()) {
        // Only the heights are asked again: the cells shown stay.
        invalidateRows({});
        return;
    }
    // Validate as one batch.
    std::vector<int> expected;
    bool rowsOnly = true;
    for (auto& s : sections_) expected.push_back(static_cast<int>(s.rowY.size()));
    for (auto& u : pending) {
        if (u.kind == "insertSections" || u.kind == "deleteSections") rowsOnly = false;
        // Inserts and deletes are netted per section across the batch: 5 rows with two inserted
        // and one deleted must come to 6.
        for (auto& ip : u.rows) {
            if (ip.section < 0 || ip.section >= static_cast<int>(expected.size())) continue;
            if (u.kind == "insertRows") ++expected[ip.section];
            if (u.kind == "deleteRows") --expected[ip.section];
        }
    }
    bool ok = true;
    if (valid_ && rowsOnly) {
        ok = sectionCountFromSource() == static_cast<int>(expected.size());
        for (int s = 0; ok && s < static_cast<int>(expected.size()); ++s) ok = rowCountFromSource(s) == expected[s];
        if (!ok) {
            ++inconsistent_;
            std::fprintf(stderr, "ui: table updates do not match the data source's counts; reloading\n");
        }
    }
    if (ok) invalidateRows(pending);
    else invalidate();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    applyUpdate({"reloadSections", {}, sections, a});
}
void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    applyUpdate({"reloadRows", rows, {}, a});
}
void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    applyUpdate({"insertRows", rows, {}, a});
}
void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation a) {
    applyUpdate({"deleteRows", rows, {}, a});
}
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    applyUpdate({"insertSections", {}, sections, a});
}
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    applyUpdate({"deleteSections", {}, sections, a});
}
// Carries both ends in the rows list. The count comparison leaves the totals alone, and all cells
// are asked again because rows shifted.
void TableView::moveRow(IndexPath from, IndexPath to) {
    applyUpdate({"moveRow", {from, to}, {}, TableViewRowAnimation::None});
}

// With several rows selected this is the first in index path order, not the first one chosen.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// Selects from code, without telling the delegate. A null path clears the selection in single mode
// and changes nothing in multiple mode. A row out of view is only recorded, and its cell is marked
// when layoutVisible makes it.
void TableView::selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
    if (!allowsMultiple_) {
        for (auto& s : selected_)
            if (auto it = visible_.find(s); it != visible_.end()) it->second->setSelected(false);
        selected_.clear();
    }
    if (!ip) return;
    selected_.insert(*ip);
    if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRow(ip);
    if (r.isEmpty() && r.height == 0 && r.y == 0 && ip.row != 0) return;
    EdgeInsets e = adjustedContentInset();
    double visibleH = bounds().height - e.top - e.bottom;
    Point o = contentOffset();
    switch (position) {
    // The offset places the row against the edge inside the inset: a row at 300 under a top inset
    // of 64 gives 236. For the bottom, a row ending at 500 in a 480-point table with a 49-point
    // inset gives 500 - 480 + 49 = 69.
    case TableViewScrollPosition::Top: o.y = r.y - e.top; break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - e.top - visibleH / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - bounds().height + e.bottom; break;
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); return;
    }
    // Rows near either end cannot reach the asked position, as the offset stops where the content
    // does.
    o.y = std::clamp(o.y, minContentOffset().y, maxContentOffset().y);
    setContentOffset(o, animated);
    layoutIfNeeded();
}

void TableView::userSelectRow(IndexPath ip) {
    // While a delete confirmation is open, a tap only closes it. The record is cleared before
    // cellForRow, whose layout would otherwise show the button again on a new cell.
    if (deleteConfirmation_) {
        auto was = *deleteConfirmation_;
        deleteConfirmation_.reset();
        if (auto c = cellForRow(was)) c->hideDeleteConfirmation();
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionEditing_)) return;
    // Holds the table through the callbacks, since a delegate may release it, for instance by
    // closing its screen. The delegate is also fetched again after a callback, because it may be
    // gone or replaced.
    auto keep = weak_from_this().lock();
    auto d = delegate_.get();
    if (d && !d->shouldHighlightRow(*this, ip)) return;
    // The delegate may send the selection to another row, or cancel it by returning nothing;
    // everything below uses its answer.
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : std::optional(ip);
    if (!target) return;
    // With multiple selection, tapping a selected row turns it off, unless the delegate refuses.
    if (allowsMultiple_ && selected_.count(*target)) {
        std::optional<IndexPath> de = d ? d->willDeselectRow(*this, *target) : target;
        if (de) {
            deselectRow(*de);
            if ((d = delegate_.get())) d->didDeselectRow(*this, *de);
        }
        return;
    }
    if (!allowsMultiple_) {
        // Works on a copy, because deselectRow erases from the set. The tapped row is skipped, so
        // tapping it again reports didSelectRow without a deselection, and a row the delegate will
        // not release stays selected.
        for (auto s : std::set<IndexPath>(selected_)) {
            if (s == *target) continue;
            std::optional<IndexPath> de = d ? d->willDeselectRow(*this, s) : std::optional(s);
            if (!de) continue;
            deselectRow(*de);
            if ((d = delegate_.get())) d->didDeselectRow(*this, *de);
        }
    }
    selected_.insert(*target);
    if (auto it = visible_.find(*target); it != visible_.end()) it->second->setSelected(true);
    if ((d = delegate_.get())) d->didSelectRow(*this, *target);
}

void TableView::userTapAccessory(IndexPath ip) {
    if (auto d = delegate_.get()) d->accessoryButtonTapped(*this, ip);
}

// Returns whether the button was offered. The source must allow editing the row, and a delegate,
// if present, must give it the Delete style; without one, Delete is assumed.
bool TableView::userSwipeToDelete(IndexPath ip) {
    auto ds = dataSource_.get();
    auto d = delegate_.get();
    if (!ds || !ds->canEditRow(*this, ip)) return false;
    if (d && d->editingStyleForRow(*this, ip) != TableViewCellEditingStyle::Delete) return false;
    scrollToRow(ip, TableViewScrollPosition::None);
    deleteConfirmation_ = ip;
    if (auto c = cellForRow(ip)) c->showDeleteConfirmation(d ? d->titleForDeleteConfirmationButton(*this, ip) : "Delete");
    return true;
}

// Only reports the commit. The row stays until the source changes its data and tells the table,
// for example through deleteRows.
void TableView::userCommitDelete(IndexPath ip) {
    deleteConfirmation_.reset();
    if (auto c = cellForRow(ip)) c->hideDeleteConfirmation();
    auto keep = weak_from_this().lock();
    if (auto ds = dataSource_.get()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
}

std::string TableView::describe() const {
    std::string s = style_ == TableViewStyle::Grouped ? "Table grouped" : "Table";
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    if (editing_) s += " editing";
    return s;
}

// Orders views from top to bottom, because subviews are added as rows come into view and not by
// position. The sort is stable, so views with the same top keep their order; the background view
// is left out.
std::vector<std::shared_ptr<View>> TableView::visibleSubviews() const {
    auto out = ScrollView::visibleSubviews();
    out.erase(std::remove(out.begin(), out.end(), backgroundView_), out.end());
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->frame().y < b->frame().y; });
    return out;
}

} // namespace ui
