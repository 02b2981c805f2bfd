#pragma once
// A view with a thin light-grey frame and rounded corners.

#include "platform/ui/View.h"

class MNRoundedRectView : public ui::View {
public:
    explicit MNRoundedRectView(const ui::Rect& frame = {});
};
