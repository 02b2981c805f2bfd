#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

// Notifications of the virtual keyboard, posted on the default centre. Their user info holds
// the begin and end frames in screen coordinates ({"x","y","width","height"}), the animation
// duration in seconds and the animation curve (7, the keyboard's own curve).
inline const char* const KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline const char* const KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline const char* const KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline const char* const KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline const char* const KeyboardFrameBeginKey = "frameBegin";
inline const char* const KeyboardFrameEndKey = "frameEnd";
inline const char* const KeyboardAnimationDurationKey = "animationDuration";
inline const char* const KeyboardAnimationCurveKey = "animationCurve";

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall, Continue };

// A key of a desktop keyboard that moves or chooses rather than types. `extend` (Shift) makes a
// caret's move select; `word` (Ctrl) moves a caret by words.
enum class Key { Left, Right, Up, Down, Home, End, Return, Escape, BackSpace, Delete, Space, SelectAll };
struct KeyStroke {
    Key key;
    bool extend = false;
    bool word = false;
};

// The virtual keyboard: it slides up (216 points, 0.25 s) when a text input becomes first
// responder and down when none is left.
class Keyboard {
public:
    static constexpr double kHeight = 216;
    static constexpr double kDuration = 0.25;
    static bool isVisible();
    static Rect frame(); // where it is (or would be) on the screen
    static void show();
    static void hide();
    static void reset();
    // The keys it shows: those the text being edited asks for.
    static KeyboardType type();
    static bool isKeypad(KeyboardType type) {
        return type == KeyboardType::NumberPad || type == KeyboardType::DecimalPad || type == KeyboardType::PhonePad;
    }
    // The return key as it is drawn (a keypad has none), and what a tap on it does: the return
    // key of the text being edited.
    static std::optional<Rect> returnKeyFrame();
    static void pressReturn();

    static Rect frameFromJSON(const nlohmann::json& value);
    static nlohmann::json frameToJSON(const Rect& r);
    // For a bar that rides on the keyboard (a "Done" bar), from a will-show notification's user
    // info: shows the bar with its bottom on the keyboard's top at its start frame, then moves it
    // with the keyboard to the top of its end frame. Screen frames are taken into the bar's
    // superview. `alongside` runs inside the same animation.
    static void placeBarOnTop(View& bar, const nlohmann::json& info, const std::function<void()>& alongside = {});
};

} // namespace ui
