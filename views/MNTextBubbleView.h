#pragma once
// The home screen's tip bubble: a white rounded box with a text (links allowed) and an arrow;
// a tap anywhere tells the delegate.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/LinkLabel.h"

class MNTextBubbleView;

// Optional.
class MNTextBubbleViewDelegate : public virtual ui::Object {
public:
    virtual void textBubbleViewDidTap(MNTextBubbleView& bubble) {}
};

class MNTextBubbleView : public ui::View {
public:
    explicit MNTextBubbleView(const ui::Rect& frame = {});

    ui::LinkLabel& messageLabel() { return *messageLabel_; }
    ui::ImageView& disclosureImageView() { return *disclosureImageView_; }
    MNTextBubbleViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNTextBubbleViewDelegate> delegate) { delegate_ = delegate; }

    // The text's size within the width less 30 points, up to 100 lines.
    ui::Size messageSize() const;
    // The width, and the text's height plus 20.
    ui::Size preferredSize() const;

    void layoutSubviews() override;

private:
    void setup();
    void tapped(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::LinkLabel> messageLabel_;
    std::shared_ptr<ui::ImageView> disclosureImageView_;
    ui::Weak<MNTextBubbleViewDelegate> delegate_;
};
