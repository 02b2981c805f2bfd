/*
 * Tracks whether the on-screen keyboard is up and tells the rest of the program through
 * notifications. Showing or hiding flips the flag, posts the "will" notification at once and the
 * "did" one when an animation of the keyboard's duration completes. Both carry the begin and end
 * frames as JSON in screen coordinates, which placeBarOnTop reads back to move a bar along with
 * the keyboard. The keyboard type and the return key are looked up from the first responder on
 * each call.
 */
#include "platform/ui/Keyboard.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace ui {
namespace {
bool gVisible = false;
// Number of the latest transition; a completion holding an older one stays silent.
long gGeneration = 0;

Rect shownFrame() {
    Rect s = Screen::bounds();
    return {0, s.height - Keyboard::kHeight, s.width, Keyboard::kHeight};
}
// Same size as the shown frame but just below the screen's bottom edge, so a transition changes
// only y.
Rect hiddenFrame() {
    Rect s = Screen::bounds();
    return {0, s.height, s.width, Keyboard::kHeight};
}

void post(const char* will, const char* did, Rect from, Rect to) {
    nlohmann::json info = {{KeyboardFrameBeginKey, Keyboard::frameToJSON(from)},
                           {KeyboardFrameEndKey, Keyboard::frameToJSON(to)},
                           {KeyboardAnimationDurationKey, Keyboard::kDuration},
                           {KeyboardAnimationCurveKey, 7}};
    foundation::NotificationCenter::defaultCenter().post(will, info);
    // If show takes 1 and hide takes 2 before the first animation completes, 1 no longer matches
    // and the show's "did" is never posted.
    long generation = ++gGeneration;
    std::string didName = did;
    Animation::animate(Keyboard::kDuration, {}, [generation, didName, info](bool) {
        if (generation == gGeneration) foundation::NotificationCenter::defaultCenter().post(didName, info);
    }, 0, "Keyboard");
}
} // namespace

bool Keyboard::isVisible() { return gVisible; }
Rect Keyboard::frame() { return gVisible ? shownFrame() : hiddenFrame(); }

void Keyboard::show() {
    if (gVisible) return;
    // Set before posting, so observers of the "will" notification already read the new state and
    // frame.
    gVisible = true;
    post(KeyboardWillShowNotification, KeyboardDidShowNotification, hiddenFrame(), shownFrame());
}

void Keyboard::hide() {
    if (!gVisible) return;
    gVisible = false;
    post(KeyboardWillHideNotification, KeyboardDidHideNotification, shownFrame(), hiddenFrame());
}

void Keyboard::reset() {
    gVisible = false;
    // Silences a "did" still pending from before the reset; the reset itself posts nothing.
    ++gGeneration;
}

KeyboardType Keyboard::type() {
    View* editing = View::firstResponder();
    TextInput* input = editing ? editing->textInput() : nullptr;
    return input ? input->keyboardType() : KeyboardType::Default;
}

std::optional<Rect> Keyboard::returnKeyFrame() {
    if (!gVisible || isKeypad(type())) return std::nullopt;
    // Beside the space bar, under three rows of letter keys 42 points high and 12 apart.
    const Rect k = shownFrame();
    // On a screen 375 wide the key runs from x 283 to 371, leaving 4 points at the edge.
    return Rect{k.maxX() - 92, k.y + 8 + 3 * (42 + 12), 88, 42};
}

void Keyboard::pressReturn() {
    View* editing = View::firstResponder();
    TextInput* input = editing ? editing->textInput() : nullptr;
    if (!input) return;
    // Holds the view through the call, since handling Return may drop its last other owner.
    auto keep = editing->weak_from_this().lock();
    input->pressReturn();
}

Rect Keyboard::frameFromJSON(const nlohmann::json& v) {
    if (!v.is_object()) return {};
    return {v.value("x", 0.0), v.value("y", 0.0), v.value("width", 0.0), v.value("height", 0.0)};
}

void Keyboard::placeBarOnTop(View& bar, const nlohmann::json& info, const std::function<void()>& alongside) {
    if (!info.is_object()) return;
    const Rect begin = frameFromJSON(info.value(KeyboardFrameBeginKey, nlohmann::json()));
    const Rect end = frameFromJSON(info.value(KeyboardFrameEndKey, nlohmann::json()));
    const double duration = info.value(KeyboardAnimationDurationKey, kDuration);
    // The keyboard's frames are the screen's: the bar's superview may sit anywhere under bars.
    auto topIn = [&bar](const Rect& screenRect) {
        const View* parent = bar.superview();
        return parent ? parent->convertFromWindow(screenRect.origin()).y : screenRect.y;
    };
    Rect f = bar.frame();
    f.y = topIn(begin) - f.height;
    bar.setFrame(f);
    bar.setHidden(false);
    if (auto parent = bar.superview()) parent->bringSubviewToFront(&bar);
    const double endTop = topIn(end);
    // The animation must not keep the bar alive; `alongside` runs even when the bar is gone.
    Weak<View> weak(&bar);
    Animation::animate(duration, [weak, endTop, alongside] {
        if (auto b = weak.get()) {
            Rect moved = b->frame();
            moved.y = endTop - moved.height;
            b->setFrame(moved);
        }
        if (alongside) alongside();
    });
}

nlohmann::json Keyboard::frameToJSON(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

} // namespace ui
