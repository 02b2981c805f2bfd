#pragma once
// What the desktop window's mouse and keyboard do to the application, in screen points. The
// toolkit's events come in; touches, scrolls, swipes and typing go out through the same paths a
// finger and the virtual keyboard take (Application::sendTouch, ScrollView, TableView, TextInput).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _GSimpleActionGroup GSimpleActionGroup;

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

// Text from the desktop for what is being edited: keys pass through an input method context
// (dead keys, compose sequences, input methods), whose committed text is typed into the first
// responder, and the general pasteboard is the desktop's clipboard. A field has no selection
// here, so Copy takes its whole text (never a secure field's) and Paste types at its end.
class DesktopText {
public:
    // `area` is the drawn screen, `keys` the window's key controller; `changed` runs after the
    // text changed, for the window to show it.
    DesktopText(GtkWidget* area, GtkEventController* keys, std::function<void()> changed);
    ~DesktopText();
    DesktopText(const DesktopText&) = delete;
    DesktopText& operator=(const DesktopText&) = delete;

    // Ctrl+C and Ctrl+Insert copy, Ctrl+V and Shift+Insert paste; answers whether the key was one
    // of them and something was being edited.
    bool shortcut(unsigned keyval, unsigned modifiers);
    void copy();
    void paste();
    // The field's menu (Copy, Paste) for a secondary click at `at` (points) over a text input,
    // which the click starts editing; `x`, `y` are the click in the area's units. Answers whether
    // the click was over one.
    bool showMenu(ui::Point at, double x, double y);

private:
    GtkWidget* area_;
    GtkIMContext* im_;
    GtkWidget* menu_;
    GSimpleActionGroup* actions_;
    std::function<void()> changed_;
};

} // namespace host
