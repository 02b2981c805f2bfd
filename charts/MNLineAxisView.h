#pragma once

#include <string>
#include <vector>

#include "charts/MNLineChartView.h"

// The value labels beside the chart's grid lines; it does not scroll.
class MNLineAxisView : public ui::View {
public:
    explicit MNLineAxisView(const ui::Rect& frame = {});

    float minValue() const { return minValue_; }
    void setMinValue(float value) { minValue_ = value; }
    float maxValue() const { return maxValue_; }
    void setMaxValue(float value) { maxValue_ = value; }
    int yDivisions() const { return yDivisions_; }
    void setYDivisions(int divisions) { yDivisions_ = divisions; }
    // `yDivisions` + 1 texts, the top one first; empty: the values.
    const std::vector<std::string>& yValues() const { return yValues_; }
    void setYValues(std::vector<std::string> values) { yValues_ = std::move(values); }

    // The labels as drawn, top to bottom.
    std::vector<MNLineChartCaption> labels() const;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

private:
    float minValue_ = 0;
    float maxValue_ = 1;
    int yDivisions_ = 5;
    std::vector<std::string> yValues_;
};

