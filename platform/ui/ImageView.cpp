#include "platform/ui/ImageView.h"

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(ImageRef image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame(Rect{0, 0, image_->size().width, image_->size().height});
}

void ImageView::setImage(ImageRef image) {
    // A picture is set to be shown: its pixels are decoded on a worker from now on, so that a
    // screen's first drawing does not wait for them.
    if (image && image != image_ && !image->isDecoded()) gfx::Image::decodeAhead({image});
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

void ImageView::draw(DrawingContext& ctx, const Rect&) {
    ImageRef img = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    if (img) ctx.drawImage(*img, bounds(), contentMode());
}

std::string ImageView::describe() const {
    std::string s;
    if (image_ && !image_->name().empty()) s = "Image " + quote(image_->name());
    if (!accessibilityLabel().empty()) s = (s.empty() ? "Image" : s) + " label=" + quote(accessibilityLabel());
    return s;
}

} // namespace ui
