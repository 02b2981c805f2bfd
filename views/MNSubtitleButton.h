#pragma once
// Framed buttons that run a `tap` action when a touch ends on them, turning blue with white
// text while pressed: one with a small grey title over a larger black detail, one with a single
// text.

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// What the two buttons share: the frame line and the pressed look.
class MNTapButton : public ui::Button {
public:
    const std::function<void()>& tap() const { return tap_; }
    void setTap(std::function<void()> tap) { tap_ = std::move(tap); }

    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    void touchesMoved(const std::vector<ui::Touch>&) override {}
    void touchesEnded(const std::vector<ui::Touch>& touches) override;
    void touchesCancelled(const std::vector<ui::Touch>& touches) override;
    explicit MNTapButton(const ui::Rect& frame);
    virtual std::vector<ui::Label*> labels() = 0;

private:
    void setPressed(bool pressed);
    std::function<void()> tap_;
};

class MNSubtitleButton : public MNTapButton {
public:
    explicit MNSubtitleButton(const ui::Rect& frame = {});
    ui::Label& textLabel() { return *textLabel_; }
    ui::Label& detailTextLabel() { return *detailTextLabel_; }

protected:
    std::vector<ui::Label*> labels() override { return {textLabel_.get(), detailTextLabel_.get()}; }

private:
    std::shared_ptr<ui::Label> textLabel_, detailTextLabel_;
};

class MNDefaultButton : public MNTapButton {
public:
    explicit MNDefaultButton(const ui::Rect& frame = {});
    ui::Label& textLabel() { return *textLabel_; }

protected:
    std::vector<ui::Label*> labels() override { return {textLabel_.get()}; }

private:
    std::shared_ptr<ui::Label> textLabel_;
};
