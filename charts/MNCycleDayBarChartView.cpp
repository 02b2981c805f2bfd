/*
 * Draws a cycle as a horizontal band with coloured regions, day numbers and a round marker for
 * today. Each draw first derives a Geometry from the inputs and the bounds, and the label, region
 * and marker methods all take that same value, so that they agree on where a day lies. Nothing is
 * cached between draws, so after changing inputs the owner has to call redraw. Text widths matter
 * to the layout: the spacing, the region ends and the marker's place all depend on measured
 * numbers.
 */
#include "charts/MNCycleDayBarChartView.h"

#include <algorithm>
#include <cmath>

#include "model/UIFunctions.h"

namespace {

// The marker's diameter, and how far the glow reaches beyond it on each side: the glow is 26 + 2 *
// 10 = 46 wide.
constexpr double kMarker = 26;
constexpr double kGlow = 10;
// The least size of today's number: five digits fit the marker at it.
constexpr double kSmallestMarkerFont = 5;
// The least room between today's marker and a number beside it.
constexpr double kNumberGap = 2;

// Positions and the days between them for an average cycle length.
std::pair<int, int> desiredBarsAndIncrement(std::int32_t a) {
    // Longer cycles get wider steps so that the numbers have room: 16 days give 16 positions, 28
    // give 14 in steps of 2, and 35 give 12 in steps of 3. Zero or a negative length passes
    // through here and is raised to one position by recomputeRects.
    if (a < 17) return {a, 1};
    if (a <= 34) return {(a + 1) / 2, 2};
    if (a <= 36) return {12, 3};
    if (a <= 38) return {13, 3};
    if (a <= 41) return {14, 3};
    if (a <= 44) return {15, 3};
    if (a <= 47) return {16, 3};
    return {a, 1};
}

} // namespace

MNCycleDayBarChartView::MNCycleDayBarChartView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
}

double MNCycleDayBarChartView::numberWidth(std::int64_t number, double within) const {
    return TextSizeForLinkLabel(std::to_string(number), cdLabelFont(), 1, within).width;
}

MNCycleDayBarChartView::Geometry MNCycleDayBarChartView::recomputeRects() const {
    Geometry g;
    const auto [bars, step] = desiredBarsAndIncrement(averageCycleLength_);
    g.bars = std::max(bars, 1);
    g.step = step;
    const ui::Rect b = bounds();
    // The band is 16 high and centred: in a view 60 high it spans 22 to 38.
    g.barRect = {0, b.height / 2 - 8, b.width, 16};
    // With one position the division by bars - 1 below would be by zero.
    if (g.bars < 2) {
        // One position over the whole band: there is no gap to share out.
        g.positionWidth = g.barRect.width;
        g.actualBarWidth = g.barRect.width;
        return g;
    }
    const double w = g.barRect.width / g.bars;
    const double lw = numberWidth(averageCycleLength_, w);
    g.positionWidth = w;
    // The last number ends at the right edge.
    g.actualBarWidth = w + (w - lw) / (g.bars - 1);
    return g;
}

// Day 1 lies at 0 and days between two positions are interpolated: with a step of 2, day 2 falls
// halfway to the second position.
double MNCycleDayBarChartView::xForCycleDay(const Geometry& g, std::int64_t day) const {
    return g.actualBarWidth * static_cast<double>(day - 1) / g.step;
}

std::vector<std::pair<double, std::string>> MNCycleDayBarChartView::cdLabels(const Geometry& g) const {
    std::vector<std::pair<double, std::string>> out;
    if (averageCycleLength_ >= 48 || averageCycleLength_ < 1) return out;
    // The marker is wider than the room between two numbers and may stand between them: it takes
    // the place of the numbers it would cover, as a number cut in half reads as another one.
    const ui::Rect marker = currentCDRect(g);
    for (int i = 0; i < g.bars; ++i) {
        // The last position shows the average length itself: for 28 days, 14 positions in steps of
        // 2 would end at 27.
        const std::int64_t day = i == g.bars - 1 ? averageCycleLength_ : 1 + static_cast<std::int64_t>(i) * g.step;
        const double x = i * g.actualBarWidth;
        // Tests whether the number overlaps the marker widened by the gap. A marker from 40 to 66
        // drops a number 14 wide whose left edge lies between 24 and 68.
        if (!marker.isEmpty() && x < marker.maxX() + kNumberGap &&
            marker.x - kNumberGap < x + numberWidth(day, g.positionWidth))
            continue;
        out.emplace_back(x, std::to_string(day));
    }
    return out;
}

std::pair<ui::Rect, ui::Rect> MNCycleDayBarChartView::regionRects(const Geometry& g) const {
    ui::Rect period, fertile;
    const ui::Rect& band = g.barRect;
    if (periodDays_ >= 1) {
        // The region runs to the right edge of its last day's number, so that the number stands
        // wholly on its colour.
        const double right = xForCycleDay(g, periodDays_) + numberWidth(periodDays_, g.positionWidth);
        period = {0, band.y, right, band.height};
    }
    if (fertileCDRange_.found() && fertileCDRange_.length >= 1) {
        const auto first = static_cast<std::int64_t>(fertileCDRange_.location);
        // The range counts its first day: location 10 with length 6 covers days 10 to 15.
        const auto last = first + static_cast<std::int64_t>(fertileCDRange_.length) - 1;
        const double left = xForCycleDay(g, first);
        const double right = xForCycleDay(g, last) + numberWidth(last, g.positionWidth);
        fertile = {left, band.y, right - left, band.height};
    }
    return {period, fertile};
}

ui::Rect MNCycleDayBarChartView::currentCDRect(const Geometry& g) const {
    if (currentCD_ < 1) return {};
    const double lw = numberWidth(currentCD_, g.positionWidth);
    // Centres the circle on the day's number, then keeps it in the band. Day 1 with a number 7
    // wide would start at -9.5 and is moved to 0; a day far past the average length stops at the
    // right edge.
    double x = std::max(0.0, xForCycleDay(g, currentCD_) + lw / 2 - kMarker / 2);
    if (g.barRect.width <= x + kMarker) x = g.barRect.width - kMarker;
    const double y = g.barRect.y + g.barRect.height / 2 - kMarker / 2;
    return {x, y, kMarker, kMarker};
}

gfx::Font MNCycleDayBarChartView::currentCDFont() const {
    // The corners of the number's line stay a point inside the circle, whatever the gap since
    // the last period.
    const std::string text = std::to_string(currentCD_);
    double size = 13;
    for (; size > kSmallestMarkerFont; size -= 0.5) {
        const gfx::Size s = gfx::measureText(text, gfx::Font::boldSystemFont(size));
        // The half diagonal must fit a radius of 12. A text of 14 by 16 gives 10.6 and fits; 20 by
        // 16 gives 12.8 and tries half a point less.
        if (std::hypot(s.width / 2, s.height / 2) <= kMarker / 2 - 1) break;
    }
    return gfx::Font::boldSystemFont(size);
}

ui::Color MNCycleDayBarChartView::currentCDColor() const {
    if (fertileCDRange_.found()) {
        // Raised to 0 before the cast, as a negative day would turn into a huge unsigned number.
        const auto cd = static_cast<std::uint64_t>(std::max(currentCD_, 0));
        // The fertile range is tested before the period, matching draw, which paints it over the
        // period where they overlap. Location 10 with length 6 accepts day 15 and refuses 16.
        if (fertileCDRange_.location <= cd && cd + 1 <= fertileCDRange_.location + fertileCDRange_.length)
            return ovulationRegionColor();
    }
    if (currentCD_ <= periodDays_) return periodRegionColor();
    return normalRegionColor();
}

// Paints from back to front: the grey edge, the normal band, period, fertile window, numbers, then
// the marker. Moving a step earlier would let a later fill cover it.
void MNCycleDayBarChartView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    const Geometry g = recomputeRects();
    const ui::Rect& band = g.barRect;
    // Regions.
    ctx.setFillColor(ui::Color::white(0.87));
    ctx.fillRect({band.x, band.y - 1, band.width, band.height + 2});
    ctx.setFillColor(normalRegionColor());
    ctx.fillRect(band);
    const auto [period, fertile] = regionRects(g);
    if (!period.isEmpty()) {
        ctx.setFillColor(periodRegionColor());
        ctx.fillRect(period);
    }
    if (!fertile.isEmpty()) {
        ctx.setFillColor(ovulationRegionColor());
        ctx.fillRect(fertile);
    }
    // Numbers.
    for (const auto& [x, text] : cdLabels(g)) ctx.drawText(text, {x, band.y + 0.5}, cdLabelFont(), ui::Color::whiteColor());
    // Today's marker, glowing.
    const ui::Rect circle = currentCDRect(g);
    if (circle.isEmpty()) return;
    const ui::Rect glow{circle.x - kGlow, circle.y - kGlow, circle.width + 2 * kGlow, circle.height + 2 * kGlow};
    ctx.save();
    ctx.clipToRect(glow);
    // The glow is solid white to a fifth of its radius of 23 and fades out at the rim. The marker,
    // of radius 13, is painted over its middle.
    ctx.drawRadialGradient({ui::Color::whiteColor(), ui::Color::whiteColor(), ui::Color::white(1, 0)}, {0, 0.2, 1},
                           glow.center(), glow.width / 2);
    ctx.restore();
    ctx.setFillColor(currentCDColor());
    ctx.fillEllipse(circle);
    const gfx::Font font = currentCDFont();
    const std::string text = std::to_string(currentCD_);
    const gfx::Size size = TextSizeForLinkLabel(text, font, 1, kMarker);
    ctx.drawText(text, {circle.x + (kMarker - size.width) / 2, circle.y + (kMarker - size.height) / 2}, font,
                 ui::Color::whiteColor());
}
