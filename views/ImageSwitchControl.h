#pragma once
// An on/off switch drawn as one picture per state ("<prefix>0.png" off, "<prefix>1.png" on)
// with an "ON" or "OFF" label over it. Each touch flips it and, 0.1 s later, posts
// ImageSwitchControlValueChanged with the control (an ImageSwitchControl*) as object.

#include <any>
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

constexpr const char* ImageSwitchControlValueChanged = "ImageSwitchControlValueChanged";

class ImageSwitchControl : public ui::View {
public:
    static constexpr double kNotificationDelay = 0.1;

    explicit ImageSwitchControl(const ui::Rect& frame = {});

    // 0 off, 1 on.
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    const std::string& segmentImagesName() const { return segmentImagesName_; }
    void setSegmentImagesName(const std::string& name);
    const std::any& userData() const { return userData_; }
    void setUserData(std::any data) { userData_ = std::move(data); }
    // Its picture sits top-left; a screen laid out as an interface file would centre it
    // (imageView().setContentMode(ui::ContentMode::Center)).
    ui::ImageView& imageView() { return *imageView_; }
    ui::Label& stateLabel() { return *label_; }

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

private:
    void redraw();

    int selectedIndex_ = 0;
    std::string segmentImagesName_;
    std::any userData_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
};
