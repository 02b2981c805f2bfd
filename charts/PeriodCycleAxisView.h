#pragma once
// The fixed axis left of the cycle-length bars: the value labels, the unit and the axis lines.

#include "platform/ui/View.h"

class PeriodCycleAxisView : public ui::View {
public:
    explicit PeriodCycleAxisView(const ui::Rect& frame = {});

    float yOffset() const { return yOffset_; }
    float xOffset() const { return xOffset_; }
    float yDivisions() const { return yDivisions_; }
    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value);
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value);

    // Rebuilds the labels over the label strip (they are views, made when the values change).
    void addValueLabelsInRect(const ui::Rect& rect);
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
    void drawAxisInRect(ui::DrawingContext& ctx, const ui::Rect& rect);

protected:
    void boundsSizeChanged(ui::Size oldSize) override;

private:
    ui::Rect labelsRect() const;

    float yOffset_ = 25;
    float xOffset_ = 50;
    float yDivisions_ = 6;
    float minimumValue_ = 0;
    float maximumValue_ = 0;
};
