/*
 * Reads the recorded starts from the store, turns them into one value a column and shows them as
 * bars with a date below and a number above. setup does this in one pass: items, scale, own width,
 * empty label slots, then labels. Bars and grid are painted in draw, labels are subviews, and both
 * take the bar positions from barRect. Painting and label making are limited to the visible
 * columns, so cost follows the screen and not the length of the record.
 */
#include "charts/PeriodCycleChartView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/Period.h"
#include "platform/foundation/DateFormatter.h"

std::shared_ptr<ui::Label> PeriodCycleChartLabel(const ui::Rect& frame, const std::string& text, double size, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(ui::Font::boldSystemFont(size));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(2);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// Direction must be 0 or 1, as only these set the end points.
void drawGradient(ui::DrawingContext& ctx, const ui::Rect& frame, const ui::Color& begin, const ui::Color& end,
                  int direction) {
    ui::Point start, stop;
    if (direction == 0) {
        start = {frame.midX(), frame.y};
        stop = {frame.midX(), frame.maxY()};
    } else if (direction == 1) {
        start = {frame.x, frame.midY()};
        stop = {frame.maxX(), frame.midY()};
    }
    // The clip keeps the paint inside the frame, and restore lifts it again for later drawing.
    ctx.save();
    ctx.clipToRect(frame);
    ctx.drawLinearGradient({begin, end}, {0, 1}, start, stop);
    ctx.restore();
}

PeriodCycleChartView::PeriodCycleChartView(const ui::Rect& frame, int dataType, bool setUpNow)
    : ui::View(frame), dataType_(dataType) {
    setBackgroundColor(ui::Color::clear());
    if (setUpNow) setup();
}

// Can be run again: it clears the items and works everything out afresh. A change by setDataType
// shows only after another run.
void PeriodCycleChartView::setup() {
    yDivisions_ = 6;
    yOffset_ = 25;
    xOffset_ = 0;
    barWidth_ = 80;
    maximumValue_ = 0;
    minimumValue_ = 0;
    data_.clear();
    const std::vector<Period> starts = Period::allPeriodStartDates();
    // A cycle's length is the distance to the following start, so the starts have to come oldest
    // first. A start without a date gets no column.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const foundation::OptionalDate date = starts[i].date();
        if (!date) continue;
        // Stays 0 for a cycle with no dated start after it. 28 days that include a 23-hour day
        // come to 27.96, which rounds to 28 where a plain cast would give 27.
        int value = 0;
        if (dataType_ != CycleLengths) {
            value = Period::getPeriodDaysForDate(date);
        } else if (i + 1 < starts.size()) {
            // Whole days, also across a clock change.
            if (const foundation::OptionalDate next = starts[i + 1].date())
                value = static_cast<int>(std::lround(next->timeIntervalSince(*date) / 86400.0));
        }
        data_.push_back({*date, value});
        // Both limits start at 0, so the scale always includes 0. After the loop a greatest value
        // of 28 becomes 28 + 10 - 8 = 30, and 30 becomes 40: bars end below the top, and even
        // without items the range is not zero.
        maximumValue_ = std::max(maximumValue_, static_cast<float>(value));
        minimumValue_ = std::min(minimumValue_, static_cast<float>(value));
    }
    // The next multiple of 10 above the greatest value.
    maximumValue_ = maximumValue_ + 10 - static_cast<float>(static_cast<long>(maximumValue_) % 10);
    // The number of fine lines in a band: a scale of 0 to 30 has bands of 6 days and so one line a
    // day. The cap matters from 50 up: 100 would give 20 lines and gets 10.
    ySubdivisions_ = std::min((maximumValue_ - minimumValue_) / (yDivisions_ - 1), 10.0f);
    // The newest cycle has not ended.
    if (dataType_ == CycleLengths && !data_.empty()) data_.pop_back();
    // Ten columns of 80 widen a 320-point view to 800; two columns leave it at 320. The present
    // width is the lower limit, so a new setup does not narrow the view.
    const ui::Rect f = frame();
    setFrame({0, 0, std::max(static_cast<double>(barWidth_) * static_cast<double>(data_.size()), f.width), f.height});
    // Read after setFrame, because the two rectangles below must cover the new width.
    const ui::Rect b = bounds();
    dateLabelsRect_ = {b.x, b.y + b.height - yOffset_, b.width, yOffset_};
    plotRect_ = {b.x + xOffset_, b.y, b.width, b.height - yOffset_};
    // The slots have to exist before showLabelsWithin, which indexes them by column.
    addDateLabelsInRect(dateLabelsRect_);
    showLabelsWithin(visibleRect());
    setNeedsDisplay();
}

// Drops every label: they are made again, in `rect`, as their columns come into view.
void PeriodCycleChartView::addDateLabelsInRect(const ui::Rect& rect) {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    // The slots are left empty here, so no text shows until the next showLabelsWithin.
    dateLabelsRect_ = rect;
    valueLabels_.assign(data_.size(), nullptr);
    dateLabels_.assign(data_.size(), nullptr);
}

// The date under a column and its value over its bar.
void PeriodCycleChartView::makeLabels(std::size_t column, const foundation::DateFormatter& shortDate) {
    // A filled slot is kept, so calling this for the same column during a scroll makes nothing
    // new.
    const double x = barWidth_ * static_cast<double>(column);
    if (!dateLabels_[column]) {
        const ui::Rect& rect = dateLabelsRect_;
        auto label = PeriodCycleChartLabel({rect.x + x, rect.y, barWidth_, rect.height},
                                           shortDate.stringFromDate(data_[column].date), 12, ui::Color::black());
        label->setShadowColor(ui::Color::whiteColor());
        label->setShadowOffset({0, 1});
        addSubview(label);
        dateLabels_[column] = std::move(label);
    }
    if (!valueLabels_[column]) {
        const ui::Rect& plot = plotRect_;
        const ui::Rect bar = barRect(column, plot);
        char text[16];
        std::snprintf(text, sizeof text, "%d", data_[column].value);
        // The number sits 20 points above its bar unless that would leave the view. On a plot 200
        // high with a scale to 30, a value of 28 has its top at 13.3, so the label is held at 0
        // and overlaps the bar.
        auto label = PeriodCycleChartLabel({plot.x + x, std::max(bar.y - 20, 0.0), barWidth_, 20}, text, 12, ui::Color::yellow());
        addSubview(label);
        valueLabels_[column] = std::move(label);
    }
}

std::vector<std::shared_ptr<ui::Label>> PeriodCycleChartView::valueLabels() const {
    std::vector<std::shared_ptr<ui::Label>> made;
    for (const auto& label : valueLabels_)
        if (label) made.push_back(label);
    return made;
}

void PeriodCycleChartView::showLabelsWithin(const ui::Rect& visible) {
    // One column of slack on each side.
    const double left = visible.x - barWidth_, right = visible.maxX() + barWidth_;
    // For a visible span of 400 to 720 and bars of 80, the limits are 320 and 800, and columns 3
    // to 10 count as shown; a column that just touches a limit is included.
    auto shown = [&](std::size_t i) {
        const double x = dateLabelsRect_.x + barWidth_ * static_cast<double>(i);
        return !(x + barWidth_ < left || x > right);
    };
    // Dropping comes first and covers all columns. The slot is emptied too, since it shares
    // ownership of the label and makeLabels fills only empty slots.
    for (std::size_t i = 0; i < data_.size(); ++i) {
        if (shown(i)) continue;
        for (auto* labels : {&dateLabels_, &valueLabels_}) {
            if (auto& label = (*labels)[i]) {
                label->removeFromSuperview();
                label.reset();
            }
        }
    }
    // The bar width is a divisor below.
    if (data_.empty() || !(barWidth_ > 0)) return;
    // A rough range that spares testing every column; shown still decides. The clamp comes before
    // the conversion, because a negative number must not be turned into an unsigned index.
    const double first = std::floor((left - dateLabelsRect_.x) / barWidth_) - 1;
    const double last = std::ceil((right - dateLabelsRect_.x) / barWidth_) + 1;
    const double end = static_cast<double>(data_.size());
    const foundation::DateFormatter shortDate(foundation::DateFormatter::Style::Short, foundation::DateFormatter::Style::None);
    for (auto i = static_cast<std::size_t>(std::clamp(first, 0.0, end)); i < static_cast<std::size_t>(std::clamp(last, 0.0, end)); ++i)
        if (shown(i)) makeLabels(i, shortDate);
}

ui::Rect PeriodCycleChartView::barRect(std::size_t i, const ui::Rect& plot) const {
    // Equal limits would divide by zero, so the bar is given no height instead.
    const float ratio = maximumValue_ != minimumValue_
                            ? (static_cast<float>(data_[i].value) - minimumValue_) / (maximumValue_ - minimumValue_)
                            : 0.0f;
    const double bh = plot.height * static_cast<double>(ratio);
    // Five points are left free on each side, so a column of 80 holds a bar of 70 and neighbours
    // stand 10 apart. The bar grows up from the plot's bottom edge.
    return {plot.x + barWidth_ * static_cast<double>(i) + 5, plot.y + plot.height - bh, barWidth_ - 10.0, bh};
}

ui::Rect PeriodCycleChartView::visibleRect() const {
    const ui::Rect b = bounds();
    const View* parent = superview();
    if (!parent) return b;
    return b.intersection(parent->convert(parent->bounds(), this));
}

void PeriodCycleChartView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    const ui::Rect b = bounds();
    const ui::Rect visible = visibleRect();
    drawGridlines(ctx, {b.x, b.y, b.width, b.height - yOffset_}, visible);
    drawBarsInRect(ctx, {b.x + xOffset_, b.y, b.width, b.height - yOffset_}, visible);
}

void PeriodCycleChartView::drawGridlines(ui::DrawingContext& ctx, const ui::Rect& rect, const ui::Rect& visible) {
    const double x = rect.x, y = rect.y, h = rect.height;
    // Only across what is shown: a chart of decades is thousands of points wide.
    const double left = std::max(x, visible.x), right = std::min(x + rect.width, visible.maxX());
    // Nothing of the grid is in view, and the widths below would not be positive.
    if (right <= left) return;
    // Six lines bound five bands: on a plot 200 high they are 40 apart, and the last one lies on
    // the bottom edge. Every second band is shaded.
    const double band = h / (yDivisions_ - 1);
    ctx.setLineWidth(1);
    for (int i = 0; i < static_cast<int>(yDivisions_); ++i) {
        const double top = y + i * band;
        if (i % 2 == 0) {
            ctx.setFillColor(ui::Color::rgb(51, 51, 51, 0.2));
            ctx.fillRect({left, top, right - left, band});
        }
        ctx.setStrokeColor(ui::Color::white(1, 0.2));
        for (int j = 0; j < static_cast<int>(ySubdivisions_); ++j) {
            const double lineY = top + j * (band / ySubdivisions_);
            ctx.strokeLine({left, lineY}, {right, lineY});
        }
        ctx.setStrokeColor(ui::Color::white(1, 0.5));
        ctx.strokeLine({left, top}, {right, top});
    }
    // Painted last, so that the date strip covers the grid lines that fall below the plot.
    drawGradient(ctx, {left, y + h, right - left, yOffset_}, ui::Color::white(1, 0.8), ui::Color::white(1, 0.9), 0);
}

void PeriodCycleChartView::drawBarsInRect(ui::DrawingContext& ctx, const ui::Rect& rect, const ui::Rect& visible) {
    if (data_.empty()) return;
    // The columns the visible span touches.
    const double from = (visible.x - rect.x) / barWidth_, to = (visible.maxX() - rect.x) / barWidth_;
    // Rounding outwards keeps bars that are partly in view: a span of 100 to 420 gives 1.25 and
    // 5.25, so columns 1 to 5 are drawn. The clamp keeps both ends within the items.
    const auto first = static_cast<std::size_t>(std::clamp(std::floor(from), 0.0, static_cast<double>(data_.size())));
    const auto last = static_cast<std::size_t>(std::clamp(std::ceil(to), 0.0, static_cast<double>(data_.size())));
    // Saved and restored so that the shadow applies to the bars alone.
    ctx.save();
    // The renderer draws shadows without blur: a light grey copy one point right and up.
    ctx.setShadow({1, -1}, 4, ui::Color::lightGray());
    ctx.setFillColor(barColor());
    for (std::size_t i = first; i < last; ++i) ctx.fillRect(barRect(i, rect));
    ctx.restore();
}

void PeriodCycleChartView::drawAxisInRect(ui::DrawingContext& ctx, const ui::Rect& rect) {
    ctx.setLineWidth(4);
    ctx.setStrokeColor(ui::Color::blueColor());
    ctx.strokeLine({0, rect.height}, {rect.width, rect.height});
}
