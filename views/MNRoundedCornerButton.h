#pragma once
// A white button with a thin warm-grey border and round corners that greys while pressed.

#include "platform/ui/Button.h"

class MNRoundedCornerButton : public ui::Button {
public:
    explicit MNRoundedCornerButton(const ui::Rect& frame = {});

    bool disableHighlighting() const { return disableHighlighting_; }
    // Off: touch down and drag enter paint the background grey, drag exit, touch up inside and
    // touch cancel paint it white again. On: neither.
    void setDisableHighlighting(bool disable);

    void highlight();
    void unhighlight();

private:
    bool disableHighlighting_ = true;
    ActionId highlightAction_ = 0;
    ActionId unhighlightAction_ = 0;
};
