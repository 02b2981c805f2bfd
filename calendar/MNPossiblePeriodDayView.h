#pragma once
// The dashed bar of a possible period day: three dashes of a sixth of the width each, as thick
// as the view is high.

#include <memory>
#include <optional>

#include "platform/ui/ShapeView.h"
#include "platform/ui/View.h"

class MNPossiblePeriodDayView : public ui::View {
public:
    explicit MNPossiblePeriodDayView(const ui::Rect& frame = {});

    // The period colour unless set.
    ui::Color color() const;
    void setColor(std::optional<ui::Color> color);
    bool removedInitialSpacing() const { return removedInitialSpacing_; }
    // Set: the first dash starts at the left edge (where a day number stands before the bar).
    void setRemovedInitialSpacing(bool on);
    const std::shared_ptr<ui::ShapeView>& dottedBorder() const { return dottedBorder_; }

    void setFrame(const ui::Rect& frame) override;

    static ui::Color defaultColor() { return ui::Color::rgb(249, 129, 151); }

private:
    void setup();

    std::optional<ui::Color> color_;
    bool removedInitialSpacing_ = false;
    std::shared_ptr<ui::ShapeView> dottedBorder_;
};
