/*
 * Shows the scale beside the bars in two ways: the numbers and the unit are label subviews, while
 * the lines and the shaded strip are painted in draw. The labels get fixed frames worked out from
 * the bounds, so they are thrown away and made again whenever a limit or the size changes.
 */
#include "charts/PeriodCycleAxisView.h"

#include <cstdio>

#include "charts/PeriodCycleChartView.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"

PeriodCycleAxisView::PeriodCycleAxisView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    addValueLabelsInRect(labelsRect());
}

// The 10 points at the top are half a label's height, so the highest label, centred on the strip's
// top edge, starts at 0.
ui::Rect PeriodCycleAxisView::labelsRect() const { return {0, 10, xOffset_, bounds().height - 10 - yOffset_}; }

void PeriodCycleAxisView::setMinimumValue(float value) {
    minimumValue_ = value;
    addValueLabelsInRect(labelsRect());
    setNeedsDisplay();
}

void PeriodCycleAxisView::setMaximumValue(float value) {
    maximumValue_ = value;
    addValueLabelsInRect(labelsRect());
    setNeedsDisplay();
}

void PeriodCycleAxisView::boundsSizeChanged(ui::Size oldSize) {
    ui::View::boundsSizeChanged(oldSize);
    addValueLabelsInRect(labelsRect());
}

// The rectangle gives the centres of the lowest and highest labels. In a view 235 high the strip
// is 200 high and the step 40: the minimum is centred at 210 and the maximum at 10.
void PeriodCycleAxisView::addValueLabelsInRect(const ui::Rect& rect) {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (yDivisions_ > 0) {
        const double step = h / (yDivisions_ - 1);
        // Six labels have five gaps: 0 to 40 gives steps of 8.
        const float valueStep = (maximumValue_ - minimumValue_) / (yDivisions_ - 1);
        for (int k = 0; k < static_cast<int>(yDivisions_); ++k) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", static_cast<double>(minimumValue_ + static_cast<float>(k) * valueStep));
            auto label = PeriodCycleChartLabel({x, y + h - k * step - 10, w, 20}, text, 12, ui::Color::rgb(0, 255, 255));
            label->setTag(1000 + k);
            addSubview(label);
        }
    }
    addSubview(PeriodCycleChartLabel({x, h + 15, w, 20}, "(" + foundation::Localized("days") + ")", 11, ui::Color::yellow()));
}

void PeriodCycleAxisView::draw(ui::DrawingContext& ctx, const ui::Rect&) { drawAxisInRect(ctx, bounds()); }

void PeriodCycleAxisView::drawAxisInRect(ui::DrawingContext& ctx, const ui::Rect& rect) {
    const double w = rect.width, h = rect.height;
    ctx.setLineWidth(2);
    ctx.setStrokeColor(ui::Color::whiteColor());
    ctx.strokeLine({xOffset_, h - yOffset_}, {w, h - yOffset_});
    // The strip is painted before the vertical line, which runs along its right edge and has to
    // stay on top.
    drawGradient(ctx, {rect.x, rect.y, xOffset_, h}, ui::Color::white(1, 0.2), ui::Color::white(1, 0.1), 1);
    ctx.setLineWidth(2);
    ctx.setStrokeColor(ui::Color::whiteColor());
    ctx.strokeLine({xOffset_, rect.y}, {xOffset_, h});
}
