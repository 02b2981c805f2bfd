#pragma once
#include <functional>
#include <map>
#include <type_traits>

#include "platform/ui/View.h"

namespace ui {

namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0;
constexpr unsigned TouchDownRepeat = 1u << 1;
constexpr unsigned TouchDragInside = 1u << 2;
constexpr unsigned TouchDragOutside = 1u << 3;
constexpr unsigned TouchDragEnter = 1u << 4;
constexpr unsigned TouchDragExit = 1u << 5;
constexpr unsigned TouchUpInside = 1u << 6;
constexpr unsigned TouchUpOutside = 1u << 7;
constexpr unsigned TouchCancel = 1u << 8;
constexpr unsigned ValueChanged = 1u << 12;
constexpr unsigned PrimaryActionTriggered = 1u << 13;
constexpr unsigned EditingDidBegin = 1u << 16;
constexpr unsigned EditingChanged = 1u << 17;
constexpr unsigned EditingDidEnd = 1u << 18;
constexpr unsigned EditingDidEndOnExit = 1u << 19;
constexpr unsigned AllTouchEvents = 0x00000FFFu;
constexpr unsigned AllEditingEvents = 0x000F0000u;
constexpr unsigned AllEvents = 0xFFFFFFFFu;
} // namespace ControlEvent

namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1u << 0;
constexpr unsigned Disabled = 1u << 1;
constexpr unsigned Selected = 1u << 2;
} // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into events (touch down, touch up inside, value changed, ...) and
// sends each to the actions registered for it. Targets are held weakly: an action whose target
// is gone does nothing. A disabled control takes no touches (they reach the view beneath).
class Control : public View {
public:
    using ActionId = long;
    using Action = std::function<void(Control&)>;

    Control();
    explicit Control(const Rect& frame);

    bool isEnabled() const { return !isOff(); }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    ActionId addAction(unsigned events, Action action);
    // `method` of `target` (a view, a controller or any ui::Object) for the events.
    template <class T>
    ActionId addTarget(T* target, void (T::*method)(), unsigned events) {
        Weak<T> weak(target);
        return addAction(events, [weak, method](Control&) {
            if (T* t = weak.get()) (t->*method)();
        });
    }
    // The same, with the sender (the control, as the type the method takes).
    template <class T, class S>
        requires std::is_base_of_v<Control, S>
    ActionId addTarget(T* target, void (T::*method)(S&), unsigned events) {
        Weak<T> weak(target);
        return addAction(events, [weak, method](Control& c) {
            T* t = weak.get();
            S* s = dynamic_cast<S*>(&c);
            if (t && s) (t->*method)(*s);
        });
    }
    void removeAction(ActionId id);
    void removeAllActions(unsigned events = ControlEvent::AllEvents);
    bool hasActions(unsigned events) const;
    // Runs the actions of the events, in the order they were added.
    void sendActions(unsigned events);

    // Without a label of its own, a control shown as a table row's accessory (a switch, a text
    // field) also answers to the row's text.
    std::vector<std::string> searchableTexts() const override;
    std::shared_ptr<View> hitTest(Point p) override;

protected:
    bool handlesTouches() const override { return true; }
    bool refusesTouchesWhileOff() const override { return true; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    // A completed tap (touch up inside), before the touch-up-inside actions run.
    virtual void tapped(Point location) {}
    virtual void stateChanged() { setNeedsDisplay(); }
    // States for dumps: " disabled", " selected".
    std::string stateSuffix() const;

private:
    struct Entry {
        ActionId id;
        unsigned events;
        Action action;
    };
    std::vector<Entry> actions_;
    ActionId nextId_ = 1;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool inside_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

} // namespace ui
