#pragma once
// Evenly spaced horizontal chart lines, one device pixel thick, on whole points.

#include <vector>

#include "platform/ui/View.h"

class MNGridView : public ui::View {
public:
    explicit MNGridView(const ui::Rect& frame = {});

    // The spacing of the lines; the owner asks for a redraw.
    float height() const { return height_; }
    void setHeight(float height) { height_ = height; }
    // The number of lines.
    int count() const { return count_; }
    void setCount(int count) { count_ = count; }

    // The y of each line's centre.
    std::vector<double> lineOffsets() const;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

private:
    float height_ = 0;
    int count_ = 0;
};
