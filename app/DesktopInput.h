#pragma once
// What the desktop window's mouse and keyboard do to the application, in screen points. The
// toolkit's events come in; touches, scrolls, swipes and typing go out through the same paths a
// finger and the virtual keyboard take (Application::sendTouch, ScrollView, TableView, TextInput).

#include <array>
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
typedef struct _GdkEvent GdkEvent;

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
    // Points a wheel notch scrolls.
    static constexpr double kWheelStep = 40;

    void press(ui::Point p);
    void move(ui::Point p);
    void release(ui::Point p);
    // The pointer left the window or the window lost it.
    void cancel();
    // A wheel or touchpad scroll under the pointer by (dx, dy) notches or, when `notches` is
    // false, points, in the direction a finger moves the content: a control that takes the
    // wheel (a picker's column) turns, else the scroll view holding the point scrolls.
    void wheel(ui::Point p, double dx, double dy, bool notches);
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

// The window's commands by their keys, all in one table. A key matches as the toolkit matches its
// own shortcuts: by its symbol in the active layout, else by the key that carries the symbol in
// another layout, so Ctrl and the key of C copies with a Cyrillic layout active too.
enum class Command { Copy, Cut, Paste, SelectAll, Background, Open, Push, Dump, Quit };
// The command a key press asks for, if any.
std::optional<Command> commandFor(GdkEvent* press);
// The command's first key, as a menu shows it ("<Control>q").
const char* acceleratorOf(Command command);

// Text typed into the first responder, at its caret, unless the screen is out of sight (see
// ui::screenHidden). Answers whether something took it; the other keys go through ui::sendKey.
bool typeText(const std::string& text);

// Text from the desktop for what is being edited: keys pass through an input method context
// (dead keys, compose sequences, input methods), whose committed text is typed into the first
// responder; the method is told where the caret is, reads the text around it and may delete
// some of it, as in the desktop's own fields. The general pasteboard is the desktop's
// clipboard. Copy and Cut take the selection (nothing when nothing is selected; never a secure
// field's text), Paste takes its place. The selection is also the desktop's primary selection,
// which the middle button pastes where it is clicked.
class DesktopText {
public:
    // `area` is the drawn screen, `keys` the window's key controller; `changed` runs after the
    // text changed, for the window to show it; `toArea` tells where a rectangle of the screen
    // (points) lies in the area (its units).
    DesktopText(GtkWidget* area, GtkEventController* keys, std::function<void()> changed,
                std::function<ui::Rect(const ui::Rect&)> toArea);
    ~DesktopText();
    DesktopText(const DesktopText&) = delete;
    DesktopText& operator=(const DesktopText&) = delete;

    // Copy, Cut or Paste on what is being edited; answers whether the command was one of them
    // and something was being edited.
    bool run(Command command);
    void copy();
    void cut();
    void paste();
    // The middle button at `at` (points): over a text input, its caret goes there (the click
    // starts editing it) and the primary selection is typed in. Answers whether it was over one.
    bool pastePrimary(ui::Point at);
    // After input: what is selected now becomes the primary selection.
    void selectionMayHaveChanged();
    // After anything that may move the caret on the window (typing, its keys, a scroll, the
    // field's screen moving, the window's size): the input method is told where it is, for its
    // window of candidates to open beside it.
    void caretMayHaveMoved();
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
    std::function<ui::Rect(const ui::Rect&)> toArea_;
    std::string primary_;
    // Where the input method was last told the caret is (the area's units).
    std::optional<std::array<int, 4>> told_;
};

} // namespace host
