#pragma once
// What the desktop window's mouse and keyboard do to the application, in screen points. The
// toolkit's events come in; touches, scrolls, swipes and typing go out through the same paths a
// finger and the virtual keyboard take (Application::sendTouch, ScrollView, TableView, TextInput).

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"

namespace ui {
class ScrollView;
}

namespace host {

class PointerInput {
public:
    // A move farther than this from where the button went down is a drag, not a tap.
    static constexpr double kSlop = 10;
    // A leftward drag this long over a table row is a swipe to delete.
    static constexpr double kSwipeLength = 40;

    void press(ui::Point p);
    void move(ui::Point p);
    void release(ui::Point p);
    // The pointer left the window or the window lost it.
    void cancel();
    // A wheel or touchpad scroll of the content under the pointer by (dx, dy) points.
    void wheel(ui::Point p, double dx, double dy);
    bool isDown() const { return mode_ != Mode::Up; }

private:
    enum class Mode { Up, Touch, Scroll, Swipe };
    void startDrag(ui::Point p);
    Mode mode_ = Mode::Up;
    ui::Point start_;
    ui::Point startOffset_;
    std::weak_ptr<ui::ScrollView> scroll_;
    std::weak_ptr<ui::TableView> table_;
    std::optional<ui::IndexPath> row_;
};

// Keys for the first responder: text, Return, BackSpace and Escape (which puts the keyboard
// away, as its key on the virtual keyboard does). Answers whether the key was used.
bool typeText(const std::string& text);
bool pressReturn();
bool deleteBackward();
bool dismissKeyboard();

} // namespace host
