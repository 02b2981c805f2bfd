#pragma once
// A two-state toggle tile with a centred title: a flat grey face and a bevelled edge drawn by
// itself; each touch flips it and reports a value change, nothing else.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class SymptomChartButton : public ui::Button {
public:
    explicit SymptomChartButton(const ui::Rect& frame = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // The title's colour while the tile is on.
    ui::Color textColor() const { return textColor_; }
    void setTextColor(const ui::Color& color) { textColor_ = color; }
    // 1 on, 0 off; setting it does not redraw.
    int selected() const { return selected_; }
    void setSelected(bool on) override { selected_ = on ? 1 : 0; }
    ui::Label& tileLabel() const { return *label_; }

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;
    std::string describe() const override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    // The button's own tracking does not run: no other control events.
    void touchesMoved(const std::vector<ui::Touch>&) override {}
    void touchesEnded(const std::vector<ui::Touch>&) override {}
    void touchesCancelled(const std::vector<ui::Touch>&) override {}

private:
    std::string title_;
    ui::Color textColor_ = ui::Color::whiteColor();
    int selected_ = 0;
    std::shared_ptr<ui::Label> label_;
};
