#pragma once
// A green box with a thick round-cornered blue outline and a white label along its top.

#include <string>

#include "platform/ui/View.h"

class OvalBackgroundView : public ui::View {
public:
    explicit OvalBackgroundView(const ui::Rect& frame = {});

    const std::string& label() const { return label_; }
    void setLabel(const std::string& label);

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
    std::string text() const override { return label_; }

private:
    std::string label_;
};
