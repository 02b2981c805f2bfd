#pragma once
// A backdrop fading from white at the top to a faint grey at the bottom.

#include "platform/ui/View.h"

class GradientView : public ui::View {
public:
    explicit GradientView(const ui::Rect& frame = {});
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
};
