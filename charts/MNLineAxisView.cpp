/*
 * Turns the value range, or a list of given texts, into evenly spaced captions and draws them from
 * the top down. The height comes from the function the chart itself uses, so with equal view
 * heights and divisions the captions keep step with the grid lines.
 */
#include "charts/MNLineAxisView.h"

#include <cstdio>

MNLineAxisView::MNLineAxisView(const ui::Rect& frame) : ui::View(frame) {}

std::vector<MNLineChartCaption> MNLineAxisView::labels() const {
    std::vector<MNLineChartCaption> labels;
    if (yDivisions_ < 0) return labels;
    const double h = MNLineChartDataHeight(bounds().height, yDivisions_);
    const double step = yDivisions_ > 0 ? h / yDivisions_ : 0;
    const float valueStep = yDivisions_ > 0 ? (maxValue_ - minValue_) / static_cast<float>(yDivisions_) : 0;
    for (int k = 0; k <= yDivisions_; ++k) {
        std::string text;
        if (!yValues_.empty()) {
            // A list that is too short leaves the remaining captions blank.
            if (static_cast<std::size_t>(k) < yValues_.size()) text = yValues_[static_cast<std::size_t>(k)];
        } else {
            char value[32];
            std::snprintf(value, sizeof value, "%.1f", static_cast<double>(maxValue_ - static_cast<float>(k) * valueStep));
            text = value;
        }
        // Starts 8 points above its grid line, which the chart draws at 5 + k * step.
        labels.push_back({{0, k * step - 3, bounds().width, step}, text});
    }
    return labels;
}

void MNLineAxisView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    gfx::TextStyle style;
    style.font = ui::Font::systemFont(12);
    style.alignment = ui::TextAlignment::Center;
    style.lineBreak = ui::LineBreakMode::TruncateTail;
    for (const MNLineChartCaption& label : labels()) ctx.drawText(label.text, label.rect, style, 1);
}
