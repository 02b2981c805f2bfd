/*
 * Holds the icon's look as stored values beside the picture view that shows them. The setters only
 * store: a new image, radius, glow or viewed state appears once the owner calls update(), so
 * several can be set before one refresh. Taps take a separate path, from the recognizer through
 * tapped() to the weakly held delegate, and do not change isViewed_.
 */
#pragma once
// A sponsor icon: a round-cornered picture that glows until it has been viewed; a tap tells the
// delegate.

#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"

class MNCustomAdIconView;

// Optional.
class MNCustomAdIconViewDelegate : public virtual ui::Object {
public:
    virtual void customAdIconViewDidTap(MNCustomAdIconView& view) {}
};

class MNCustomAdIconView : public ui::View {
public:
    explicit MNCustomAdIconView(const ui::Rect& frame = {});

    ui::ImageRef image() const { return image_; }
    void setImage(ui::ImageRef image) { image_ = std::move(image); }
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { cornerRadius_ = radius; }
    float glowRadius() const { return glowRadius_; }
    void setGlowRadius(float radius) { glowRadius_ = radius; }
    float glowOpacity() const { return glowOpacity_; }
    void setGlowOpacity(float opacity) { glowOpacity_ = opacity; }
    bool isViewed() const { return isViewed_; }
    void setIsViewed(bool viewed) { isViewed_ = viewed; }
    ui::ImageView& imageView() { return *imageView_; }
    MNCustomAdIconViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNCustomAdIconViewDelegate> delegate) { delegate_ = delegate; }

    // Applies the properties: the picture, its corners and the glow.
    void update();

private:
    void setup();
    void tapped(ui::GestureRecognizer& recognizer);

    ui::ImageRef image_;
    float cornerRadius_ = 0;
    float glowRadius_ = 0;
    // At this initial 0 no glow can be seen, so the owner has to raise it, and call update(), for
    // an icon that is not yet viewed.
    float glowOpacity_ = 0;
    bool isViewed_ = false;
    std::shared_ptr<ui::ImageView> imageView_;
    ui::Weak<MNCustomAdIconViewDelegate> delegate_;
};
