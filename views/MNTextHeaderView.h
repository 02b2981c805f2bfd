#pragma once
// A clear table header with a text of any length and 20-point margins. Its height is fixed when
// it is made.

#include <memory>
#include <string>

#include "platform/ui/Label.h"

class MNTextHeaderView : public ui::View {
public:
    // Black, system font 17.
    MNTextHeaderView(const ui::Rect& frame, const std::string& text);
    MNTextHeaderView(const ui::Rect& frame, const std::string& text, const ui::Color& color, const ui::Font& font);

    ui::Label& textLabel() { return *textLabel_; }

private:
    std::shared_ptr<ui::Label> textLabel_;
};
