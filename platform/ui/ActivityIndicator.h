/*
 * Declares a spinner view that starts out stopped and hidden, takes its size from its style, and
 * is shown or hidden by the start and stop calls.
 */
#pragma once
#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A spinner: 20 points (37 large); hidden while stopped unless told otherwise.
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    // Empty leaves the choice to the style: gray for Gray, white for the other two.
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> color) { color_ = color; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    // The proposed size is ignored, as the style alone decides.
    Size sizeThatFits(Size) const override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

private:
    ActivityIndicatorStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};


} // namespace ui
