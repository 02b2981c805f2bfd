#pragma once
// A row of equal segments drawn as one picture per state: "<prefix>0.png" with nothing selected
// and "<prefix><i+1>.png" with segment i selected. A touch selects the segment under it, or
// clears the selection when it is already selected.

#include <any>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"

class ImageSegmentedControl;

class ImageSegmentedControlDelegate : public virtual ui::Object {
public:
    virtual void didSelectImageSegmentedControl(ImageSegmentedControl& control) = 0;
};

class ImageSegmentedControl : public ui::View, public ui::SegmentedView {
public:
    explicit ImageSegmentedControl(const ui::Rect& frame = {});

    int segments() const { return segments_; }
    void setSegments(int segments) { segments_ = segments; }
    // -1: none.
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    const std::string& segmentImagesName() const { return segmentImagesName_; }
    void setSegmentImagesName(const std::string& name);
    // Whatever the owner attaches to tell its controls apart.
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }
    ImageSegmentedControlDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<ImageSegmentedControlDelegate> delegate) { delegate_ = delegate; }
    // Its picture sits top-left; a screen laid out as an interface file would centre it
    // (imageView().setContentMode(ui::ContentMode::Center)).
    ui::ImageView& imageView() { return *imageView_; }

    // The segment a touch at x picks.
    int segmentAt(double x) const;

    int segmentCount() const override { return segments_; }
    ui::Rect rectForSegment(int index) const override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

private:
    void redraw();

    int segments_ = 0;
    int selectedIndex_ = -1;
    std::string segmentImagesName_;
    std::any userData_;
    ui::Weak<ImageSegmentedControlDelegate> delegate_;
    std::shared_ptr<ui::ImageView> imageView_;
};
