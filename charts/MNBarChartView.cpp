#include "charts/MNBarChartView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kAxisWidth = 38;
constexpr double kCaptionHeight = 20;
constexpr double kInset = 3;
constexpr double kValueHeight = 13;
constexpr double kAboveBar = 15;

std::shared_ptr<ui::Label> columnLabel(const ui::Rect& frame, const std::string& text) {
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(ui::Font::systemFont(12));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setNumberOfLines(1);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

} // namespace

MNBarChartView::MNBarChartView(const ui::Rect& frame) : ui::View(frame) {
    const ui::Rect b = bounds();
    dataTableView_ = std::make_shared<MNHorizontalTableView>(b);
    dataTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    dataTableView_->setContentInset({0, 6, 0, 6});
    dataTableView_->setColumnWidth(barWidth_);
    dataTableView_->setDataSource(this);
    addSubview(dataTableView_);
    gridView_ = std::make_shared<MNGridView>(b);
    gridView_->setBackgroundColor(ui::Color::clear());
    gridView_->setUserInteractionEnabled(false);
    gridView_->setCount(yDivisions_ + 1);
    addSubview(gridView_);
}

void MNBarChartView::setItems(std::vector<MNBarItem> items) {
    items_ = std::move(items);
    double lo = 0, hi = 0;
    for (const auto& item : items_) {
        if (item.value < 0) continue;
        lo = std::min(lo, item.value);
        hi = std::max(hi, item.value);
    }
    itemsMaximumValue_ = static_cast<float>(hi);
    // A range inside one whole number gets room above it.
    setMaximumValue(static_cast<float>(std::trunc(lo) == std::trunc(hi) ? hi + 5 : hi));
    setMinimumValue(static_cast<float>(lo));
}

void MNBarChartView::setBarWidth(float width) {
    barWidth_ = width;
    dataTableView_->setColumnWidth(width);
}

void MNBarChartView::setYDivisions(int divisions) {
    if (divisions < 1) return;
    yDivisions_ = divisions;
    gridView_->setCount(divisions + 1);
    if (yAxisView_) yAxisView_->setCount(divisions + 1);
    setNeedsLayout();
}

void MNBarChartView::setMinimumValue(float value) {
    minimumValue_ = value;
    if (yAxisView_) yAxisView_->setMinimumValue(value);
}

void MNBarChartView::setMaximumValue(float value) {
    maximumValue_ = value;
    if (yAxisView_) yAxisView_->setMaximumValue(value);
}

void MNBarChartView::setShowYAxis(bool show) {
    if (!show) return; // the screens set it once and keep it
    if (yAxisView_) return;
    yAxisView_ = std::make_shared<MNYAxisView>();
    yAxisView_->setBackgroundColor(ui::Color::whiteColor());
    yAxisView_->setMinimumValue(minimumValue_);
    yAxisView_->setMaximumValue(maximumValue_);
    yAxisView_->setCount(yDivisions_ + 1);
    addSubview(yAxisView_);
    setNeedsLayout();
}

void MNBarChartView::layoutSubviews() {
    const double w = bounds().width, hFull = bounds().height;
    const double a = yAxisView_ ? kAxisWidth : 0;
    dataTableView_->setFrame({a, 0, w - a, hFull});
    const long h = static_cast<long>(std::floor(hFull - kCaptionHeight));
    const long d = std::max(0L, h - h % yDivisions_);
    dataRect_ = {a, 0, w - a, static_cast<double>(d)};
    const float step = static_cast<float>(d) / static_cast<float>(yDivisions_);
    gridView_->setFrame({dataRect_.x, dataRect_.y, dataRect_.width, dataRect_.height + 1});
    gridView_->setHeight(step);
    gridView_->setNeedsDisplay();
    if (yAxisView_) {
        yAxisView_->setFrame({0, -7, kAxisWidth, static_cast<double>(d) + 14});
        yAxisView_->setHeight(step);
        yAxisView_->setNeedsDisplay();
    }
}

MNBarChartView::ColumnLayout MNBarChartView::columnLayout(double value) const {
    const float pixel = static_cast<float>(1 / ui::Screen::scale());
    const float d = static_cast<float>(dataRect_.height);
    float v = static_cast<float>(value);
    if (v < 0) v = itemsMaximumValue_;
    const float span = maximumValue_ - minimumValue_;
    const float ratio = span != 0 ? (v - minimumValue_) / span : 0;
    const float b = d * std::max(ratio, 0.0f);
    const float t = static_cast<float>(dataRect_.y) + pixel / 2 + d - b;
    ColumnLayout out;
    out.bar = {kInset, t, barWidth_ - 2 * kInset, b};
    double y = t + 5;
    if (labelOnTop_ && dataRect_.y < t - kAboveBar) {
        y = t - kAboveBar;
        out.valueInside = false;
    } else if (y + kValueHeight > dataRect_.maxY()) {
        y = t - kAboveBar;
        out.valueInside = false;
    }
    out.valueLabel = {kInset, y, barWidth_ - 2 * kInset, kValueHeight};
    return out;
}

std::shared_ptr<ui::View> MNBarChartView::horizontalTableViewCellForRowAtIndexPath(MNHorizontalTableView& table,
                                                                                  const ui::IndexPath& path) {
    const double tall = table.frame().height;
    // A plain column: a table cell would draw a row separator under the caption.
    auto cell = std::make_shared<ui::View>(ui::Rect{0, 0, barWidth_, tall});
    cell->setBackgroundColor(ui::Color::clear());
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= items_.size()) return cell;
    const MNBarItem& item = items_[static_cast<std::size_t>(path.row)];
    cell->addSubview(columnLabel({kInset, tall - kCaptionHeight, barWidth_ - 2 * kInset, kCaptionHeight}, item.label));
    const ColumnLayout layout = columnLayout(item.value);
    auto bar = std::make_shared<ui::View>(layout.bar);
    bar->setBackgroundColor(barColor_);
    bar->setUserInteractionEnabled(false);
    cell->addSubview(bar);
    auto value = columnLabel(layout.valueLabel, item.valueString);
    value->setTextColor(layout.valueInside ? ui::Color::whiteColor() : ui::Color::rgb(152, 152, 152));
    cell->addSubview(value);
    return cell;
}
