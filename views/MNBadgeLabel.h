#pragma once
// A red badge with white text; resize() fits it round its text, a circle for short texts.

#include "platform/ui/Label.h"

class MNBadgeLabel : public ui::Label {
public:
    explicit MNBadgeLabel(const ui::Rect& frame = {});

    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; }
    // 0: no limit.
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width) { maxWidth_ = width; }

    // The owner calls it after setting the text.
    void resize();

private:
    double fontSize_ = 15;
    double maxWidth_ = 0;
};
