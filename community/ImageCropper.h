#pragma once
// The "Move and Scale" screen: the user pans and zooms a photo under a square frame as wide as
// the screen and takes the square inside it.
#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeView.h"
#include "platform/ui/ViewController.h"

class ImageCropper;

// The presenter dismisses the cropper in both calls.
class ImageCropperDelegate : public virtual ui::Object {
public:
    // The square crop, at scale 1.
    virtual void imageCropperDidFinishCroppingWithImage(ImageCropper& cropper, const gfx::ImageRef& image) = 0;
    virtual void imageCropperDidCancel(ImageCropper& cropper) = 0;
};

class ImageCropper : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    // The side of the square a photo is fitted into before cropping.
    static constexpr double kFittedSide = 1280;
    // The photo scaled (up or down) to fit kFittedSide on both sides, keeping its aspect, at
    // scale 1; null for none or an empty photo.
    static gfx::ImageRef fittedImage(const gfx::ImageRef& photo);

    explicit ImageCropper(const gfx::ImageRef& photo);

    const gfx::ImageRef& image() const { return image_; }
    double width() const { return width_; }
    ui::Weak<ImageCropperDelegate> delegate() const { return delegate_; }
    void setDelegate(ui::Weak<ImageCropperDelegate> delegate) { delegate_ = delegate; }

    ui::View* contentSubview() const { return contentSubview_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::ImageView* imageView() const { return imageView_.get(); }
    // The shades above and below the square and its outline.
    ui::ShapeView* topShade() const { return topShade_.get(); }
    ui::ShapeView* bottomShade() const { return bottomShade_.get(); }
    ui::ShapeView* outline() const { return outline_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    // Insets the content to the square, resets the zoom so that the shorter side fills it,
    // centres the photo and lays the shades and the outline over it.
    void setupWindowFocusRect();
    // The square under the frame, in the photo's pixels (before cutting to the photo).
    gfx::Rect cropRect() const;

    // "Done" and "Cancel".
    void finishCropping();
    void cancelCropping();

    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

private:
    std::shared_ptr<ui::ShapeView> shade(const gfx::Rect& frame) const;

    gfx::ImageRef image_;
    double width_ = 0;
    ui::Weak<ImageCropperDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ShapeView> topShade_;
    std::shared_ptr<ui::ShapeView> bottomShade_;
    std::shared_ptr<ui::ShapeView> outline_;
};
