/*
 * Slides a panel between a place just below its host and one resting on the host's bottom edge.
 * Showing sizes the panel, lets the subclass adjust its content, adds it to the host and animates
 * it up. Hiding animates it down and removes it after a delay. A count of showings ties each
 * delayed removal to the showing it belongs to.
 */
#include "views/MNSlideUpPanel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"

MNSlideUpPanel::MNSlideUpPanel(const ui::Rect& frame) : ui::View(frame) {}

gfx::Color MNPanelTopBarColor() { return gfx::Color::rgb(191, 193, 199); }

std::shared_ptr<ui::Button> MNMakePanelButton(const ui::Rect& frame, const std::string& title) {
    auto button = ui::Button::make(ui::ButtonType::Custom, frame);
    button->setTitle(title);
    button->titleLabel().setFont(ui::Font::boldSystemFont(17));
    button->titleLabel().setAdjustsFontSizeToFitWidth(true);
    button->setTitleColor(ui::Color::black());
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
    return button;
}

std::shared_ptr<ui::PickerView> MNMakePanelPicker(double width) {
    auto picker = std::make_shared<ui::PickerView>();
    // The picker is asked for its own height at this width and placed directly under the bar.
    picker->setFrame({0, MNSlideUpPanel::kTopBarHeight, width, picker->sizeThatFits({width, 0}).height});
    picker->setBackgroundColor(ui::Color::whiteColor());
    picker->setShowsSelectionIndicator(true);
    picker->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    return picker;
}

std::shared_ptr<ui::PickerView> MNSlideUpPanel::addTopBarAndPicker() {
    const double w = frame().width;
    setBackgroundColor(ui::Color::whiteColor());
    auto topBar = std::make_shared<ui::View>(ui::Rect{0, 0, w, kTopBarHeight});
    topBar->setBackgroundColor(MNPanelTopBarColor());
    topBar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    addSubview(topBar);
    auto picker = MNMakePanelPicker(w);
    addSubview(picker);
    return picker;
}

// In a host 480 tall, an inset of 49 and a content height of 261 give a height of 310: the panel
// starts at y 480, out of sight, and rises to 170. It must already be owned by a shared_ptr, which
// shared_from_this needs.
void MNSlideUpPanel::showInView(ui::View& host, float bottomInset) {
    ++showing_;
    up_ = true;
    ui::Rect hostFrame = host.frame();
    double h = static_cast<double>(bottomInset) + contentHeight();
    prepareToShow(bottomInset);
    ui::Rect f = frame();
    setFrame({f.x, hostFrame.height, keepsOwnWidth() ? f.width : hostFrame.width, h});
    didResizeToShow(hostFrame.width);
    host.addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
    // Sent once the panel is in the host and before it starts to move.
    sendWillShow();
    ui::Animation::begin("Appear");
    ui::Rect shown = frame();
    shown.y = hostFrame.height - h;
    setFrame(shown);
    ui::Animation::commit();
}

void MNSlideUpPanel::hide() {
    up_ = false;
    sendWillHide();
    if (ui::View* parent = superview()) {
        ui::Animation::begin("Disappear");
        ui::Rect f = frame();
        f.y = parent->frame().height;
        setFrame(f);
        ui::Animation::commit();
    }
    // A weak pointer, so a waiting removal does not keep the panel alive.
    std::weak_ptr<ui::View> weak = weak_from_this();
    long showing = showing_;
    foundation::dispatchAfter(kRemovalDelay, [weak, showing] {
        auto self = std::static_pointer_cast<MNSlideUpPanel>(weak.lock());
        // If showing 1 is hidden and the panel is shown again within the delay, the count is 2 and
        // this removal does nothing.
        if (self && self->showing_ == showing) self->removeFromSuperview();
    });
}

bool MNSlideUpPanel::keyPressed(const ui::KeyStroke& key) {
    // A hidden panel stays in its host until the delay ends, so the flag is what stops keys during
    // the slide down.
    if (!up_ || !superview()) return false;
    ui::Button* button = key.key == ui::Key::Return ? returnButton() : key.key == ui::Key::Escape ? escapeButton() : nullptr;
    if (!button || button->isHidden() || !button->isEnabled()) return false;
    // Sends the event a tap sends, so the key runs the button's own handlers.
    button->sendActions(static_cast<unsigned>(ui::ControlEvent::TouchUpInside));
    return true;
}
