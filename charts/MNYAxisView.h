#pragma once
// The fixed value labels left of a bar chart, the largest value at the top.

#include <string>
#include <vector>

#include "platform/ui/View.h"

class MNYAxisView : public ui::View {
public:
    explicit MNYAxisView(const ui::Rect& frame = {});

    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value);
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value);
    // The number of labels.
    int count() const { return count_; }
    void setCount(int count);
    // The distance between two labels; the owner asks for a redraw.
    float height() const { return height_; }
    void setHeight(float height) { height_ = height; }

    // The labels' texts, top to bottom.
    std::vector<std::string> labelTexts() const;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

private:
    float minimumValue_ = 0;
    float maximumValue_ = 0;
    int count_ = 0;
    float height_ = 0;
};
