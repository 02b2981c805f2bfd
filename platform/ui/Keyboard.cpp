#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace ui {
namespace {
bool gVisible = false;
long gGeneration = 0;

Rect shownFrame() {
    Rect s = Screen::bounds();
    return {0, s.height - Keyboard::kHeight, s.width, Keyboard::kHeight};
}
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
    ++gGeneration;
}

Rect Keyboard::frameFromJSON(const nlohmann::json& v) {
    if (!v.is_object()) return {};
    return {v.value("x", 0.0), v.value("y", 0.0), v.value("width", 0.0), v.value("height", 0.0)};
}

nlohmann::json Keyboard::frameToJSON(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

} // namespace ui
