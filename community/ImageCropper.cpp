/*
 * Fits a photo into a working size, shows it in a zooming scroll view and cuts out the square
 * under the frame. The scroll view's zoom, offset and top inset are the only record of what the
 * user framed, and cropRect turns them back into image pixels. Each layout pass runs
 * setupWindowFocusRect, which starts the framing afresh. The result or the cancellation goes to
 * the delegate, which is held weakly and skipped once it is gone.
 */
#include "community/ImageCropper.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/BarItems.h"
#include "platform/ui/Screen.h"

gfx::ImageRef ImageCropper::fittedImage(const gfx::ImageRef& photo) {
    if (!photo || photo->pixelWidth() <= 0 || photo->pixelHeight() <= 0) return nullptr;
    const double w = photo->pixelWidth(), h = photo->pixelHeight();
    // The smaller factor makes both sides fit: 4000 × 3000 takes min(0.32, 0.427) and becomes 1280
    // × 960.
    const double factor = std::min(kFittedSide / w, kFittedSide / h);
    // A very thin photo could round to nothing: 5000 × 1 gives a height of 0.256, which is raised
    // to 1.
    const int width = std::max(1, static_cast<int>(std::lround(w * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(h * factor)));
    return photo->scaledToPixelSize(width, height);
}

// Only the fitted copy is kept, so cropRect and the finished crop are in its pixels, not in those
// of the photo passed in.
ImageCropper::ImageCropper(const gfx::ImageRef& photo) : image_(fittedImage(photo)) {}

void ImageCropper::viewDidLoad() {
    setTitle("Move and Scale");
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(ui::BarButtonSystemItem::Done, this, &ImageCropper::finishCropping));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(ui::BarButtonSystemItem::Cancel, this, &ImageCropper::cancelCropping));

    auto root = view();
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    contentSubview_->setBackgroundColor(gfx::Color::black());
    root->addSubview(contentSubview_);

    // Taken once here; it is both the scroll view's width and the side of the crop square.
    width_ = ui::Screen::applicationFrame().width;
    scrollView_ = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, width_, contentSubview_->bounds().height - 44});
    scrollView_->setBackgroundColor(gfx::Color::black());
    scrollView_->setDelegate(ui::Weak<ui::ScrollViewDelegate>(this));
    // The insets belong to setupWindowFocusRect, and cropRect reads the top one back. An automatic
    // adjustment would shift the crop.
    scrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setAlwaysBounceHorizontal(true);
    scrollView_->setAlwaysBounceVertical(true);

    const gfx::Size size = image_ ? image_->size() : gfx::Size{};
    imageView_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, size.width, size.height});
    imageView_->setImage(image_);
    scrollView_->setContentSize(size);
    scrollView_->addSubview(imageView_);
    contentSubview_->addSubview(scrollView_);
}

void ImageCropper::viewWillLayoutSubviews() {
    if (!contentSubview_) return;
    const double top = topLayoutGuideLength();
    const gfx::Rect bounds = view()->bounds();
    // The frames come before setupWindowFocusRect, which measures the scroll view's height.
    contentSubview_->setFrame({0, top, bounds.width, bounds.height - top});
    scrollView_->setFrame({0, 0, width_, contentSubview_->bounds().height});
    setupWindowFocusRect();
}

std::shared_ptr<ui::ShapeView> ImageCropper::shade(const gfx::Rect& frame) const {
    auto layer = std::make_shared<ui::ShapeView>(frame);
    layer->setPath(gfx::Path::rect({0, 0, frame.width, frame.height}));
    layer->setFillColor(gfx::Color::white(0, 0.5));
    layer->setStrokeColor(std::nullopt);
    // Lets drags and pinches through to the scroll view beneath.
    layer->setUserInteractionEnabled(false);
    return layer;
}

void ImageCropper::setupWindowFocusRect() {
    if (!scrollView_ || !image_) return;
    const double height = scrollView_->bounds().height;
    // Ties go to the even neighbour, as the platform's rounding of a half does.
    const double inset = std::nearbyint((height - width_) * 0.5);
    // The insets let the photo's edges be dragged as far as the square's edges but not to the
    // screen's. A height of 600 and a width of 375 give 112.5, rounded to 112.
    scrollView_->setContentInset({inset, 0, inset, 0});

    const gfx::Size size = imageView_->bounds().size();
    const bool wide = size.width / size.height > 1;
    // The shorter side has to fill the square: 1280 × 960 on a width of 375 gives 375 / 960 =
    // 0.390625, so the photo shows as 500 × 375.
    const double minimum = wide ? width_ / size.height : width_ / size.width;
    scrollView_->setMinimumZoomScale(minimum);
    scrollView_->setMaximumZoomScale(minimum * 10);
    scrollView_->setZoomScale(minimum);
    const double zoom = scrollView_->zoomScale();
    // Centres the longer side: (500 - 375) / 2 = 62.5 across, while -inset puts the photo's top
    // edge at the top of the square.
    if (wide) scrollView_->setContentOffset({(size.width * zoom - width_) * 0.5, -inset});
    else scrollView_->setContentOffset({0, (size.height * zoom - width_) * 0.5 - inset});

    // Every layout pass comes through here; without the removal the half-transparent shades would
    // pile up and darken.
    for (auto* old : {&topShade_, &bottomShade_, &outline_})
        if (*old) (*old)->removeFromSuperview();
    topShade_ = shade({0, 0, width_, inset});
    bottomShade_ = shade({0, width_ + inset, width_, inset});
    outline_ = std::make_shared<ui::ShapeView>(gfx::Rect{0, inset, width_, width_});
    outline_->setPath(gfx::Path::rect({0.5, 0.5, width_ - 1.5, width_ - 1.5}));
    outline_->setFillColor(std::nullopt);
    outline_->setStrokeColor(gfx::Color::whiteColor());
    outline_->setLineWidth(1);
    outline_->setUserInteractionEnabled(false);
    contentSubview_->addSubview(topShade_);
    contentSubview_->addSubview(bottomShade_);
    contentSubview_->addSubview(outline_);
}

// Undoes the zoom. For the 1280 × 960 photo at its starting position f is 2.56, which gives x =
// 62.5 × 2.56 = 160, y = 0 and a side of 960. Adding the top inset makes y count from the square's
// top edge. The rectangle is empty before the view loads.
gfx::Rect ImageCropper::cropRect() const {
    if (!scrollView_ || scrollView_->zoomScale() <= 0) return {};
    const double f = 1 / scrollView_->zoomScale();
    const gfx::Point offset = scrollView_->contentOffset();
    const double side = width_ * f;
    return {offset.x * f, (offset.y + scrollView_->contentInset().top) * f, side, side};
}

void ImageCropper::finishCropping() {
    // Without an image the delegate still gets its call, with null.
    gfx::ImageRef cropped = image_ ? image_->croppedToPixelRect(cropRect()) : nullptr;
    if (auto* delegate = delegate_.get()) delegate->imageCropperDidFinishCroppingWithImage(*this, cropped);
}

void ImageCropper::cancelCropping() {
    if (auto* delegate = delegate_.get()) delegate->imageCropperDidCancel(*this);
}

ui::View* ImageCropper::viewForZoomingInScrollView(ui::ScrollView&) { return imageView_.get(); }
