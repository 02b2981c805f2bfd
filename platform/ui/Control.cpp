/*
 * Turns a touch's begin, move, end and cancel into control events and runs the actions registered
 * for them. A touch sets tracking_ when it begins, and the later handlers do nothing without it,
 * so a refused touch sends no events afterwards. The state setters call stateChanged only on a
 * real change, which lets subclasses react there without repeated work.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/TableViewCell.h"

namespace ui {

Control::Control() { setKeepsItsTouches(true); }
Control::Control(const Rect& frame) : View(frame) { setKeepsItsTouches(true); }

void Control::setEnabled(bool enabled) {
    if (isEnabled() == enabled) return;
    setOff(!enabled);
    // The flag is cleared directly, not through setHighlighted, so that disabling a highlighted
    // control reports one change, not two.
    if (!enabled) highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (isOff()) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

Control::ActionId Control::addAction(unsigned events, Action action) {
    // Ids count up and are not reused within a control, so removing an id twice does no harm to an
    // action added later.
    ActionId id = nextId_++;
    actions_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeAction(ActionId id) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](auto& e) { return e.id == id; }), actions_.end());
}

void Control::removeAllActions(unsigned events) {
    // An action loses just the given events: one added for TouchDown | ValueChanged still answers
    // to ValueChanged after TouchDown is removed. It is erased once no events are left.
    for (auto& e : actions_) e.events &= ~events;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](auto& e) { return e.events == 0; }), actions_.end());
}

bool Control::hasActions(unsigned events) const {
    return std::any_of(actions_.begin(), actions_.end(), [&](auto& e) { return (e.events & events) != 0; });
}

void Control::sendActions(unsigned events) {
    auto keep = weak_from_this().lock();
    // Actions may add or remove actions, which would upset a loop over actions_ itself. With the
    // copy, one removed during the round still runs in it, and one added waits for the next.
    auto list = actions_;
    for (auto& e : list)
        if ((e.events & events) && e.action) e.action(*this);
}

std::vector<std::string> Control::searchableTexts() const {
    auto out = View::searchableTexts();
    if (!accessibilityLabel().empty()) return out;
    if (auto cell = dynamic_cast<TableViewCell*>(superview()); cell && cell->accessoryView().get() == this)
        if (auto t = cell->textLabel()->text(); !t.empty()) out.push_back(t);
    return out;
}

std::shared_ptr<View> Control::hitTest(Point p) {
    if (isOff()) return nullptr;
    return View::hitTest(p);
}

void Control::touchesBegan(const std::vector<Touch>& touches) {
    if (isOff() || touches.empty()) return;
    tracking_ = true;
    inside_ = true;
    setHighlighted(true);
    sendActions(touches.front().tapCount > 1 ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat)
                                             : ControlEvent::TouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
    if (!tracking_ || touches.empty()) return;
    // The negative inset widens the bounds by 70 on each side: a finger 50 past the edge is still
    // inside, one 80 past it is outside.
    bool inside = bounds().inset(-70, -70).contains(touches.front().locationIn(*this));
    if (inside != inside_) sendActions(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    inside_ = inside;
    setHighlighted(inside);
    sendActions(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    Point p = touches.empty() ? bounds().center() : touches.front().locationIn(*this);
    bool inside = bounds().inset(-70, -70).contains(p);
    if (inside && isEnabled()) {
        // tapped() may drop the last outside reference to the control, and sendActions takes its
        // own hold only after that.
        auto keep = weak_from_this().lock();
        tapped(p);
        sendActions(ControlEvent::TouchUpInside | ControlEvent::PrimaryActionTriggered);
    } else {
        sendActions(ControlEvent::TouchUpOutside);
    }
}

void Control::touchesCancelled(const std::vector<Touch>&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

std::string Control::stateSuffix() const {
    std::string s;
    if (isOff()) s += " disabled";
    if (selected_) s += " selected";
    return s;
}

} // namespace ui
