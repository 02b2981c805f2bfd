#pragma once
// A menu entry: a picture across the top 57 points and a small caption under the button's
// bounds. A touch dims it; lifting the finger sends touch-up-inside.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class MenuView : public ui::Button {
public:
    static constexpr double kImageHeight = 57;

    explicit MenuView(const ui::Rect& frame = {});

    ui::ImageRef image() const { return image_; }
    void setImage(ui::ImageRef image);
    const std::string& subTitle() const { return subTitle_; }
    void setSubTitle(const std::string& subTitle);
    ui::Label& captionLabel() { return *caption_; }

    void setEnabled(bool enabled) override;
    void layoutSubviews() override;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    void touchesMoved(const std::vector<ui::Touch>&) override {}
    void touchesEnded(const std::vector<ui::Touch>& touches) override;
    void touchesCancelled(const std::vector<ui::Touch>& touches) override;

private:
    void layoutCaption();

    ui::ImageRef image_;
    std::string subTitle_;
    std::shared_ptr<ui::Label> caption_;
};
