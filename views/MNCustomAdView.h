#pragma once
// A sponsor message: a rounded speech bubble with a pointer above its top edge near the right,
// holding a text; a tap tells the delegate.

#include <memory>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShapeView.h"

class MNCustomAdView;

// Optional.
class MNCustomAdViewDelegate : public virtual ui::Object {
public:
    virtual void customAdViewDidTap(MNCustomAdView& view) {}
};

class MNCustomAdView : public ui::View {
public:
    explicit MNCustomAdView(const ui::Rect& frame = {});

    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    ui::Color textColor() const { return textColor_; }
    void setTextColor(const ui::Color& color) { textColor_ = color; }
    ui::Color bgColor() const { return bgColor_; }
    void setBgColor(const ui::Color& color) { bgColor_ = color; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { fontSize_ = size; }
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { cornerRadius_ = radius; }
    ui::Label& textLabel() { return *textLabel_; }
    ui::ShapeView& bubbleShapeLayer() { return *bubbleShapeLayer_; }
    MNCustomAdViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNCustomAdViewDelegate> delegate) { delegate_ = delegate; }

    // Applies the properties to the bubble and the text.
    void update();
    // The outline, with the pointer's tip 7 points above the top edge.
    ui::Path bubblePath() const;

    ui::Size sizeThatFits(ui::Size size) const override;
    void layoutSubviews() override;

private:
    void setup();
    void tapped(ui::GestureRecognizer& recognizer);

    std::string message_;
    ui::Color textColor_ = ui::Color::black();
    ui::Color bgColor_ = ui::Color::whiteColor();
    float fontSize_ = 15;
    float cornerRadius_ = 0;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::ShapeView> bubbleShapeLayer_;
    ui::Weak<MNCustomAdViewDelegate> delegate_;
};
