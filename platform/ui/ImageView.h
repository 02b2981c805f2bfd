#pragma once
#include "platform/ui/View.h"

namespace ui {

// Shows a picture under its content mode (scale to fill by default). Takes no touches unless
// told to.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(ImageRef image);

    ImageRef image() const { return image_; }
    void setImage(ImageRef image);
    ImageRef highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }

    Size sizeThatFits(Size size) const override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

private:
    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
};

} // namespace ui
