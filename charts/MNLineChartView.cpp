/*
 * Walks the days from the start date column by column and looks each one up by its text key to
 * place lines, bands, hearts and captions. The series paths are built ahead by prepareForDrawing
 * and kept, while the other shapes are worked out afresh at each draw. Both rest on the data
 * rectangle, which is refreshed only by layout and by preparation. After new data, a new range or
 * a new start date, the owner must therefore prepare again before redrawing, or the old lines
 * appear over new bands and dates.
 */
#include "charts/MNLineChartView.h"

#include <cmath>
#include <cstdio>

#include "model/DateFunctions.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

std::string MNLineChartDateKey(int month, int day, int year) {
    char text[48];
    // The month is not padded, so keys do not sort by date ("10/01/2015" comes before
    // "3/05/2015"). Use them for exact lookup only, and build them here so that both sides match.
    std::snprintf(text, sizeof text, "%ld/%02ld/%04ld", static_cast<long>(month), static_cast<long>(day), static_cast<long>(year));
    return text;
}

std::string MNLineChartDateKey(foundation::Date date) {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(date, &year, &month, &day);
    return MNLineChartDateKey(month, day, year);
}

double MNLineChartDataHeight(double height, int divisions) {
    long h = static_cast<long>(std::floor(height - 50));
    if (h < 0) h = 0;
    // Makes each division a whole number of points: a height of 283 with 5 divisions gives 233,
    // cut to 230, so 46 each.
    if (divisions > 0) h -= h % divisions;
    return static_cast<double>(h);
}

namespace {

constexpr double kDotSize = 6;

void addDot(gfx::Path& path, ui::Point centre) {
    path.addEllipse({centre.x - kDotSize / 2, centre.y - kDotSize / 2, kDotSize, kDotSize});
}

gfx::TextStyle labelStyle(const ui::Font& font, const ui::Color& colour, ui::LineBreakMode lineBreak) {
    gfx::TextStyle style;
    style.font = font;
    style.color = colour;
    style.alignment = ui::TextAlignment::Center;
    style.lineBreak = lineBreak;
    return style;
}

} // namespace

MNLineChartView::MNLineChartView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    setDataRect();
}

bool MNLineChartView::isLineShown(int index) const {
    // A series that was never passed to showLine counts as hidden.
    auto it = showLines_.find(index);
    return it != showLines_.end() && it->second;
}

ui::Color MNLineChartView::lineColorForIndex(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < lineColors_.size()) return lineColors_[static_cast<std::size_t>(index)];
    return defaultLineColor();
}

void MNLineChartView::setDataRect() {
    const ui::Rect b = bounds();
    // The 5 points above and the 50 taken off the height leave the bottom at least 5 points clear
    // of the date row, which starts 40 above the view's lower edge.
    dataRect_ = {0, 5, b.width, MNLineChartDataHeight(b.height, yDivisions_)};
}

void MNLineChartView::layoutSubviews() {
    const ui::Rect before = dataRect_;
    setDataRect();
    // The paths are in the rectangle's coordinates: a resize after a preparation (the screen's
    // layout may settle after it) must not leave them at the old height.
    if (hasPreparedDrawing_ && !(dataRect_ == before)) prepareForDrawing();
}

template <class Visit>
void MNLineChartView::forEachColumn(double limit, Visit&& visit) const {
    if (!startDate_) return;
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(*startDate_, &year, &month, &day);
    // Steps calendar numbers rather than seconds, so a day of 23 or 25 hours cannot shift the
    // keys. With a width of 320 and columns of 35, column 9 at 315 is still inside, so column 10
    // at 350 is visited too and lines run on past the edge.
    for (int i = 0;; ++i) {
        visit(i, MNLineChartDateKey(month, day, year), month, day, year);
        // A column of no width would never reach the limit.
        if (!(yWidth_ > 0) || !(columnX(i) < limit)) break;
        DayCounterNext(month, day, year);
    }
}

void MNLineChartView::prepareForDrawing() {
    if (!startDate_) return;
    setDataRect();
    const int lines = std::max(numOfLines_, 0);
    std::vector<bool> started(static_cast<std::size_t>(lines), false);
    paths_.assign(static_cast<std::size_t>(lines), gfx::Path{});
    // Half a device pixel, the same shift the grid lines get, so a value equal to the minimum lies
    // exactly on the bottom line.
    const double half = 0.5 / ui::Screen::scale();
    const ui::Rect r = dataRect_;
    // A missing day, a row too short for the series and an empty entry all count as no value.
    auto valueOn = [this](const std::string& key, int series) -> std::optional<float> {
        auto it = data_.find(key);
        if (it == data_.end() || series >= static_cast<int>(it->second.size())) return std::nullopt;
        return it->second[static_cast<std::size_t>(series)];
    };
    forEachColumn(r.width, [&](int i, const std::string& key, int month, int day, int year) {
        const double c = columnX(i) + yWidth_ / 2;
        for (int j = 0; j < lines; ++j) {
            gfx::Path& path = paths_[static_cast<std::size_t>(j)];
            if (const std::optional<float> v = valueOn(key, j)) {
                // With a height of 230 and a range of 96 to 100, the value 99 gives 172.5 points
                // above the bottom.
                const float ratio = static_cast<float>(r.height) * (*v - minValue_) / (maxValue_ - minValue_);
                const ui::Point p{c, r.y + half + r.height - ratio};
                if (!started[static_cast<std::size_t>(j)]) {
                    path.moveTo(p);
                    started[static_cast<std::size_t>(j)] = true;
                }
                path.lineTo(p);
                addDot(path, p);
                // Back to the centre after the dot, so the next line starts there. Each line is
                // then a piece of its own with two points, which encloses no area when the path is
                // filled for the dots.
                path.moveTo(p);
            } else if (plotMinimumForNilValue_ && started[static_cast<std::size_t>(j)]) {
                const ui::Point p{c, r.y + half + r.height};
                path.lineTo(p);
                int pm = month, pd = day, py = year, nm = month, nd = day, ny = year;
                DayCounterPrevious(pm, pd, py);
                DayCounterNext(nm, nd, ny);
                // In a long gap only the days next to a value get a dot on the bottom line; those
                // between are a plain line.
                if (valueOn(MNLineChartDateKey(pm, pd, py), j) || valueOn(MNLineChartDateKey(nm, nd, ny), j)) addDot(path, p);
                path.moveTo(p);
            }
        }
    });
    hasPreparedDrawing_ = true;
}

std::vector<ui::Rect> MNLineChartView::bands(const Bands& bands) const {
    std::vector<ui::Rect> rects;
    if (bands.empty()) return rects;
    forEachColumn(bounds().width, [&](int i, const std::string& key, int, int, int) {
        auto it = bands.find(key);
        if (it == bands.end()) return;
        // Bands run from mid-column to mid-column. Five days with two before the chart, keyed at
        // column 0 of width 35, start at -52.5 and end at 122.5, the middle of column 3.
        const double x = dataRect_.x + static_cast<double>(yWidth_) * (i - it->second.outOfRangeDays) + yWidth_ / 2;
        rects.push_back({x, dataRect_.y, static_cast<double>(yWidth_) * it->second.days, dataRect_.height});
    });
    return rects;
}

std::vector<ui::Rect> MNLineChartView::periodBands() const { return bands(periodsData_); }

std::vector<ui::Rect> MNLineChartView::fertileBands() const {
    // The stored flag means hidden: true gives no bands.
    if (foundation::UserDefaults::standard().boolForKey(FertilityModeKey)) return {};
    return bands(fertileData_);
}

std::vector<MNLineChartCaption> MNLineChartView::dateLabels() const {
    std::vector<Caption> labels;
    const double h = bounds().height;
    forEachColumn(bounds().width, [&](int i, const std::string&, int month, int day, int) {
        char text[32];
        std::snprintf(text, sizeof text, "%ld/%02ld", static_cast<long>(month), static_cast<long>(day));
        labels.push_back({{columnX(i), h - 40, yWidth_, 20}, text});
    });
    return labels;
}

std::vector<MNLineChartCaption> MNLineChartView::cycleDayLabels() const {
    std::vector<Caption> labels;
    const double h = bounds().height;
    // Holds the days since the last period start, one less than the number shown; negative means
    // no number.
    int cd = initialCD_;
    forEachColumn(bounds().width, [&](int i, const std::string& key, int, int, int) {
        // A period key restarts the count and wins over a pregnancy on the same day. A band with
        // two days before the chart sets 2, so its column shows 3. A pregnancy day stops the
        // numbers until the next period key.
        if (auto it = periodsData_.find(key); it != periodsData_.end()) cd = it->second.outOfRangeDays;
        else if (pregnancyData_.count(key)) cd = -1;
        if (cd < 0) return;
        ++cd;
        labels.push_back({{columnX(i), h - 20, yWidth_, 20}, std::to_string(cd)});
    });
    return labels;
}

std::vector<ui::Rect> MNLineChartView::heartRects() const {
    std::vector<ui::Rect> rects;
    if (foundation::UserDefaults::standard().boolForKey(IntimacyModeKey)) return rects;
    forEachColumn(dataRect_.width, [&](int i, const std::string& key, int, int, int) {
        if (intimateData_.count(key))
            rects.push_back({static_cast<double>(yWidth_) * i + yWidth_ / 2 - 6, dataRect_.height - 8, 12, 12});
    });
    return rects;
}

void MNLineChartView::drawBands(ui::DrawingContext& ctx, const std::vector<ui::Rect>& rects, const ui::Color& colour,
                                const std::string& caption) const {
    const gfx::TextStyle style = labelStyle(ui::Font::boldSystemFont(10), ui::Color::whiteColor(), ui::LineBreakMode::WordWrap);
    const std::string text = foundation::Uppercased(foundation::Localized(caption));
    for (const ui::Rect& band : rects) {
        ctx.setFillColor(colour);
        ctx.fillRect(band);
        ctx.drawText(text, {band.x, dataRect_.y + 5, band.width, 30}, style);
    }
}

void MNLineChartView::drawGrid(ui::DrawingContext& ctx) const {
    if (yDivisions_ < 0) return;
    const double pixel = 1 / ui::Screen::scale();
    const float step = yDivisions_ > 0 ? static_cast<float>(dataRect_.height) / static_cast<float>(yDivisions_) : 0;
    float y = static_cast<float>(dataRect_.y);
    ctx.beginPath();
    for (int k = 0; k <= yDivisions_; ++k) {
        // Rounding and then adding half a pixel makes a line one pixel wide cover a single row of
        // device pixels instead of blurring over two.
        const double at = std::round(static_cast<double>(y)) + pixel / 2;
        ctx.moveTo({0, at});
        ctx.lineTo({bounds().width, at});
        y += step;
    }
    ctx.setStrokeColor(gridColor());
    ctx.setLineWidth(pixel);
    ctx.strokePath();
}

void MNLineChartView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    // Painted from back to front: the bands come first so that the grid and lines stay visible
    // over them, and the hearts last.
    drawBands(ctx, periodBands(), periodColor(), "Period");
    drawBands(ctx, fertileBands(), fertileColor(), "Fertile");
    drawGrid(ctx);
    const gfx::TextStyle dateStyle = labelStyle(ui::Font::systemFont(12), ui::Color::black(), ui::LineBreakMode::TruncateTail);
    for (const Caption& label : dateLabels()) ctx.drawText(label.text, label.rect, dateStyle, 1);
    const gfx::TextStyle dayStyle = labelStyle(ui::Font::systemFont(11), cycleDayColor(), ui::LineBreakMode::TruncateTail);
    for (const Caption& label : cycleDayLabels()) ctx.drawText(label.text, label.rect, dayStyle, 1);
    if (hasPreparedDrawing_) {
        ctx.setLineWidth(2);
        for (int j = 0; j < numOfLines_; ++j) {
            // The line count may have been raised since the last preparation, so a series without
            // a path yet is skipped.
            if (static_cast<std::size_t>(j) >= paths_.size() || !isLineShown(j)) continue;
            const ui::Color colour = lineColorForIndex(j);
            ctx.setFillColor(colour);
            ctx.setStrokeColor(colour);
            ctx.beginPath();
            paths_[static_cast<std::size_t>(j)].addTo(ctx);
            ctx.fillAndStrokePath();
        }
    }
    if (const gfx::ImageRef heart = gfx::Image::named("heart.png"))
        for (const ui::Rect& r : heartRects()) ctx.drawImage(*heart, r);
}
